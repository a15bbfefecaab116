#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace embedder {

class BinaryMessenger;
class NativeViewRegistry;

// What a host plug-in gets when it is registered: the host side's messenger, the native-view
// registry and the window it serves.
struct PluginRegistrar {
    BinaryMessenger& messenger;
    NativeViewRegistry& views;
    QWidget* window;
};

class Plugin {
public:
    virtual ~Plugin() = default;
};

// The host's plug-ins, kept under their class names in the order they were registered.
class PluginRegistry {
public:
    // Registers `plugin` under `name`; a name registered twice keeps the first plug-in.
    bool registerPlugin(const QString& name, std::unique_ptr<Plugin> plugin);
    [[nodiscard]] Plugin* plugin(const QString& name) const;
    [[nodiscard]] QStringList names() const;
    // Drops every plug-in, newest first.
    void clear();

private:
    std::vector<std::pair<QString, std::unique_ptr<Plugin>>> m_plugins;
};

} // namespace embedder
