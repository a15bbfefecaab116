// The browser engine is loaded only when the preview first asks for a browser: the program does
// not link it, the start page paints without it (and without any OpenGL driver where windows do
// not draw through OpenGL), and the module loaded late
// (after the application object exists) sets up the shared OpenGL context the engine needs,
// without a warning, and shows pages. A missing or broken module is an error on the browser's
// channel, never a crash.

#include "host/browser_module.h"

#include "embedder/async.h"
#include "embedder/method_channel.h"
#include "embedder/native_view_registry.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>

using namespace corvane;
using namespace corvane::host;

namespace {

const QString kModulePath = QStringLiteral(CORVANE_BIN_DIR "/" CORVANE_BROWSER_MODULE);

// The lines of `pid`'s memory map that name one of `fragments`.
QStringList mappings(const QString& pid, std::initializer_list<const char*> fragments)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return { QStringLiteral("(cannot read %1)").arg(maps.fileName()) };
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (std::any_of(
                fragments.begin(), fragments.end(), [&](const char* part) { return line.contains(part); }))
            found << QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1));
    }
    found.removeDuplicates();
    return found;
}

// The children of `pid` whose name mentions the browser engine.
QStringList engineProcesses(qint64 pid)
{
    QStringList found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        const qsizetype open = text.indexOf(QLatin1Char('('));
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        const QString name = text.mid(open + 1, close - open - 1);
        const QStringList rest = text.mid(close + 2).split(QLatin1Char(' '));
        if (rest.size() > 1 && rest[1].toLongLong() == pid && name.contains(QStringLiteral("WebEngine")))
            found << entry + QLatin1Char(' ') + name;
    }
    return found;
}

// The warnings (and worse) Qt logs while it lives; every message is still logged as before.
class QtWarnings {
public:
    QtWarnings()
    {
        s_messages.clear();
        s_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (type != QtDebugMsg && type != QtInfoMsg)
                    s_messages << message;
                s_previous(type, context, message);
            });
    }
    ~QtWarnings() { qInstallMessageHandler(s_previous); }
    [[nodiscard]] QStringList mentioning(const QString& fragment) const
    {
        return s_messages.filter(fragment);
    }

private:
    static inline QStringList s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

embedder::MethodResult call(
    embedder::MethodChannel& channel, const QString& method, const embedder::Value& arguments = {})
{
    return QCoro::waitFor(channel.call(method, arguments));
}

} // namespace

// Run on the test's own platform: under X11 (the "_on_display" run) the window is made with the
// OpenGL surface the browser draws into, so that showing the first browser does not make the
// window again; that loads the driver. Offscreen nothing does.
TEST(browser_module, TheStartPagePaintsWithoutTheBrowserEngineImagePluginsOrTheNetwork)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, folder] : test::privateHomeVariables(home.path()))
        environment.insert(QString::fromLatin1(name), folder);
    environment.insert(QStringLiteral("PATH"),
        QStringLiteral(CORVANE_BIN_DIR "/fake-toolchain/bin:") + environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QGuiApplication::platformName());
    environment.insert(QStringLiteral("CORVANE_REPORT_FIRST_PAINT"), QStringLiteral("1"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(CORVANE_BIN_DIR "/app_corvane"), {});
    ASSERT_TRUE(program.waitForStarted(10'000));
    QByteArray output;
    const bool painted = test::waitUntil(
        [&] {
            output += program.readAllStandardOutput();
            return output.contains("painted\n") || program.state() == QProcess::NotRunning;
        },
        60'000);
    const QString pid = QString::number(program.processId());
    const QStringList engine = mappings(pid, { "WebEngine", CORVANE_BROWSER_MODULE });
    // The OpenGL dispatch libraries come with Qt's GUI library; a driver is loaded only for a
    // context.
    const QStringList openGlDriver
        = mappings(pid, { "libGLX_", "libEGL_", "/dri/", "libgallium", "libglapi" });
    // The first frame draws no image file, so no image-format plug-in is needed for it.
    const QStringList imagePlugins = mappings(pid, { "/imageformats/" });
    // Nothing before the first page uses the network: its module and Qt's network library (with
    // the proxy, Kerberos and resolver libraries it pulls in) load on first use.
    const QStringList network = mappings(pid, { "libQt6Network", "libQCoro6Network", CORVANE_NET_MODULE });
    const QStringList processes = engineProcesses(program.processId());
    program.terminate();
    if (!program.waitForFinished(20'000)) {
        program.kill();
        program.waitForFinished(5'000);
    }
    ASSERT_TRUE(painted && output.contains("painted\n"))
        << "the start page never painted: " << output.toStdString()
        << program.readAllStandardError().toStdString();
    EXPECT_TRUE(engine.isEmpty()) << engine.join(QLatin1Char('\n')).toStdString();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        EXPECT_FALSE(openGlDriver.isEmpty()) << "the window is made with an OpenGL surface";
    else
        EXPECT_TRUE(openGlDriver.isEmpty()) << openGlDriver.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(imagePlugins.isEmpty()) << imagePlugins.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(network.isEmpty()) << network.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(processes.isEmpty()) << processes.join(QLatin1Char('\n')).toStdString();
}

TEST(browser_module, LoadsOnTheFirstCallAfterTheApplicationExistsAndShowsPages)
{
    embedder::MessengerLink link;
    embedder::NativeViewRegistry views;
    test::LoopbackServer server;
    server.route("/app", [](QTcpSocket* socket, const QByteArray&) {
        test::LoopbackServer::reply(socket, 200,
            "<html><head><title>Late</title></head><body style=\"background:#1f8a4c\">app</body></html>",
            "Content-Type: text/html\r\n");
    });
    QList<embedder::MethodCall> events;
    embedder::MethodChannel channel(link.app(), QStringLiteral("brisquel"));
    channel.setMethodCallHandler([&](const embedder::MethodCall& event, const embedder::MethodReply& reply) {
        events << event;
        reply.success();
    });
    {
        BrowserModulePlugin plugin(link.host(), views, kModulePath);
        EXPECT_TRUE(link.host().hasMessageHandler(QStringLiteral("brisquel")));
        EXPECT_FALSE(plugin.isLoaded()) << "nothing is loaded before the first call";
        // As in the program, nothing has made an OpenGL context yet.
        ASSERT_EQ(QOpenGLContext::globalShareContext(), nullptr);
        ASSERT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

        const QtWarnings warnings;
        const embedder::MethodResult init
            = call(channel, QStringLiteral("init"), QStringLiteral("AppCorvane/1.0 (Chromium CEF)"));
        ASSERT_TRUE(init.isSuccess()) << init.debugText().toStdString();
        EXPECT_TRUE(plugin.isLoaded());
        // The engine found the shared context it looks for as it is loaded, made as Qt makes it:
        // valid wherever the platform has OpenGL.
        const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        ASSERT_NE(shared, nullptr);
        EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
        QOpenGLContext probe;
        EXPECT_EQ(shared->isValid(), probe.create())
            << "on " << QGuiApplication::platformName().toStdString();
        // Nothing about how the engine was set up. Only where the platform has no OpenGL may the
        // engine say its context failed (unless its GPU use is off, as in these tests).
        QStringList unexpected = warnings.mentioning(QStringLiteral("initialized from a plugin"))
            + warnings.mentioning(QStringLiteral("AA_ShareOpenGLContexts"));
        if (shared->isValid())
            unexpected += warnings.mentioning(QStringLiteral("OpenGL"));
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();

        const embedder::MethodResult created
            = call(channel, QStringLiteral("create"), QString::fromLatin1(server.url("/app")));
        ASSERT_TRUE(created.isSuccess()) << created.debugText().toStdString();
        const qint64 id = created.value().toList().at(0).toInt();
        EXPECT_NE(views.view(created.value().toList().at(1).toInt()), nullptr);
        // The module's events reach the application through the real messenger.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return std::any_of(events.begin(), events.end(), [](const embedder::MethodCall& event) {
                    return event.method == QLatin1String("onLoadEnd");
                });
            },
            60'000));
        const embedder::MethodResult title = call(channel, QStringLiteral("evaluateJavascript"),
            embedder::ValueList { id, QStringLiteral("document.title") });
        ASSERT_TRUE(title.isSuccess()) << title.debugText().toStdString();
        EXPECT_EQ(title.value(), embedder::Value(QStringLiteral("Late")));

        // Shown in a window, as the preview shows it, the page is drawn.
        embedder::NativeViewHost host(views);
        ASSERT_TRUE(host.setHandle(created.value().toList().at(1).toInt()));
        host.resize(240, 160);
        host.show();
        QRgb centre = 0;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                const QImage picture = host.grab().toImage();
                centre = picture.pixel(picture.rect().center());
                return centre == qRgb(0x1f, 0x8a, 0x4c);
            },
            60'000))
            << "the page's colour, not " << QColor(centre).name().toStdString();
    }
    EXPECT_FALSE(link.host().hasMessageHandler(QStringLiteral("brisquel"))) << "the channel is released";
}

TEST(browser_module, AsRootTheBrowserStartsOnlyWithTheEnginesOptOutOfItsSandbox)
{
    // Started as root without the opt-out, the engine would end this whole process.
    const QByteArray optOut = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    struct Case {
        const char* what;
        bool root;
        std::optional<QByteArray> optOut;
        bool starts;
    };
    const Case cases[] = {
        { "root without the opt-out", true, std::nullopt, false },
        { "root with an empty opt-out", true, QByteArray(), false },
        { "root with the opt-out", true, QByteArray("1"), true },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        if (item.optOut)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", *item.optOut);
        else
            qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        embedder::MessengerLink link;
        embedder::NativeViewRegistry views;
        embedder::MethodChannel channel(link.app(), QStringLiteral("brisquel"));
        BrowserModulePlugin plugin(link.host(), views, kModulePath, [&] { return item.root; });
        for (const char* method : { "init", "create" }) {
            const embedder::MethodResult result = call(channel, QString::fromLatin1(method),
                method == std::string_view("init") ? QStringLiteral("AppCorvane/1.0 (Chromium CEF)")
                                                   : QStringLiteral("about:blank"));
            if (item.starts) {
                EXPECT_TRUE(result.isSuccess()) << method << ": " << result.debugText().toStdString();
                continue;
            }
            ASSERT_TRUE(result.isError()) << method << ": " << result.debugText().toStdString();
            EXPECT_EQ(result.error().code, QStringLiteral("browser_unavailable"));
            EXPECT_EQ(result.error().message,
                QStringLiteral("The preview does not run as root. To allow it, start App Corvane with "
                               "QTWEBENGINE_DISABLE_SANDBOX=1."));
        }
        EXPECT_EQ(plugin.isLoaded(), item.starts);
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", optOut);
}

TEST(browser_module, AMissingOrBrokenModuleIsAnErrorOnEveryCall)
{
    test::TempDir dir;
    const QString notALibrary = dir.write(QStringLiteral("libbroken.so"), "not a shared library\n");
    struct Case {
        const char* what;
        QString path;
        QString reason;
    };
    const Case cases[] = {
        { "missing", dir.file(QStringLiteral("libmissing.so")), QStringLiteral("is missing") },
        { "not a library", notALibrary, QStringLiteral("could not be loaded from") },
        // A real library that is not the browser's module.
        { "no entry point", QStringLiteral(CORVANE_BIN_DIR "/libembedder.so"),
            QStringLiteral("has no entry point") },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        embedder::MessengerLink link;
        embedder::NativeViewRegistry views;
        embedder::MethodChannel channel(link.app(), QStringLiteral("brisquel"));
        BrowserModulePlugin plugin(link.host(), views, item.path);
        for (const char* method : { "init", "create" }) {
            const embedder::MethodResult result = call(channel, QString::fromLatin1(method));
            ASSERT_TRUE(result.isError()) << method << ": " << result.debugText().toStdString();
            EXPECT_EQ(result.error().code, QStringLiteral("browser_unavailable"));
            const QString message = result.error().message.value_or(QString());
            EXPECT_TRUE(message.contains(item.reason) && message.contains(item.path))
                << message.toStdString();
        }
        EXPECT_FALSE(plugin.isLoaded());
    }
}

TEST(browser_module, LoadsOffTheUiThreadAndHandsTheCallsThatCameMeanwhileOnInOrder)
{
    embedder::MessengerLink link;
    embedder::NativeViewRegistry views;
    embedder::MethodChannel channel(link.app(), QStringLiteral("brisquel"));
    BrowserModulePlugin plugin(link.host(), views, QStringLiteral(CORVANE_STUB_BROWSER_MODULE));

    // Sent at once, as the preview's first calls are: all reach the link before the load ends.
    const QStringList methods { QStringLiteral("init"), QStringLiteral("create"),
        QStringLiteral("evaluateJavascript") };
    QList<embedder::MethodResult> results;
    QStringList order;
    for (const QString& method : methods) {
        embedder::startWithoutWaiting(
            [](embedder::MethodChannel& channel, QString method, QList<embedder::MethodResult>& results,
                QStringList& order) -> QCoro::Task<> {
                const embedder::MethodResult result = co_await channel.call(method, embedder::Value());
                order << method;
                results << result;
            }(channel, method, results, order));
    }
    ASSERT_TRUE(test::waitUntil([&] { return results.size() == methods.size(); }, 30'000));
    EXPECT_TRUE(plugin.isLoaded());
    EXPECT_EQ(order, methods);
    for (int i = 0; i < methods.size(); ++i) {
        SCOPED_TRACE(methods[i].toStdString());
        ASSERT_TRUE(results[i].isSuccess()) << results[i].debugText().toStdString();
        const embedder::ValueList answer = results[i].value().toList();
        ASSERT_EQ(answer.size(), 2u);
        EXPECT_EQ(answer[0], embedder::Value(methods[i])) << "each call reached the module once, in order";
        EXPECT_NE(answer[1].intValue(), std::optional<qint64>(::syscall(SYS_gettid)))
            << "the module's libraries were loaded on a thread of their own";
    }

    // Loaded, it takes the next call at once.
    const embedder::MethodResult later = call(channel, QStringLiteral("close"), qint64(1));
    ASSERT_TRUE(later.isSuccess()) << later.debugText().toStdString();
    EXPECT_EQ(later.value().toList().at(0), embedder::Value(QStringLiteral("close")));
}
