#pragma once

#include "embedder/binary_messenger.h"
#include "embedder/method_channel.h"
#include "embedder/native_view_registry.h"
#include "embedder/plugin_registry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace embedder {

// What the host hands to the application library's entry point. The library keeps the
// pointers for as long as the container exists.
struct EngineContext {
    int abiVersion;
    BinaryMessenger* messenger; // the application's side of the link
    NativeViewRegistry* views;
    QWidget* container; // the application lays its root view out in here
};

inline constexpr int kEngineAbiVersion = 2;
// The application library exports `extern "C" int corvane_engine_start(EngineContext*)`,
// returning 0 once its start-up is under way. It asks for the window to be shown (Engine's
// showRequested) when its first frame can be drawn.
inline constexpr char kEngineEntrySymbol[] = "corvane_engine_start";
using EngineEntry = int (*)(EngineContext*);

// The channel on which the application tells the host that it may end.
inline constexpr char kSystemChannel[] = "embedder/system";

// The host's side of the embedding: the message link, the native views, the plug-ins and the
// container widget the application library draws into.
class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(QObject* parent = nullptr);
    ~Engine() override;

    [[nodiscard]] BinaryMessenger& messenger() { return m_link.host(); }
    [[nodiscard]] MessengerLink& link() { return m_link; }
    [[nodiscard]] NativeViewRegistry& views() { return m_views; }
    [[nodiscard]] PluginRegistry& plugins() { return m_plugins; }
    // Created with the engine; whoever shows it takes ownership (the main window).
    [[nodiscard]] QWidget* container() const { return m_container; }

    // Loads the application library at `libraryPath` and starts it inside the container.
    // On failure the container shows the reason, errorString() holds it, and false is returned.
    bool run(const QString& libraryPath);
    // Starts an entry point that is already in the process.
    bool runEntry(EngineEntry entry);
    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] const QString& errorString() const { return m_error; }

signals:
    // The application finished its exit teardown and allowed the process to end.
    void exitApproved();
    // The application asks for the window to be shown. Until then its fonts may still be loading
    // on another thread, so nothing in the window may lay text out (its menu bar included).
    void showRequested();

private:
    void fail(const QString& reason);

    MessengerLink m_link;
    NativeViewRegistry m_views;
    PluginRegistry m_plugins;
    QPointer<QWidget> m_container;
    MethodChannel m_system;
    bool m_running = false;
    QString m_error;
};

// The application library's view of the engine that started it.
class AppBinding {
public:
    // Called by the entry point; tests install a link's application side directly.
    static void install(BinaryMessenger* messenger, NativeViewRegistry* views);
    [[nodiscard]] static BinaryMessenger* messenger();
    [[nodiscard]] static NativeViewRegistry* views();
};

enum class ExitResponse { exit, cancel };
using ExitRequestHandler = std::function<QCoro::Task<ExitResponse>()>;

// The application's answer to an exit request: the root installs a handler that tears the
// sessions down and then answers exit (or cancel to stay open). Without a handler, exit.
void setExitRequestHandler(ExitRequestHandler handler);

// Asks the host to show the window: the application's fonts are in and its first frame can be
// drawn, or start-up takes long enough that the window should show without it. Without a host
// bound, nothing happens.
void requestWindowShow();

// Asks to end the application, the cancellable way: runs the exit-request handler and, when it
// answers exit, tells the host, which then ends the process. Completes with the answer.
// Throws MissingPluginException when no host is bound.
QCoro::Task<ExitResponse> exitApplication();

} // namespace embedder
