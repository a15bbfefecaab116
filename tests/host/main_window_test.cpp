#include "host/main_window.h"

#include "app/platform/app_channels.h"
#include "app/platform/window_close.h"
#include "app/ui/startup.h"
#include "tests/support/test_support.h"

#include "embedder/clock.h"
#include "embedder/completer.h"
#include "embedder/engine.h"
#include "packages/tovril/src/foundation/fonts.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::host;

namespace {

MainWindowOptions withoutApplication(QRect frame = QRect(100, 50, 1180, 820))
{
    MainWindowOptions options;
    options.initialFrame = frame;
    options.startApplication = [](embedder::Engine&) { return true; };
    return options;
}

// The application library starts up for real inside these tests: its clean-up of earlier runs,
// its preferences and its tool probe get a home of their own, never the user's.
void isolateHome()
{
    static QTemporaryDir home;
    static const bool done = [] {
        for (const auto& [name, folder] : test::privateHomeVariables(home.path()))
            qputenv(name, folder.toLocal8Bit());
        return true;
    }();
    Q_UNUSED(done);
}

// The library's root, once its start-up has created the controllers and shown it.
QWidget* applicationRoot(MainWindow& window)
{
    QWidget* root = nullptr;
    test::waitUntil([&] {
        root = window.engine().container()->findChild<QWidget*>(QStringLiteral("appRoot"));
        return root != nullptr;
    });
    return root;
}

// The titles of the menu bar's menus; none when the window has no menu bar (asking
// QMainWindow::menuBar() would make an empty one).
QStringList menuTitles(const MainWindow& window)
{
    QStringList titles;
    if (const auto* bar = qobject_cast<const QMenuBar*>(window.menuWidget())) {
        for (const QAction* action : bar->actions())
            titles << action->text();
    }
    return titles;
}

const QStringList kMenuTitles { "App Corvane", "Edit", "View", "Window", "Help" };

MainWindowOptions withApplicationLibrary()
{
    isolateHome();
    MainWindowOptions options;
    options.startApplication = [](embedder::Engine& engine) {
        return engine.run(QStringLiteral(CORVANE_BIN_DIR "/" CORVANE_LINKED_APP_LIBRARY));
    };
    return options;
}

} // namespace

TEST(MainWindowFrame, EachSideIsRaisedToTheMinimumOnItsOwn)
{
    struct Row {
        QRect frame;
        QRect raised;
    };
    const Row rows[] = {
        { QRect(10, 20, 600, 900), QRect(10, 20, 670, 900) },
        { QRect(10, 20, 800, 700), QRect(10, 20, 800, 720) },
        { QRect(-5, 0, 100, 100), QRect(-5, 0, 670, 720) },
        { QRect(0, 0, 670, 720), QRect(0, 0, 670, 720) },
        { QRect(300, 200, 1600, 1000), QRect(300, 200, 1600, 1000) },
    };
    for (const Row& row : rows)
        EXPECT_EQ(raisedWindowFrame(row.frame), row.raised) << row.frame.width() << "x" << row.frame.height();
}

TEST(MainWindowFrame, TheWindowOpensRaisedAndCannotShrinkBelowTheMinimum)
{
    MainWindow small(withoutApplication(QRect(40, 30, 600, 900)));
    EXPECT_EQ(small.geometry(), QRect(40, 30, 670, 900));
    EXPECT_EQ(small.minimumSize(), QSize(670, 720));
    small.resize(500, 500);
    EXPECT_EQ(small.size(), QSize(670, 720));

    MainWindow wide(withoutApplication(QRect(40, 30, 800, 700)));
    EXPECT_EQ(wide.geometry(), QRect(40, 30, 800, 720));
}

TEST(MainWindowStartUp, RegistersPluginsThenNotificationsWindowAndUpdates)
{
    MainWindow window(withoutApplication());
    EXPECT_EQ(window.engine().plugins().names(),
        QStringList({ "FilePanelsPlugin", "MenuloomPlugin", "PreferencesPlugin", "UrlOpenerPlugin",
            "BrisquelPlugin" }));
    EXPECT_EQ(window.engine().link().hostRegistrationOrder(),
        QStringList(
            { QStringLiteral("embedder/system"), QStringLiteral("menuloom"), QStringLiteral("brisquel"),
                appChannelName("/notifications"), appChannelName("/window"), appChannelName("/updates") }));
    EXPECT_EQ(window.centralWidget(), window.engine().container());
}

TEST(MainWindowStartUp, TheApplicationLibraryIsLoadedIntoTheWindow)
{
    MainWindow window(withApplicationLibrary());
    ASSERT_TRUE(window.engine().isRunning()) << window.engine().errorString().toStdString();
    EXPECT_NE(applicationRoot(window), nullptr);
    EXPECT_TRUE(window.engine().link().app().hasMessageHandler(appChannelName("/lifecycle")));

    // The updates channel answers the library as soon as start-up is over.
    embedder::MethodChannel updates(window.engine().link().app(), appChannelName("/updates"));
    const auto state = QCoro::waitFor(updates.call(QStringLiteral("getState")));
    ASSERT_TRUE(state.isSuccess());
    EXPECT_EQ(state.value()[u"error"], embedder::Value("This build has no update feed."));
    EXPECT_EQ(state.value()[u"configured"], embedder::Value(false));
}

// What the window held the moment the launch showed it.
struct FirstShow {
    bool seen = false;
    bool rootInside = false;
    QStringList menus;
    bool menuBarShown = false;

    void watch(MainWindow& window)
    {
        QObject::connect(&window, &MainWindow::shownWhenReady, &window, [this, &window] {
            seen = true;
            rootInside = window.isVisible()
                && window.engine().container()->findChild<QWidget*>(QStringLiteral("appRoot")) != nullptr;
            menus = menuTitles(window);
            menuBarShown = window.menuWidget() && window.menuWidget()->isVisible();
        });
    }
};

TEST(MainWindowStartUp, TheLaunchShowsTheWindowWithTheApplicationsRootInIt)
{
    // Time stands still: only the root's arrival can show the window.
    embedder::TestClock clock;
    embedder::ScopedClock scoped(clock);
    MainWindow window(withApplicationLibrary());
    ASSERT_TRUE(window.engine().isRunning()) << window.engine().errorString().toStdString();
    FirstShow first;
    first.watch(window);
    window.showWhenReady();
    EXPECT_FALSE(window.isVisible()) << "the library's fonts may still be loading";
    ASSERT_TRUE(test::waitUntil([&] { return first.seen; }));
    EXPECT_TRUE(first.rootInside) << "the first frame is the application's, not an empty window";
    EXPECT_EQ(first.menus, kMenuTitles);
    EXPECT_TRUE(first.menuBarShown);
    EXPECT_EQ(window.geometry(), raisedWindowFrame(MainWindowOptions().initialFrame));
}

TEST(MainWindowStartUp, AWindowShownBeforeTheEventLoopTurnsHasItsMenusOnce)
{
    // The library's request to show the window is taken before the event loop has run once,
    // both when it comes before the launch's own call and after it.
    for (const bool requestFirst : { true, false }) {
        SCOPED_TRACE(requestFirst ? "request, then launch" : "launch, then request");
        MainWindowOptions options = withoutApplication();
        options.startApplication = [](embedder::Engine& engine) {
            return engine.runEntry([](embedder::EngineContext*) { return 0; });
        };
        MainWindow window(std::move(options));
        ASSERT_TRUE(window.engine().isRunning());
        FirstShow first;
        first.watch(window);
        if (requestFirst)
            emit window.engine().showRequested();
        window.showWhenReady();
        if (!requestFirst)
            emit window.engine().showRequested();
        ASSERT_TRUE(first.seen);
        EXPECT_EQ(first.menus, kMenuTitles);
        EXPECT_TRUE(first.menuBarShown);

        // The event loop's turn, when the menus are otherwise made, adds no second set.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(menuTitles(window), kMenuTitles);
    }
}

TEST(MainWindowStartUp, AToolProbeThatHangsHoldsTheWindowBackOnlyForAMoment)
{
    // A login shell whose start-up files never finish.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString shell = folder.filePath(QStringLiteral("hanging-shell"));
    {
        QFile script(shell);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 60\n");
    }
    QFile::setPermissions(shell, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray previousShell = qgetenv("SHELL");
    qputenv("SHELL", shell.toLocal8Bit());
    const auto restoreShell = qScopeGuard([&] { qputenv("SHELL", previousShell); });

    embedder::TestClock clock;
    embedder::ScopedClock scoped(clock);
    MainWindow window(withApplicationLibrary());
    ASSERT_TRUE(window.engine().isRunning()) << window.engine().errorString().toStdString();
    QSignalSpy shown(&window, &MainWindow::shownWhenReady);
    window.showWhenReady();
    // Once the fonts are in (their notice is posted before their thread ends), the patience
    // starts.
    tovril::ensureKitFonts();
    test::settleEvents(10);
    clock.advance(WindowReveal::kPatience - std::chrono::milliseconds(1));
    test::settleEvents(10);
    EXPECT_FALSE(window.isVisible());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(window.engine().container()->findChild<QWidget*>(QStringLiteral("appRoot")), nullptr)
        << "the probe still runs";
    EXPECT_EQ(menuTitles(window), kMenuTitles);

    // The probe gives up on the shell; the root then joins the window that is already shown.
    clock.advance(std::chrono::seconds(6));
    EXPECT_NE(applicationRoot(window), nullptr);
    EXPECT_EQ(shown.count(), 1);
}

TEST(MainWindowStartUp, WithoutAnApplicationTheWindowShowsAtOnce)
{
    MainWindow window(withoutApplication());
    QSignalSpy shown(&window, &MainWindow::shownWhenReady);
    window.showWhenReady();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(menuTitles(window), kMenuTitles);
}

TEST(MainWindowExit, ClosingAsksTheApplicationAndEndsOnlyWhenItAllows)
{
    MainWindow window(withApplicationLibrary());
    ASSERT_TRUE(window.engine().isRunning());
    // The test's handler replaces the root's, once the root has installed its own.
    ASSERT_NE(applicationRoot(window), nullptr);
    window.show();
    QSignalSpy allowed(&window, &MainWindow::exitAllowed);

    int teardowns = 0;
    embedder::ExitResponse answer = embedder::ExitResponse::cancel;
    embedder::setExitRequestHandler([&]() -> QCoro::Task<embedder::ExitResponse> {
        ++teardowns;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        co_return answer;
    });

    window.close();
    window.close(); // a second close while the first request runs starts nothing new
    EXPECT_TRUE(window.isVisible()) << "the window never closes before the application answers";
    ASSERT_TRUE(test::waitUntil([&] { return !window.isExitRequested(); }));
    EXPECT_EQ(teardowns, 1);
    EXPECT_TRUE(window.isVisible()) << "the application cancelled the exit";
    EXPECT_EQ(allowed.count(), 0);

    answer = embedder::ExitResponse::exit;
    window.requestExit();
    ASSERT_TRUE(test::waitUntil([&] { return allowed.count() == 1; }));
    EXPECT_EQ(teardowns, 2);
    EXPECT_FALSE(window.isVisible());
    embedder::setExitRequestHandler({});
}

TEST(MainWindowExit, WithoutAnApplicationTheWindowClosesAtOnce)
{
    MainWindow window(withoutApplication());
    window.show();
    QSignalSpy allowed(&window, &MainWindow::exitAllowed);
    window.close();
    ASSERT_TRUE(test::waitUntil([&] { return allowed.count() == 1; }));
    EXPECT_FALSE(window.isVisible());
}

TEST(MainWindowExit, TheEndOfTheSessionRunsTheHookThenEnds)
{
    MainWindow window(withApplicationLibrary());
    ASSERT_NE(applicationRoot(window), nullptr);
    window.show();
    QSignalSpy allowed(&window, &MainWindow::exitAllowed);
    int hookRuns = 0;
    setWindowCloseHook([&]() -> QCoro::Task<> {
        ++hookRuns;
        co_return;
    });
    window.endSession();
    ASSERT_TRUE(test::waitUntil([&] { return allowed.count() == 1; }));
    EXPECT_EQ(hookRuns, 1);
    setWindowCloseHook({});
}

namespace {

// The application runs one teardown however the end comes; a second path into it finds the
// teardown under way and is allowed out at once. The window must not end the program then, while
// the first teardown still stops the user's servers. A refused exit still lets the session end.
void endSessionWhileAnExitRuns(embedder::ExitResponse answer, int expectedHookRuns)
{
    MainWindow window(withApplicationLibrary());
    ASSERT_NE(applicationRoot(window), nullptr);
    window.show();
    QSignalSpy allowed(&window, &MainWindow::exitAllowed);
    embedder::Completer<> teardownDone;
    int teardowns = 0;
    int hookRuns = 0;
    embedder::setExitRequestHandler([&]() -> QCoro::Task<embedder::ExitResponse> {
        ++teardowns;
        co_await teardownDone;
        co_return answer;
    });
    setWindowCloseHook([&]() -> QCoro::Task<> {
        ++hookRuns;
        co_return;
    });

    window.close();
    ASSERT_TRUE(test::waitUntil([&] { return teardowns == 1; }));
    window.endSession(QStringLiteral("Received SIGTERM"));
    test::settleEvents(50);
    EXPECT_EQ(allowed.count(), 0) << "the program ended while the exit's teardown still ran";

    teardownDone.complete();
    ASSERT_TRUE(test::waitUntil([&] { return allowed.count() == 1; }));
    test::settleEvents(50);
    EXPECT_EQ(teardowns, 1);
    EXPECT_EQ(hookRuns, expectedHookRuns);
    EXPECT_EQ(allowed.count(), 1);
    embedder::setExitRequestHandler({});
    setWindowCloseHook({});
}

} // namespace

TEST(MainWindowExit, ASessionEndWhileAnExitRunsWaitsForThatTeardown)
{
    endSessionWhileAnExitRuns(embedder::ExitResponse::exit, 0);
}

TEST(MainWindowExit, ASessionEndWhileAnExitIsRefusedEndsAfterwards)
{
    endSessionWhileAnExitRuns(embedder::ExitResponse::cancel, 1);
}

TEST(MainWindowExit, ClosingWhileTheSessionEndsWaitsForItsTeardown)
{
    MainWindow window(withApplicationLibrary());
    ASSERT_NE(applicationRoot(window), nullptr);
    window.show();
    QSignalSpy allowed(&window, &MainWindow::exitAllowed);
    embedder::Completer<> teardownDone;
    int hookRuns = 0;
    int exitRequests = 0;
    setWindowCloseHook([&]() -> QCoro::Task<> {
        ++hookRuns;
        co_await teardownDone;
    });
    // As the application answers while its teardown already runs: at once.
    embedder::setExitRequestHandler([&]() -> QCoro::Task<embedder::ExitResponse> {
        ++exitRequests;
        co_return embedder::ExitResponse::exit;
    });

    window.endSession(QStringLiteral("Received SIGTERM"));
    ASSERT_TRUE(test::waitUntil([&] { return hookRuns == 1; }));
    window.close();
    window.requestExit();
    test::settleEvents(50);
    EXPECT_EQ(allowed.count(), 0) << "closing the window cut the session's teardown short";
    EXPECT_TRUE(window.isVisible());

    teardownDone.complete();
    ASSERT_TRUE(test::waitUntil([&] { return allowed.count() == 1; }));
    EXPECT_EQ(exitRequests, 0);
    EXPECT_EQ(hookRuns, 1);
    embedder::setExitRequestHandler({});
    setWindowCloseHook({});
}
