// Opens a project and shows its preview pane in a window of its own: the development runner is
// found or launched as in the application, and the client app it serves appears in the phone once
// it has started. The browser's native half runs in this process. With --screenshot the window is
// saved once the preview is live (or the wait gives up) and the runner is stopped.
//
// To try it offline with the fakes (their runner serves a small client app):
//   build/bin/make_fake_toolchain /tmp/tools build/bin/fake_vellmarch fakes/pub
//   PATH=/tmp/tools/bin:$PATH build/bin/corvane_create_demo /tmp/demo shop
//   PATH=/tmp/tools/bin:$PATH xvfb-run -a build/bin/corvane_preview_demo /tmp/demo/shop --screenshot shot.png

#include "app/preview/preview_mode_controller.h"
#include "app/preview/preview_pane.h"
#include "app/process/dev_session_cleanup.h"
#include "app/process/vellmarch_process_controller.h"
#include "app/session/project_session.h"
#include "app/theme/app_theme.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/async.h"
#include "app/util/preferences.h"
#include "embedder/binary_messenger.h"
#include "embedder/native_view_registry.h"
#include "packages/brisquel/lib/webview.h"
#include "packages/brisquel/native/brisquel_qt_plugin.h"
#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

using namespace corvane;

namespace {

// Flushed line by line, because standard output is buffered in blocks when it goes to a pipe or a
// file and the progress would otherwise show late.
void say(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The comparison is case-sensitive and uses the names previewViewModeName() gives. No match
// returns nullopt, which main turns into a usage error.
std::optional<PreviewViewMode> modeNamed(const QString& name)
{
    for (const PreviewViewMode mode :
        { PreviewViewMode::phonePortrait, PreviewViewMode::phoneLandscape, PreviewViewMode::desktop }) {
        if (previewViewModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

} // namespace

// The objects are locals in order of dependence and are destroyed in reverse: the window before
// the web view manager and the plugin, those before the link and the registry, and the process
// controller before the session and the toolchain. Keep that order when adding one.
int main(int argc, char** argv)
{
    // The browser engine refuses to run as root with its sandbox; this demo is a developer's tool.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt reads this attribute when the application object is created, so it has to be set before
    // the next line. Qt WebEngine needs the shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvane_preview_demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows a project's preview pane."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("The project folder."));
    // The default value goes through modeNamed() like a typed one, so leaving the option out gives
    // the upright phone.
    const QCommandLineOption modeOption(QStringLiteral("mode"),
        QStringLiteral("phonePortrait, phoneLandscape or desktop."), QStringLiteral("mode"),
        QStringLiteral("phonePortrait"));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"),
        QStringLiteral("Save the window once the preview is live, then stop."), QStringLiteral("file"));
    const QCommandLineOption darkOption(
        QStringLiteral("dark"), QStringLiteral("The dark application theme."));
    parser.addOptions({ modeOption, shotOption, darkOption });
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        // showHelp() prints the help and ends the process with this code. It does not return, so
        // front() below has an element to read.
        parser.showHelp(64);
    }
    const std::optional<PreviewViewMode> mode = modeNamed(parser.value(modeOption));
    if (!mode) {
        std::fprintf(stderr, "corvane_preview_demo: unknown mode %s\n", qPrintable(parser.value(modeOption)));
        return 64;
    }
    const QString folder = QDir(parser.positionalArguments().front()).absolutePath();
    // A font problem is printed and the demo goes on.
    const QStringList fontProblems = tovril::ensureKitFonts();
    for (const QString& problem : fontProblems)
        say(QStringLiteral("[font] ") + problem);

    // Waits for the clean-up to finish before the toolchain, session and process controllers are
    // made, so that they do not meet a runner left by an earlier run.
    runToCompletion(cleanupOrphanedDevSession());
    ToolchainControllerSetup setup;
    // Preferences kept in memory leave the user's saved settings untouched, here and for the
    // session below.
    setup.preferences = std::make_shared<MemoryPreferences>();
    const std::unique_ptr<ToolchainController> toolchain
        = runToCompletion(ToolchainController::create(setup));
    ProjectSession session(std::make_shared<MemoryPreferences>());
    runToCompletion(session.loadRecents());
    VellmarchProcessController process(&session, toolchain.get());
    PreviewModeController modes;
    modes.setViewMode(*mode);

    embedder::MessengerLink link;
    embedder::NativeViewRegistry views;
    brisquel::BrisquelQtPlugin::Options browserOptions;
    browserOptions.profileName.clear();
    // The plugin takes the host end of the link and the manager the app end, with `views` shared
    // by both.
    brisquel::BrisquelQtPlugin plugin(link.host(), views, browserOptions);
    brisquel::WebviewManager manager(link.app(), &views);

    QWidget window;
    window.setWindowTitle(QStringLiteral("App Corvane preview"));
    new tovril::TovrilThemeScope(&window, parser.isSet(darkOption) ? buildDarkTheme() : buildLightTheme());
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // True in the phases between idle and the two outcomes, ready and failed. It is read once for
    // the pane's first state and again at each notification.
    const auto starting = [&] {
        const PreviewPhase phase = process.phase();
        return phase != PreviewPhase::ready && phase != PreviewPhase::failed && phase != PreviewPhase::idle;
    };
    auto* pane = new PreviewPane(process, modes, starting(),
        PreviewPaneOptions { .manager = [&manager]() -> brisquel::WebviewManager& { return manager; } });
    layout->addWidget(pane);
    window.resize(760, 980);
    window.show();

    // The listener prints only changes, so the first phase is printed here and remembered as the
    // one to compare with.
    PreviewPhase shown = process.phase();
    say(QStringLiteral("[phase] ") + previewPhaseName(shown));
    // The pane is updated at every notification, before the early return. Only the printing waits
    // for a new phase, which keeps repeated notifications from repeating lines.
    const ListenerRegistration phases = process.addListener(&window, [&] {
        pane->setStarting(starting());
        if (process.phase() == shown)
            return;
        shown = process.phase();
        say(QStringLiteral("[phase] ") + previewPhaseName(shown));
        if (process.previewUrlText())
            say(QStringLiteral("[preview] ") + *process.previewUrlText());
        if (process.error())
            say(QStringLiteral("[error] ") + *process.error());
    });

    // The loop ends only once stop() has finished or thrown. The coroutine receives its values as
    // parameters, which are copied into its frame: captures would vanish with the temporary lambda
    // at the first suspension.
    const auto stopAndQuit = [&](int code) {
        startWithoutWaiting([](VellmarchProcessController* owner, int exitCode) -> QCoro::Task<> {
            try {
                co_await owner->stop();
            } catch (const std::exception& error) {
                say(QStringLiteral("The stop failed: ") + QString::fromUtf8(error.what()));
            }
            QCoreApplication::exit(exitCode);
        }(&process, code));
    };

    if (parser.isSet(shotOption)) {
        const QString file = parser.value(shotOption);
        // The page paints a moment after it is live; a minute is long enough for any start.
        auto* poll = new QTimer(&window);
        int waited = 0;
        QObject::connect(poll, &QTimer::timeout, &window, [&, poll, file]() mutable {
            waited += 250;
            const bool live = process.phase() == PreviewPhase::ready;
            static int liveFor = 0;
            // Counts unbroken live time, since leaving the ready phase sets it back to 0. At 250
            // ms a tick, 1500 ms means six ready polls in a row.
            liveFor = live ? liveFor + 250 : 0;
            if (liveFor < 1500 && waited < 60'000)
                return;
            // Stopping the runner takes a while and the loop keeps turning meanwhile. A further
            // tick would save a second picture and start a second stop.
            poll->stop();
            const bool saved = window.grab().save(file);
            say(saved ? QStringLiteral("[screenshot] ") + file
                      : QStringLiteral("[screenshot] could not write ") + file);
            // The picture is saved even if the preview is not live, but 0 is returned only when it
            // was live at this tick and the file was written.
            stopAndQuit(live && saved ? 0 : 1);
        });
        poll->start(250);
    }

    // Started after the listener is in place, so the phases that opening brings about are printed.
    // `path` is taken by value because the coroutine may outlast this statement.
    startWithoutWaiting([](ProjectSession* opened, QString path) -> QCoro::Task<> {
        co_await opened->openPath(path);
        if (opened->openError()) {
            say(*opened->openError());
            QCoreApplication::exit(66);
        }
    }(&session, folder));

    const int code = app.exec();
    // Left to its parent window, the pane would be deleted at the end of main, after dispose(). It
    // goes now, while the controller it refers to is still in use.
    delete pane;
    process.dispose();
    return code;
}
