/*
 * Starts an application library inside a host widget and carries show and exit requests from it
 * over one system channel. run() loads the library and resolves its entry point; runEntry() then
 * sets the process-wide messenger and view pointers and calls it. On the library's side,
 * requestWindowShow() and exitApplication() read those pointers and send method calls, which the
 * handler set in Engine's constructor turns into queued signals.
 */
#include "embedder/engine.h"

#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QVBoxLayout>
#include <QWidget>

namespace embedder {

namespace {

BinaryMessenger* s_messenger = nullptr;
NativeViewRegistry* s_views = nullptr;
// A function-local static is built on first use, so a handler can be set even while other static
// objects are still being initialised.
ExitRequestHandler& exitHandler()
{
    static ExitRequestHandler handler;
    return handler;
}

} // namespace

Engine::Engine(QObject* parent)
    : QObject(parent)
    , m_container(new QWidget)
    , m_system(m_link.host(), QString::fromLatin1(kSystemChannel))
{
    m_container->setObjectName(QStringLiteral("engineContainer"));
    auto* layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QPointer<Engine> self = this;
    m_system.setMethodCallHandler([self](const MethodCall& call, const MethodReply& reply) {
        const bool exit = call.method == QLatin1String("exit");
        if (!exit && call.method != QLatin1String("showWindow")) {
            reply.notImplemented();
            return;
        }
        reply.success();
        // Queued, so connected slots run from the event loop after this handler has returned. If
        // the engine is already gone, the call is still answered but no signal follows.
        if (self)
            QMetaObject::invokeMethod(
                self.data(), exit ? &Engine::exitApproved : &Engine::showRequested, Qt::QueuedConnection);
    });
}

Engine::~Engine()
{
    // Another messenger may have been installed since; only a binding that points at this engine's
    // link is cleared.
    if (s_messenger == &m_link.app())
        AppBinding::install(nullptr, nullptr);
    // The plug-ins may hold views the container shows; they go first.
    m_plugins.clear();
    // A container nobody adopted is ours to delete.
    if (m_container && !m_container->parent())
        delete m_container.data();
}

bool Engine::run(const QString& libraryPath)
{
    // The library stays loaded for the life of the process: its widgets and channel handlers
    // run its code until the very end.
    QLibrary library(libraryPath);
    // QLibrary's destructor does not unload, so the code stays mapped after this local object is
    // gone.
    if (!library.load()) {
        fail(QStringLiteral("Could not load the application library %1: %2")
                 .arg(QFileInfo(libraryPath).absoluteFilePath(), library.errorString()));
        return false;
    }
    auto entry = reinterpret_cast<EngineEntry>(library.resolve(kEngineEntrySymbol));
    if (!entry) {
        fail(QStringLiteral("The application library %1 has no entry point %2.")
                 .arg(QFileInfo(libraryPath).absoluteFilePath(), QString::fromLatin1(kEngineEntrySymbol)));
        return false;
    }
    return runEntry(entry);
}

bool Engine::runEntry(EngineEntry entry)
{
    if (m_running) {
        // Set directly instead of through fail(), which would add an error label to the container
        // the running application is using.
        m_error = QStringLiteral("The application is already running.");
        return false;
    }
    // Bound before the entry point is called, so code it runs can already use AppBinding.
    AppBinding::install(&m_link.app(), &m_views);
    EngineContext context { kEngineAbiVersion, &m_link.app(), &m_views, m_container };
    const int status = entry(&context);
    if (status != 0) {
        fail(QStringLiteral("The application library failed to start (status %1).").arg(status));
        return false;
    }
    m_running = true;
    m_error.clear();
    return true;
}

void Engine::fail(const QString& reason)
{
    m_error = reason;
    qWarning().noquote() << "embedder:" << reason;
    // The container may have been deleted by the widget that adopted it; the reason is then only
    // stored and logged.
    if (!m_container)
        return;
    auto* label = new QLabel(reason, m_container);
    label->setObjectName(QStringLiteral("engineError"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_container->layout()->addWidget(label);
}

void AppBinding::install(BinaryMessenger* messenger, NativeViewRegistry* views)
{
    s_messenger = messenger;
    s_views = views;
}

BinaryMessenger* AppBinding::messenger() { return s_messenger; }

NativeViewRegistry* AppBinding::views() { return s_views; }

void requestWindowShow()
{
    if (BinaryMessenger* messenger = AppBinding::messenger())
        MethodChannel(*messenger, QString::fromLatin1(kSystemChannel))
            .invokeMethod(QStringLiteral("showWindow"));
}

void setExitRequestHandler(ExitRequestHandler handler) { exitHandler() = std::move(handler); }

// Asks the exit handler first and contacts the host only if the answer is not cancel. With no
// handler set, the response keeps its initial value, exit, and the host is told straight away.
QCoro::Task<ExitResponse> exitApplication()
{
    BinaryMessenger* messenger = AppBinding::messenger();
    if (!messenger)
        throw MissingPluginException(QStringLiteral("No host is bound to end the application."));
    ExitResponse response = ExitResponse::exit;
    // A copy, so the callable and whatever it captured stay alive across the wait even if
    // setExitRequestHandler() replaces the stored one meanwhile.
    if (const ExitRequestHandler handler = exitHandler())
        response = co_await handler();
    if (response == ExitResponse::cancel)
        co_return response;
    // The handler may have run for a while; the binding is read again afterwards.
    messenger = AppBinding::messenger();
    if (!messenger)
        throw MissingPluginException(QStringLiteral("No host is bound to end the application."));
    MethodChannel system(*messenger, QString::fromLatin1(kSystemChannel));
    const QString method = QStringLiteral("exit");
    const MethodResult result = co_await system.call(method);
    resultValueOrThrow(result, method, system.name());
    co_return response;
}

} // namespace embedder
