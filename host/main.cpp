#include "host/host_style.h"
#include "host/main_window.h"
#include "host/session_bus.h"
#include "host/unix_signals.h"

#include "embedder/font_configuration.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

// `--screenshot-after MS FILE`: a debug flag that saves one picture of the window MS milliseconds
// after it is shown. Taken out of the arguments before anything else reads them.
struct ScreenshotRequest {
    int delayMs = 0;
    QString file;
};

std::optional<ScreenshotRequest> takeScreenshotFlag(int& argc, char** argv, QString& error)
{
    std::optional<ScreenshotRequest> request;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--screenshot-after") != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        bool ok = false;
        const int delay = i + 2 < argc ? QString::fromLocal8Bit(argv[i + 1]).toInt(&ok) : 0;
        if (!ok || delay < 0) {
            error = QStringLiteral("--screenshot-after needs a delay in milliseconds and a file name.");
            return std::nullopt;
        }
        request = ScreenshotRequest { delay, QString::fromLocal8Bit(argv[i + 2]) };
        i += 2;
    }
    argc = kept;
    argv[argc] = nullptr;
    return request;
}

const char kDescription[] = "A workbench for Vellmarch servers and Flutter clients.";

QString usage()
{
    return QStringLiteral("Usage: app_corvane [options]\n%1\n\n"
                          "Options:\n"
                          "  -h, --help     Shows this help.\n"
                          "  -v, --version  Shows the version.\n"
                          "  --screenshot-after MS FILE\n"
                          "                 Saves a picture of the window MS milliseconds after it\n"
                          "                 is shown (PNG).\n")
        .arg(QString::fromLatin1(kDescription));
}

// The toolkit's own options, which pass through to the application object; the first group
// takes a value. Anything else is refused here: the toolkit would otherwise meet it only after
// connecting to a display, and without one it aborts instead of answering.
const char* const kToolkitOptionsWithValue[] = { "platform", "platformpluginpath", "platformtheme", "plugin",
    "qmljsdebugger", "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry",
    "title", "name", "icon", "visual", "style", "stylesheet" };
const char* const kToolkitFlags[] = { "reverse", "widgetcount", "nograb", "dograb", "sync" };

// --help, --version and mistakes answer before any window system is touched, so they work
// without a display. Returns the exit code when the program should stop here.
std::optional<int> answerCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    // The toolkit's options are single-dash words ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Shows this help."));
    const QCommandLineOption version(
        { QStringLiteral("v"), QStringLiteral("version") }, QStringLiteral("Shows the version."));
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : kToolkitOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kToolkitFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "app_corvane: %s\n%s", qPrintable(parser.errorText()), qPrintable(usage()));
        return 2;
    }
    if (parser.isSet(version)) {
        std::printf("App Corvane %s (build %s)\n", CORVANE_VERSION, CORVANE_BUILD_NUMBER);
        return 0;
    }
    if (parser.isSet(help)) {
        std::printf("%s", qPrintable(usage()));
        return 0;
    }
    return std::nullopt;
}

// A person's terminal shows only warnings and errors; CORVANE_DEBUG=1 brings back the
// application's diagnostics and the browser engine's start-up report and logging.
// QT_LOGGING_RULES, read after these rules, still overrides them.
void quietenDiagnostics()
{
    if (qEnvironmentVariableIntValue("CORVANE_DEBUG") != 0)
        return;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    // The engine's own logging goes straight to standard error, past the toolkit's filters; its
    // level 3 keeps only what ends the engine.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) {
        flags += flags.isEmpty() ? "--log-level=3" : " --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QString flagError;
    const std::optional<ScreenshotRequest> screenshot = takeScreenshotFlag(argc, argv, flagError);
    if (!flagError.isEmpty()) {
        std::fprintf(stderr, "app_corvane: %s\n", qPrintable(flagError));
        return 1;
    }
    if (const std::optional<int> code = answerCommandLine(argc, argv))
        return *code;
    quietenDiagnostics();
    // The platform's font configuration sets itself up while the application object, the window
    // and the application library come up; the library's fonts wait for it.
    embedder::beginFontConfiguration();

    // No Qt::AA_ShareOpenGLContexts here: with it the application's constructor would create the
    // shared OpenGL context and so load the OpenGL driver on every platform, which only the
    // embedded browser needs. Where windows draw through OpenGL, the main window makes that
    // context before its first frame; elsewhere the browser's module makes it just before the
    // engine is loaded.
    QApplication app(argc, argv);
    // The window's menu bar, the accessibility bridge and the kit ask the session bus before the
    // first frame; connecting to it overlaps the window's and the library's start.
    const corvane::host::SessionBusConnector sessionBus;
    QApplication::setApplicationName(QStringLiteral("App Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setStyle(new corvane::host::HostStyle);

    corvane::host::MainWindowOptions options;
    options.bundle.info = {
        { QString::fromLatin1(corvane::host::kBundleShortVersionKey), QStringLiteral(CORVANE_VERSION) },
        { QString::fromLatin1(corvane::host::kBundleVersionKey), QStringLiteral(CORVANE_BUILD_NUMBER) },
    };
    options.bundle.bundlePath = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    corvane::host::MainWindow window(std::move(options));
    QObject::connect(&window, &corvane::host::MainWindow::exitAllowed, &app, &QCoreApplication::quit,
        Qt::QueuedConnection);

    // A termination signal ends the program through the application's teardown; a second one,
    // sent because that teardown hangs, ends it at once (the watcher does that itself).
    corvane::host::UnixSignalWatcher terminationWatcher;
    QObject::connect(&terminationWatcher, &corvane::host::UnixSignalWatcher::terminationRequested, &window,
        [&window](int signalNumber) {
            window.endSession(QStringLiteral("Received ") + corvane::host::signalName(signalNumber));
        });

    if (screenshot) {
        QObject::connect(
            &window, &corvane::host::MainWindow::shownWhenReady, &window, [&window, request = *screenshot] {
                QTimer::singleShot(request.delayMs, &window, [&window, file = request.file] {
                    if (window.grab().toImage().save(file, "PNG"))
                        std::printf("app_corvane: saved a screenshot to %s\n", qPrintable(file));
                    else
                        std::fprintf(
                            stderr, "app_corvane: could not save a screenshot to %s\n", qPrintable(file));
                    std::fflush(stdout);
                });
            });
    }
    // The window shows once the application's first frame can be drawn; until then the event
    // loop runs its start-up while its fonts load.
    window.showWhenReady();
    return app.exec();
}
