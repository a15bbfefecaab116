#pragma once

#include "embedder/binary_messenger.h"
#include "embedder/plugin_registry.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;
class QThread;

namespace embedder {
class NativeViewRegistry;
}

namespace corvane::host {

// Makes the application-wide shared OpenGL context the browser engine draws with, as Qt makes it
// under Qt::AA_ShareOpenGLContexts, unless it exists already. Before the engine is loaded, and
// before the first window that draws through OpenGL.
void shareOpenGLContextsForTheBrowser();

// The browser's module beside the running program.
[[nodiscard]] QString browserModuleBesideExecutable();

// Whether the program runs as the root user (the default answer of the plug-in below).
[[nodiscard]] bool runsAsRoot();

// Answers the "brisquel" channel for the browser's module, which it loads the first time the
// application sends on that channel (when the preview is first shown). The browser engine's
// libraries are large: loading them at every launch costs more than the rest of the window's
// start-up, and loading them at all takes long enough to freeze the window. So they load on a
// thread of their own while the window goes on; the calls that come meanwhile wait, and are
// handed to the module in order, one per turn of the event loop, once it is loaded. A module
// that is missing or broken answers every call with the error "browser_unavailable" naming the
// file and the reason, so the preview shows it; so does a program run as root without the
// engine's opt-out of its sandbox (see the .cpp).
class BrowserModulePlugin final : public embedder::Plugin {
public:
    BrowserModulePlugin(embedder::BinaryMessenger& messenger, embedder::NativeViewRegistry& views,
        QString modulePath, std::function<bool()> isRoot = runsAsRoot);
    ~BrowserModulePlugin() override;

    [[nodiscard]] bool isLoaded() const { return m_plugin != nullptr; }

private:
    class ModuleMessenger;

    void receive(const QByteArray& message, const embedder::BinaryReply& reply);
    void startLoading();
    void finishLoading(const QString& path, QFunctionPointer entry, const QString& error);
    void fail(QString error);
    void deliverNext();

    embedder::BinaryMessenger& m_messenger;
    embedder::NativeViewRegistry& m_views;
    QString m_modulePath;
    std::function<bool()> m_isRoot;
    std::unique_ptr<ModuleMessenger> m_moduleMessenger;
    std::unique_ptr<embedder::Plugin> m_plugin;
    std::optional<QString> m_loadError;
    // The calls that came before the module could take them, oldest first.
    std::deque<std::pair<QByteArray, embedder::BinaryReply>> m_waiting;
    QThread* m_loader = nullptr;
    // Where the loader's result and the delivery's turns land; goes first when this goes.
    std::unique_ptr<QObject> m_turns;
};

} // namespace corvane::host
