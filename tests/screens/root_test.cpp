/*
 * Runs an AppRoot on fake services and checks which page it shows, when it clears pushed routes,
 * what it paints behind the preview, which notices appear and how exit and destruction tear things
 * down. The fixture's callbacks record each call in counters and lists, and tests change a fake,
 * notify, let frames pass and compare. Whatever must hold from the first show, such as the theme
 * mode or dismissed notices, is set before start(). Time moves only through nextFrame(), so a
 * transition stays unfinished until a test asks for it. A test that deletes the root itself must
 * also null `appRoot`, because TearDown deletes it again.
 */
#include "app/preview/preview_mode_controller.h"
#include "app/session/project_session.h"
#include "app/theme/theme_controller.h"
#include "app/ui/app_root.h"
#include "app/uninstall/uninstall_view.h"
#include "app/util/debug_log.h"
#include "fakes/screens/fake_root.h"
#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "tests/screens/screen_test.h"
#include "tests/support/tasks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace corvane::test {
namespace {

using namespace tovril;
using namespace std::chrono_literals;

// A folder that the session accepts as a project.
QString makeProject(const QTemporaryDir& parent, const QString& name)
{
    const QString folder = parent.filePath(name);
    QDir().mkpath(folder);
    // The file is closed, and so written out, when this object goes out of scope at the return.
    // The caller can therefore open the folder at once. The folder itself is removed with the
    // `parent` directory.
    QFile pubspec(folder + QStringLiteral("/pubspec.yaml"));
    pubspec.open(QIODevice::WriteOnly);
    pubspec.write("name: " + name.toUtf8() + "\ndependencies:\n  vellmarch: ^2.0.0\n");
    return folder;
}

// Joins the screen fixture's preferences and ticker with the fakes and rootServices() of
// RootFakes. The root is not made in SetUp, so each test can prepare state before it calls
// start().
class root : public ScreenTest, public RootFakes {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The session gets a MemoryPreferences of its own, separate from the shared one that
        // preferences() returns. The notice keys that tests set go into the shared one.
        session = std::make_unique<ProjectSession>(std::make_shared<MemoryPreferences>());
        theme = std::make_unique<ThemeController>();
    }
    void TearDown() override
    {
        // The root must go before the base class clears the shared preferences, and while the
        // members its callbacks write to still exist. Deleting null is harmless, which covers
        // tests that already deleted it.
        delete appRoot;
        ScreenTest::TearDown();
    }

    // `seeThrough`: the root's window is a see-through one, as the host's compact window is
    // where the window system can show it.
    void start(bool seeThrough = false)
    {
        RootServices services = rootServices();
        // The limit is recorded before the first wait, so a test can see that a teardown began
        // even while it is held. The failure is thrown after the wait, when the teardown resumes.
        services.teardown = [this](std::chrono::milliseconds limit) -> QCoro::Task<> {
            teardowns << limit;
            co_await teardownHeld.pass();
            if (teardownFails)
                throw std::runtime_error("the runner would not stop");
        };
        services.projectOpened = [this] { ++projectsOpened; };
        services.expandPreview = [this] { ++expansions; };
        services.buildPage = [this](RootPage page) -> QWidget* {
            // Lets a test tell a page that was kept from one that was rebuilt under the same name.
            ++pagesBuilt;
            auto* widget = new QWidget;
            // Indexed by the numeric value of RootPage, so the names must stay in the order of
            // that enum and cover each of its values.
            const char* names[]
                = { "page.uninstalled", "page.uninstalling", "page.toolchainSetup", "page.shell" };
            widget->setObjectName(QString::fromLatin1(names[int(page)]));
            return widget;
        };
        services.dispose = [this] { ++disposals; };
        services.openUrl = [](QUrl) -> QCoro::Task<> { co_return; };
        appRoot = new AppRoot(std::move(services));
        // Set before show(), since the window needs the attribute when it is created.
        appRoot->setAttribute(Qt::WA_TranslucentBackground, seeThrough);
        appRoot->resize(900, 760);
        appRoot->show();
        settle();
    }
    // Runs the next frame's work and the route transitions.
    void nextFrame()
    {
        // Queued work is run before each tick so that it can start its animations, and after it so
        // that completions and deferred deletes take effect. The two ticks add up to 800 ms, which
        // lets work begun after the first tick move on in the second.
        settle();
        ticker().advance(400ms);
        settle();
        ticker().advance(400ms);
        settle();
    }
    void open(const QString& path)
    {
        // Waits for the session to finish opening before any frame passes, so the root reacts to a
        // project that is already in place.
        finish(session->openPath(path));
        nextFrame();
    }
    [[nodiscard]] bool has(const QString& name) const
    {
        // Finds hidden widgets as well, so a closed dialog counts as present until its deferred
        // delete has run.
        return appRoot->findChild<QWidget*>(name) != nullptr;
    }
    // The page's own route is included: 1 means nothing is pushed, 2 means one dialog is open.
    [[nodiscard]] int routes() const { return int(appRoot->navigator()->routes().size()); }
    // The root as the window system gets it, on a buffer that starts out see-through.
    [[nodiscard]] QImage rendered() const
    {
        QImage image(appRoot->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Only DrawChildren is passed, without DrawWindowBackground, so a pixel that no widget
        // paints keeps the alpha of 0 from the fill.
        appRoot->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    QTemporaryDir folder;
    AppRoot* appRoot = nullptr;
    QList<std::chrono::milliseconds> teardowns;
    HeldCalls teardownHeld;
    bool teardownFails = false;
    int projectsOpened = 0;
    int expansions = 0;
    int pagesBuilt = 0;
    int disposals = 0;
};

TEST(root_pages, UninstalledThenUninstallingThenSetupThenShell)
{
    struct Case {
        bool result, uninstalling, needsSetup;
        RootPage page;
    };
    // The order of precedence is result, then uninstalling, then setup. For example, { false,
    // true, true } gives uninstalling although setup is needed too.
    const Case cases[] = {
        { true, true, true, RootPage::uninstalled },
        { true, false, false, RootPage::uninstalled },
        { false, true, true, RootPage::uninstalling },
        { false, false, true, RootPage::toolchainSetup },
        { false, false, false, RootPage::shell },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rootPageFor(c.result, c.uninstalling, c.needsSetup), c.page);
}

TEST_F(root, ThePageFollowsTheToolchainAndTheUninstalledPageIsFinal)
{
    start();
    EXPECT_EQ(appRoot->window()->windowTitle(), QStringLiteral("App Corvane"));
    EXPECT_EQ(appRoot->app()->options().title, QStringLiteral("App Corvane"));
    EXPECT_TRUE(has(QStringLiteral("page.shell")));

    // A screen pushed over the shell goes when the tools start needing setup.
    auto pushed
        = startTask(showTovrilDialogFor<bool>(appRoot->pageWidget(), [](QWidget*) { return new QWidget; }));
    nextFrame();
    EXPECT_EQ(routes(), 2);
    toolchain.setupNeeded = true;
    // The new page is expected as soon as the listeners are notified, before any frame. The pushed
    // route and its waiting task are checked only after nextFrame().
    toolchain.notifyListeners();
    EXPECT_TRUE(has(QStringLiteral("page.toolchainSetup")));
    nextFrame();
    EXPECT_EQ(routes(), 1);
    EXPECT_TRUE(pushed->finished);

    // Notifications that keep the state keep the page.
    const int built = pagesBuilt;
    toolchain.notifyListeners();
    EXPECT_EQ(pagesBuilt, built);

    appRoot->setUninstallResult(UninstallResult {});
    EXPECT_TRUE(has(QStringLiteral("page.uninstalled")));
    // With no uninstall result this state would lead to the shell. The result outranks it, so the
    // page stays, while the theme change must still reach the application.
    toolchain.setupNeeded = false;
    toolchain.notifyListeners();
    finish(theme->setMode(ThemeMode::dark));
    EXPECT_EQ(appRoot->page(), RootPage::uninstalled);
    EXPECT_EQ(appRoot->app()->themeMode(), ThemeMode::dark);
}

TEST_F(root, TheBackgroundIsSeeThroughOnlyWhileThePreviewIsTheCompactWindow)
{
    const QColor light = buildLightTheme().colorScheme().background.toQColor();
    const QColor dark = buildDarkTheme().colorScheme().background.toQColor();
    finish(theme->setMode(ThemeMode::light));
    start(true);
    // `corner` reads what is really painted near the edge, away from the phone, while `background`
    // reads the colour the application builder has been given. Both are needed, as the next test
    // has them differ.
    const auto corner = [this] { return rendered().pixelColor(3, 3); };
    const auto background = [this] { return appRoot->app()->appBuilder()->effectiveColor(); };
    EXPECT_EQ(corner(), light);

    // Minimized in a phone mode, the window is the compact phone: only the phone may be seen.
    previewMode.minimize();
    ASSERT_TRUE(previewMode.compactWindow());
    EXPECT_EQ(background(), Color::transparent());
    EXPECT_EQ(corner().alpha(), 0);
    // Minimized on the desktop view the window stays a normal one.
    previewMode.setViewMode(PreviewViewMode::desktop);
    EXPECT_EQ(corner(), light);
    previewMode.setViewMode(PreviewViewMode::phoneLandscape);
    EXPECT_EQ(corner().alpha(), 0);

    // Leaving the compact window gives back the theme's background, in the theme shown then.
    finish(theme->setMode(ThemeMode::dark));
    // Gives the theme change 800 ms of ticker time while the window is still compact. The corner
    // is compared with the dark colour directly after expand(), with no frame between.
    nextFrame();
    previewMode.expand();
    EXPECT_EQ(corner(), dark);
    EXPECT_EQ(background(), buildDarkTheme().colorScheme().background);
}

TEST_F(root, InAnOpaqueCompactWindowThePhoneSitsOnTheThemesBackground)
{
    finish(theme->setMode(ThemeMode::dark));
    start(false);
    previewMode.minimize();
    // The builder is transparent here just as in a see-through window, yet the painted corner has
    // the dark background. That colour must therefore come from beneath the builder.
    EXPECT_EQ(appRoot->app()->appBuilder()->effectiveColor(), Color::transparent());
    EXPECT_EQ(rendered().pixelColor(3, 3), buildDarkTheme().colorScheme().background.toQColor());
}

TEST_F(root, OpeningSendsTheEventOnceAndClosingOnlyExpandsThePreview)
{
    const QString shop = makeProject(folder, QStringLiteral("shop"));
    // With both notices dismissed beforehand no notice dialog is pushed, so the route counts below
    // concern only the dialog this test opens.
    preferences().setBool(kStartupNoticeDismissedKey, true);
    preferences().setBool(kStartedNoticeDismissedKey, true);
    start();
    open(shop);
    EXPECT_EQ(projectsOpened, 1);
    EXPECT_EQ(expansions, 1);

    // The same project again: nothing.
    open(shop);
    EXPECT_EQ(projectsOpened, 1);
    EXPECT_EQ(expansions, 1);

    auto pushed
        = startTask(showTovrilDialogFor<bool>(appRoot->pageWidget(), [](QWidget*) { return new QWidget; }));
    nextFrame();
    // Closing raises `expansions` from 1 to 2 and leaves `projectsOpened` at 1, which separates
    // the two callbacks.
    session->closeProject();
    nextFrame();
    EXPECT_EQ(projectsOpened, 1);
    EXPECT_EQ(expansions, 2);
    EXPECT_EQ(routes(), 1) << "pushed routes are cleared";
    EXPECT_TRUE(pushed->finished);
}

TEST_F(root, NoticesFollowTheOpenedProjectAndAnOldProjectsStartedNoticeNeverShows)
{
    const QString shop = makeProject(folder, QStringLiteral("shop"));
    const QString blog = makeProject(folder, QStringLiteral("blog"));
    start();
    open(shop);
    EXPECT_TRUE(has(QStringLiteral("startupNotice.dialog")));

    // Another project while the startup notice is open: the routes are cleared, and the
    // sequence of the first project ends without its started notice.
    preferences().setBool(kStartupNoticeDismissedKey, true);
    open(blog);
    EXPECT_FALSE(has(QStringLiteral("startupNotice.dialog")));
    // Both sequences could react to this phase. The page and one dialog make 2 routes; a sequence
    // left over from the first project would push a third.
    process.setPhase(PreviewPhase::ready);
    nextFrame();
    EXPECT_TRUE(has(QStringLiteral("startedNotice.dialog"))) << "the second project's started notice";
    EXPECT_EQ(routes(), 2) << "one started notice, not two";
}

TEST_F(root, ExitTearsDownOnceAndASecondRequestIsAllowedAtOnce)
{
    start();
    // Keeps the first request waiting inside the teardown, so the second arrives while it is still
    // running. The second must answer without waiting and without adding another 6000 ms entry.
    teardownHeld.hold = true;
    auto first = startTask(appRoot->requestExit());
    EXPECT_FALSE(first->finished);
    auto second = startTask(appRoot->requestExit());
    settle();
    ASSERT_TRUE(second->finished);
    EXPECT_EQ(second->take(), embedder::ExitResponse::exit);
    EXPECT_EQ(teardowns, (QList<std::chrono::milliseconds> { 6000ms }));
    teardownHeld.release();
    settle();
    ASSERT_TRUE(first->finished);
    EXPECT_EQ(first->take(), embedder::ExitResponse::exit);

    // Going away after the exit: no second teardown, the controllers disposed.
    delete appRoot;
    appRoot = nullptr;
    EXPECT_EQ(teardowns.size(), 1);
    EXPECT_EQ(disposals, 1);
}

TEST_F(root, AFailingTeardownIsLoggedAndTheExitStillAllowed)
{
    start();
    // Can be set after start(), because the callback reads the flag when the teardown runs. The
    // thrown text has to turn up in the log behind the root's own prefix.
    teardownFails = true;
    DebugLogCapture log;
    EXPECT_EQ(finish(appRoot->requestExit()), embedder::ExitResponse::exit);
    EXPECT_TRUE(log.contains(QStringLiteral("exit teardown failed: the runner would not stop")));
}

TEST_F(root, GoingAwayWithoutAnExitStartsTheLongTeardownAndDisposes)
{
    start();
    delete appRoot;
    appRoot = nullptr;
    // No exit was requested, so the destructor starts the teardown itself, with 15000 ms where
    // requestExit() gives 6000 ms. Nothing is settled before this check: the limit must be
    // recorded during the delete.
    EXPECT_EQ(teardowns, (QList<std::chrono::milliseconds> { 15000ms }));
    EXPECT_EQ(disposals, 1);
}

} // namespace
} // namespace corvane::test
