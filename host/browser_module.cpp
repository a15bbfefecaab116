#include "host/browser_module.h"

#include "embedder/library_entry.h"
#include "embedder/method_channel.h"
#include "packages/brisquel/native/brisquel_module.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>

#include <unistd.h>

QT_BEGIN_NAMESPACE
// The application-wide shared OpenGL context. QtGui exports these for the modules that share
// contexts across the application (the browser engine among them); their declarations live in a
// header of Qt's own that is not installed with it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace corvane::host {

namespace {

const QString kChannel = QStringLiteral("brisquel");

QOpenGLContext* sharedContext = nullptr;

void destroySharedOpenGLContext()
{
    if (qt_gl_global_share_context() == sharedContext)
        qt_gl_set_global_share_context(nullptr);
    delete sharedContext;
    sharedContext = nullptr;
}

QtMessageHandler handlerBeforeLateAttribute = nullptr;

void dropLateAttributeWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("AA_ShareOpenGLContexts")))
        return;
    handlerBeforeLateAttribute(type, context, message);
}

} // namespace

// The browser engine draws with OpenGL contexts shared with the application's, and its libraries
// look for the application's shared context as they are loaded. Qt creates that context in the
// application's constructor when Qt::AA_ShareOpenGLContexts is set beforehand, which loads the
// OpenGL driver at every launch and on every platform, for the browser alone. So the program does
// not set it; this makes the context the way Qt does: before the main window's first frame where
// that window draws through OpenGL for the browser, else just before the engine is loaded.
void shareOpenGLContextsForTheBrowser()
{
    if (qt_gl_global_share_context())
        return;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    // Where the platform has no OpenGL (offscreen) this fails; as with Qt's own context, it is
    // shared all the same, and the engine then finds no usable OpenGL and draws in software.
    context->create();
    sharedContext = context;
    qt_gl_set_global_share_context(context);
    // Post routines run first in the application's destructor, while the window system is still
    // connected, newest first: after the engine's own clean-up, which it registers later.
    qAddPostRoutine(destroySharedOpenGLContext);
    // The classes that draw through shared contexts (the engine's views among them) read the
    // attribute when they need it. Qt warns that it is set late because it no longer creates the
    // context itself then; it was made above, so that one warning is dropped.
    handlerBeforeLateAttribute = qInstallMessageHandler(dropLateAttributeWarning);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(handlerBeforeLateAttribute);
}

namespace {

// The engine's documented switch that lets it run without its sandbox.
const char kSandboxOptOut[] = "QTWEBENGINE_DISABLE_SANDBOX";

const QString kRootRefusal = QStringLiteral(
    "The preview does not run as root. To allow it, start App Corvane with QTWEBENGINE_DISABLE_SANDBOX=1.");

} // namespace

bool runsAsRoot() { return ::geteuid() == 0; }

QString browserModuleBesideExecutable()
{
    // Only the module installed beside the program is ever loaded; no path comes from the
    // environment.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(CORVANE_BROWSER_MODULE));
}

// The messenger the module's plug-in sees: what it sends goes straight to the application; the
// handler it installs on the browser's channel is kept here, so that this plug-in stays the
// channel's handler on the real messenger and hands each message on.
class BrowserModulePlugin::ModuleMessenger final : public embedder::BinaryMessenger {
public:
    explicit ModuleMessenger(embedder::BinaryMessenger& target)
        : m_target(target)
    {
    }

    void send(
        const QString& channel, const QByteArray& message, embedder::BinaryReplyCallback onReply) override
    {
        m_target.send(channel, message, std::move(onReply));
    }

    void setMessageHandler(const QString& channel, embedder::BinaryMessageHandler handler) override
    {
        if (channel == kChannel)
            m_handler = std::move(handler);
        else
            m_target.setMessageHandler(channel, std::move(handler));
    }

    [[nodiscard]] bool hasMessageHandler(const QString& channel) const override
    {
        return channel == kChannel ? bool(m_handler) : m_target.hasMessageHandler(channel);
    }

    void deliver(const QByteArray& message, const embedder::BinaryReply& reply) const
    {
        if (!m_handler) {
            reply.send(QByteArray());
            return;
        }
        // Copy: the handler may replace itself while it runs.
        const embedder::BinaryMessageHandler handler = m_handler;
        handler(message, reply);
    }

private:
    embedder::BinaryMessenger& m_target;
    embedder::BinaryMessageHandler m_handler;
};

BrowserModulePlugin::BrowserModulePlugin(embedder::BinaryMessenger& messenger,
    embedder::NativeViewRegistry& views, QString modulePath, std::function<bool()> isRoot)
    : m_messenger(messenger)
    , m_views(views)
    , m_modulePath(std::move(modulePath))
    , m_isRoot(std::move(isRoot))
    , m_turns(std::make_unique<QObject>())
{
    m_messenger.setMessageHandler(kChannel,
        [this](const QByteArray& message, const embedder::BinaryReply& reply) { receive(message, reply); });
}

BrowserModulePlugin::~BrowserModulePlugin()
{
    m_messenger.setMessageHandler(kChannel, {});
    // Nothing lands here any more; a load under way ends before this goes (a library's load
    // cannot be cut short), and what it loaded stays loaded.
    m_turns.reset();
    if (m_loader) {
        m_loader->wait();
        delete m_loader;
    }
    // The waiting calls are answered as not implemented as they go.
    m_waiting.clear();
    // The module's plug-in goes before the messenger it was given; the module stays loaded.
    m_plugin.reset();
    m_moduleMessenger.reset();
}

void BrowserModulePlugin::receive(const QByteArray& message, const embedder::BinaryReply& reply)
{
    if (m_loadError) {
        embedder::MethodReply(reply).error(QStringLiteral("browser_unavailable"), *m_loadError);
        return;
    }
    if (m_plugin && m_waiting.empty()) {
        m_moduleMessenger->deliver(message, reply);
        return;
    }
    // Behind the calls that came first.
    m_waiting.emplace_back(message, reply);
    if (!m_plugin && !m_loader)
        startLoading();
}

void BrowserModulePlugin::startLoading()
{
    // As root the engine's sandbox cannot start, and the engine then ends the whole process
    // (measured: "Running as root without --no-sandbox is not supported", exit code 1) with the
    // runner still going. Turning the sandbox off here would render pages unsandboxed as root
    // without anyone asking; only the engine's own opt-out, set by the user, lets it start.
    if (m_isRoot && m_isRoot() && qEnvironmentVariableIsEmpty(kSandboxOptOut)) {
        fail(kRootRefusal);
        return;
    }
    const QString path = QFileInfo(m_modulePath).absoluteFilePath();
    // The engine looks for the application's shared context as it is loaded; the context belongs
    // to this thread.
    if (QFileInfo::exists(path))
        shareOpenGLContextsForTheBrowser();
    // The engine cannot be unloaded; it stays for the life of the process.
    auto loaded = std::make_shared<embedder::LibraryEntry>();
    m_loader = QThread::create([path, loaded] {
        *loaded = embedder::loadLibraryEntry(path, brisquel::kModuleEntryName,
            QStringLiteral("The embedded browser's module"), QStringLiteral("The embedded browser"));
    });
    m_loader->setObjectName(QStringLiteral("browser module loader"));
    QObject::connect(m_loader, &QThread::finished, m_turns.get(), [this, path, loaded] {
        delete std::exchange(m_loader, nullptr);
        finishLoading(path, loaded->entry, loaded->error);
    });
    m_loader->start();
}

void BrowserModulePlugin::finishLoading(const QString& path, QFunctionPointer entry, const QString& error)
{
    if (!entry) {
        fail(error);
        return;
    }
    auto moduleMessenger = std::make_unique<ModuleMessenger>(m_messenger);
    std::unique_ptr<embedder::Plugin> plugin(
        reinterpret_cast<brisquel::ModuleEntry>(entry)(moduleMessenger.get(), &m_views));
    if (!plugin) {
        fail(QStringLiteral("The embedded browser's module %1 did not start.").arg(path));
        return;
    }
    m_moduleMessenger = std::move(moduleMessenger);
    m_plugin = std::move(plugin);
    deliverNext();
}

void BrowserModulePlugin::fail(QString error)
{
    qWarning().noquote() << "App Corvane:" << error;
    m_loadError = std::move(error);
    std::deque<std::pair<QByteArray, embedder::BinaryReply>> waiting;
    waiting.swap(m_waiting);
    for (const auto& [message, reply] : waiting)
        embedder::MethodReply(reply).error(QStringLiteral("browser_unavailable"), *m_loadError);
}

void BrowserModulePlugin::deliverNext()
{
    if (m_waiting.empty())
        return;
    // One call per turn: the engine's first calls (its profile, its first page) each take long.
    const auto [message, reply] = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_moduleMessenger->deliver(message, reply);
    if (!m_waiting.empty())
        QTimer::singleShot(0, m_turns.get(), [this] { deliverNext(); });
}

} // namespace corvane::host
