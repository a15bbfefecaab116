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
{
    m_messenger.setMessageHandler(kChannel,
        [this](const QByteArray& message, const embedder::BinaryReply& reply) { receive(message, reply); });
}

BrowserModulePlugin::~BrowserModulePlugin()
{
    m_messenger.setMessageHandler(kChannel, {});
    // The module's plug-in goes before the messenger it was given; the module stays loaded.
    m_plugin.reset();
    m_moduleMessenger.reset();
}

void BrowserModulePlugin::receive(const QByteArray& message, const embedder::BinaryReply& reply)
{
    if (!m_plugin && !m_loadError)
        load();
    if (m_loadError) {
        embedder::MethodReply(reply).error(QStringLiteral("browser_unavailable"), *m_loadError);
        return;
    }
    m_moduleMessenger->deliver(message, reply);
}

void BrowserModulePlugin::load()
{
    tryLoad();
    if (m_loadError)
        qWarning().noquote() << "App Corvane:" << *m_loadError;
}

void BrowserModulePlugin::tryLoad()
{
    // As root the engine's sandbox cannot start, and the engine then ends the whole process
    // (measured: "Running as root without --no-sandbox is not supported", exit code 1) with the
    // runner still going. Turning the sandbox off here would render pages unsandboxed as root
    // without anyone asking; only the engine's own opt-out, set by the user, lets it start.
    if (m_isRoot && m_isRoot() && qEnvironmentVariableIsEmpty(kSandboxOptOut)) {
        m_loadError = kRootRefusal;
        return;
    }
    const QString path = QFileInfo(m_modulePath).absoluteFilePath();
    // The engine cannot be unloaded; it stays for the life of the process.
    const embedder::LibraryEntry loaded = embedder::loadLibraryEntry(path, brisquel::kModuleEntryName,
        QStringLiteral("The embedded browser's module"), QStringLiteral("The embedded browser"),
        shareOpenGLContextsForTheBrowser);
    if (!loaded.entry) {
        m_loadError = loaded.error;
        return;
    }
    const auto entry = reinterpret_cast<brisquel::ModuleEntry>(loaded.entry);
    auto moduleMessenger = std::make_unique<ModuleMessenger>(m_messenger);
    std::unique_ptr<embedder::Plugin> plugin(entry(moduleMessenger.get(), &m_views));
    if (!plugin) {
        m_loadError = QStringLiteral("The embedded browser's module %1 did not start.").arg(path);
        return;
    }
    m_moduleMessenger = std::move(moduleMessenger);
    m_plugin = std::move(plugin);
}

} // namespace corvane::host
