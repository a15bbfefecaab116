#pragma once

// The list both galleries keep of their scenes. Each scene file registers itself with a static
// object at start-up, so adding a scene never touches a shared list; `Context` is what a gallery
// hands a scene when it builds it (the kit's brightness, the application's look).

#include <QString>

#include <functional>
#include <map>
#include <vector>

class QWidget;

namespace corvane::gallery {

template <class Context> struct SceneEntry {
    QString name;
    QString description;
    // Builds the scene's root widget (owned by the caller). The gallery sizes it to its size
    // hint unless the scene sets a fixed size.
    std::function<QWidget*(const Context&)> build;
};

template <class Context> class SceneRegistry {
public:
    static SceneRegistry& instance()
    {
        static SceneRegistry registry;
        return registry;
    }

    // A later scene of the same name replaces the earlier one.
    void add(SceneEntry<Context> entry)
    {
        const QString name = entry.name;
        m_entries.insert_or_assign(name, std::move(entry));
    }

    // Every registered scene, sorted by name.
    [[nodiscard]] std::vector<SceneEntry<Context>> all() const
    {
        std::vector<SceneEntry<Context>> list;
        for (const auto& [name, entry] : m_entries)
            list.push_back(entry);
        return list;
    }

private:
    std::map<QString, SceneEntry<Context>> m_entries;
};

} // namespace corvane::gallery
