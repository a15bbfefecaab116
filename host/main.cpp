#include "host/main_window.h"
#include "host/unix_signals.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

const char kDescription[] = "A workbench for Vellmarch servers and Flutter clients.";

// --help and --version answer before any window system is touched, so they work without a
// display. Returns the exit code when the program should stop here.
std::optional<int> answerCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Shows this help."));
    const QCommandLineOption version(
        { QStringLiteral("v"), QStringLiteral("version") }, QStringLiteral("Shows the version."));
    parser.addOption(help);
    parser.addOption(version);
    // Qt's own options (-platform, -style, ...) pass through to the application object.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(arguments)) {
        const QString unknown = parser.unknownOptionNames().join(QStringLiteral(", "));
        const bool onlyQtOptions = !unknown.isEmpty();
        if (!onlyQtOptions) {
            std::fprintf(stderr, "app_corvane: %s\n", qPrintable(parser.errorText()));
            return 1;
        }
    }
    if (parser.isSet(version)) {
        std::printf("App Corvane %s (build %s)\n", CORVANE_VERSION, CORVANE_BUILD_NUMBER);
        return 0;
    }
    if (parser.isSet(help)) {
        std::printf("%s",
            qPrintable(QStringLiteral("Usage: app_corvane [options]\n%1\n\n"
                                      "Options:\n"
                                      "  -h, --help     Shows this help.\n"
                                      "  -v, --version  Shows the version.\n")
                           .arg(QString::fromLatin1(kDescription))));
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> code = answerCommandLine(argc, argv))
        return *code;

    // The embedded browser draws with OpenGL contexts shared with the window's; Qt only sets
    // that up when asked before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("App Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    corvane::host::MainWindowOptions options;
    options.bundle.info = {
        { QString::fromLatin1(corvane::host::kBundleShortVersionKey), QStringLiteral(CORVANE_VERSION) },
        { QString::fromLatin1(corvane::host::kBundleVersionKey), QStringLiteral(CORVANE_BUILD_NUMBER) },
    };
    options.bundle.bundlePath = QDir(QCoreApplication::applicationDirPath()).absolutePath();
    corvane::host::MainWindow window(std::move(options));
    QObject::connect(&window, &corvane::host::MainWindow::exitAllowed, &app, &QCoreApplication::quit,
        Qt::QueuedConnection);

    // The first termination signal ends the program through the application's teardown; a second
    // one, sent because that teardown hangs, ends it at once.
    corvane::host::UnixSignalWatcher terminationWatcher;
    int terminations = 0;
    QObject::connect(&terminationWatcher, &corvane::host::UnixSignalWatcher::terminationRequested, &window,
        [&window, &terminations](int signalNumber) {
            if (++terminations == 1) {
                window.endSession();
                return;
            }
            std::fprintf(stderr, "app_corvane: signal %d again; ending without waiting for the teardown.\n",
                signalNumber);
            QCoreApplication::exit(128 + signalNumber);
        });

    window.show();
    return app.exec();
}
