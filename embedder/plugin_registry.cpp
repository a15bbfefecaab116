/*
 * Owns plug-ins in a vector in the order they were registered and finds them by a linear search on
 * the name.
 */
#include "embedder/plugin_registry.h"

namespace embedder {

// When the name is taken, the rejected plug-in is destroyed along with the parameter.
bool PluginRegistry::registerPlugin(const QString& name, std::unique_ptr<Plugin> plugin)
{
    if (this->plugin(name))
        return false;
    m_plugins.emplace_back(name, std::move(plugin));
    return true;
}

Plugin* PluginRegistry::plugin(const QString& name) const
{
    for (const auto& [n, p] : m_plugins) {
        if (n == name)
            return p.get();
    }
    return nullptr;
}

QStringList PluginRegistry::names() const
{
    QStringList result;
    for (const auto& entry : m_plugins)
        result.append(entry.first);
    return result;
}

void PluginRegistry::clear()
{
    // Popped one at a time because std::vector::clear does not promise to destroy the last element
    // first.
    while (!m_plugins.empty())
        m_plugins.pop_back();
}

} // namespace embedder
