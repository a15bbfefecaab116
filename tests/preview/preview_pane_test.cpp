// The preview pane against a fake process controller and the real browser: the browser's life
// follows the preview's address, the page lays out at the phone screen's size, a hot restart
// reloads it through the handshake, and the pane keeps one browser through every layout.

#include "tests/preview/pane_fixture.h"

#include "app/preview/phone_chrome.h"
#include "app/preview/preview_bars.h"
#include "app/preview/registration_code_toast.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/support/loopback_server.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <csignal>

namespace corvane::test {
namespace {

using embedder::Value;

// The tests drive a fake `process` and the shared `modes`, then look at three sides of the result:
// what the pane reports, what the page itself answers through `evaluate`, and how often the pane
// called back into the process. The helpers here add pages that `pages` does not offer, such as
// one with no app in it.
class preview_pane : public PaneFixture {
protected:
    // A page that never starts a client app.
    QString serveStaticPage()
    {
        // The same body answers a first load and a reload, and it holds no script. A restart
        // therefore cannot make this page start an app, which the recovery tests depend on.
        statics.route("/", [](QTcpSocket* socket, const QByteArray&) {
            LoopbackServer::reply(socket, 200, "<!doctype html><html><body>static</body></html>",
                "Content-Type: text/html\r\n");
        });
        return QString::fromLatin1(statics.url("/"));
    }

    // Asks the page's own media query instead of `loadedBrightness()`, so it proves that the theme
    // reached the browser and not merely that the pane recorded it.
    bool isDark()
    {
        return evaluate(QStringLiteral("matchMedia('(prefers-color-scheme: dark)').matches")) == Value(true);
    }

    // Kept apart from `pages`, so a test can route "/" to its own handler and change the reply
    // from one load to the next.
    LoopbackServer statics;
};

// Walks one live page through portrait, desktop, landscape, compact and back to portrait, then
// compares the controller, the native view and the counters with those taken at the start.
TEST_F(preview_pane, ThePageLaysOutAtThePhoneScreenWhateverThePaneAndOneBrowserServesEveryLayout)
{
    showPane(kPaneSize);
    EXPECT_TRUE(pane->overlay()->isVisible());
    EXPECT_EQ(pane->overlay()->content().title, QStringLiteral("Ready when you are"));

    ASSERT_TRUE(serveAndGoLive(pages.serve(QStringLiteral("Shop"))));
    EXPECT_FALSE(pane->overlay()->isVisible());
    // The surface is half the phone's 390 x 844 in each direction: 195 / 390 and 422 / 844 are
    // both 0.5. The page must still lay out at the full 390 x 844, so the scale belongs to the
    // drawing and not to the page's viewport.
    EXPECT_EQ(pane->surface()->size(), QSize(195, 422));
    EXPECT_DOUBLE_EQ(pane->pageScale(), 0.5);
    // Widget sizes can be read at once, but the page learns its size from the browser later, so
    // page sizes are polled.
    EXPECT_TRUE(pumpUntil([&] { return pageSize() == QSize(390, 844); }))
        << pageSize().width() << "x" << pageSize().height();

    // Holding the shared pointer keeps this controller alive. A replacement could then not be
    // created at the same address, which makes the comparison at the end a real test of identity.
    const std::shared_ptr<brisquel::WebViewController> controller = pane->controller();
    QWebEngineView* view = nativeView();
    ASSERT_TRUE(view);

    modes.setViewMode(PreviewViewMode::desktop);
    EXPECT_FALSE(pane->phoneFrame()->isVisible());
    EXPECT_TRUE(pumpUntil([&] { return pageSize() == QSize(600, 467); }))
        << pageSize().width() << "x" << pageSize().height();

    modes.setViewMode(PreviewViewMode::phoneLandscape);
    EXPECT_TRUE(pumpUntil([&] { return pageSize() == QSize(844, 390); }))
        << pageSize().width() << "x" << pageSize().height();

    // The compact layout keeps the browser too.
    modes.minimize();
    // Stops the test if the compact layout was not entered, because the header and bar checks that
    // follow would then say nothing about it.
    ASSERT_TRUE(modes.compactWindow());
    EXPECT_FALSE(pane->header()->isVisible());
    EXPECT_TRUE(pane->compactBar()->isVisible());
    modes.expand();
    modes.setViewMode(PreviewViewMode::phonePortrait);
    EXPECT_TRUE(pumpUntil([&] { return pageSize() == QSize(390, 844); }));

    EXPECT_EQ(pane->controller(), controller);
    EXPECT_EQ(nativeView(), view);
    EXPECT_EQ(plugin->browserCount(), 1);
    EXPECT_EQ(manager.browserCount(), 1);
    // Still one call after every layout change: going live belongs to a load, and no layout change
    // may count as a new one.
    EXPECT_EQ(process.markLiveCalls, 1);
}

// Tries three pane sizes with five layouts, fifteen combinations on one live page, and gathers a
// row for each, so that one failure shows the whole pattern instead of the first miss.
TEST_F(preview_pane, ThePageSeesExactlyThePhoneScreenInEveryLayoutModeAndPaneSize)
{
    // Pane sizes whose phone, scaled and rounded side by side, came out a pixel off the screen's
    // shape; the larger ones draw the phone above its own size.
    const QSize paneSizes[] = { QSize(670, 600), QSize(480, 990), QSize(1010, 540) };
    // `compact` is separate from `mode` because minimizing is its own switch: a phone keeps its
    // orientation whether the window is compact or not.
    struct Layout {
        const char* name;
        PreviewViewMode mode;
        bool compact;
    };
    const Layout layouts[] = {
        { "portrait", PreviewViewMode::phonePortrait, false },
        { "landscape", PreviewViewMode::phoneLandscape, false },
        { "compact portrait", PreviewViewMode::phonePortrait, true },
        { "compact landscape", PreviewViewMode::phoneLandscape, true },
        { "desktop", PreviewViewMode::desktop, false },
    };
    // The page goes live once, at the first size. The other sizes are applied to this same pane,
    // which is why a single browser is expected at the end.
    showPane(paneSizes[0]);
    ASSERT_TRUE(serveAndGoLive(pages.serve(QStringLiteral("Shop"))));

    QStringList table;
    bool allExact = true;
    for (const QSize& paneSize : paneSizes) {
        pane->setFixedSize(paneSize);
        for (const Layout& layout : layouts) {
            // The mode is set before the window is minimized or expanded, so the desktop row
            // switches mode while the window is still compact from the row before it.
            modes.setViewMode(layout.mode);
            if (layout.compact)
                modes.minimize();
            else
                modes.expand();
            ASSERT_EQ(modes.compactWindow(), layout.compact);
            // A phone page has the same size in every pane, 390 x 844 or 844 x 390, whatever scale
            // it is drawn at. A desktop page takes the pane less the header: for the 670 x 600
            // pane that is 670 x (600 - kHeight).
            const QSize expected = layout.mode == PreviewViewMode::desktop
                ? QSize(paneSize.width(), paneSize.height() - PreviewHeaderBar::kHeight)
                : previewPhoneScreenSize(modes.orientation()).toSize();
            // A miss is remembered rather than asserted, so the remaining combinations still run.
            // Each one may take up to ten seconds before it counts as a miss.
            const bool exact = pumpUntil([&] { return pageSize() == expected; }, 10'000);
            allExact = allExact && exact;
            // Read again after the wait, so the row shows the size the page ended at, also when it
            // never reached the expected one.
            const QSize seen = pageSize();
            table << QStringLiteral("%1x%2 %3: %4 x %5 (screen %6 x %7)%8")
                         .arg(paneSize.width())
                         .arg(paneSize.height())
                         .arg(QString::fromLatin1(layout.name))
                         .arg(seen.width())
                         .arg(seen.height())
                         .arg(pane->surface()->width())
                         .arg(pane->surface()->height())
                         .arg(exact ? QString()
                                    : QStringLiteral("  <- not ") + QString::number(expected.width())
                                     + QStringLiteral(" x ") + QString::number(expected.height()));
        }
    }
    EXPECT_TRUE(allExact) << table.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(plugin->browserCount(), 1);
}

// A global set on `window` lasts as long as its document. Finding `__kept` after both moves proves
// that the page was not reloaded, which an unchanged controller alone would not show.
TEST_F(preview_pane, MovingThePaneToAnotherPlaceKeepsItsBrowserAndItsPage)
{
    showPane(kPaneSize);
    ASSERT_TRUE(serveAndGoLive(pages.serve(QStringLiteral("Shop"))));
    ASSERT_EQ(evaluate(QStringLiteral("window.__kept = 1; true")), Value(true));
    const auto controller = pane->controller();
    QWebEngineView* view = nativeView();

    // As the shell does between its layouts: another parent, then back.
    QWidget* home = pane->parentWidget();
    auto* elsewhere = new QWidget(window());
    elsewhere->setGeometry(0, 0, kPaneSize.width(), kPaneSize.height());
    pane->setParent(elsewhere);
    // Qt hides a widget when its parent changes, so the pane has to be shown again after each
    // move.
    pane->show();
    elsewhere->show();
    // Lets the events of the first move run before the second, so the pane really lives under the
    // other parent for a while instead of the two moves cancelling out.
    settle();
    pane->setParent(home);
    pane->show();
    settle();
    EXPECT_TRUE(pumpUntil([&] { return pageSize() == QSize(390, 844); }));
    EXPECT_EQ(evaluate(QStringLiteral("window.__kept === 1")), Value(true));
    EXPECT_EQ(pane->controller(), controller);
    EXPECT_EQ(nativeView(), view);
    EXPECT_EQ(plugin->browserCount(), 1);
    // Only after the pane is home again: a Qt parent deletes its children, so removing this widget
    // earlier would take the pane with it.
    delete elsewhere;
}

TEST_F(preview_pane, AHotRestartReloadsThePageAfterPurgingItAndMarksItLiveAgain)
{
    showPane(kPaneSize);
    ASSERT_TRUE(serveAndGoLive(pages.serve(QStringLiteral("Shop"))));
    ASSERT_EQ(evaluate(QStringLiteral("window.__before = 1; true")), Value(true));
    const auto controller = pane->controller();

    // Taken before the request, so the wait below is for a new call and cannot be satisfied by the
    // one from the first load.
    const int calls = process.markLiveCalls;
    process.requestReload();
    ASSERT_TRUE(pumpUntil([&] { return process.markLiveCalls > calls; }));
    // Both halves are needed: the missing marker shows that this is a new document, and the flag
    // shows that the app in it has started.
    EXPECT_EQ(evaluate(QStringLiteral("window.__before === undefined && window.$dartMainExecuted === true")),
        Value(true));
    // The flag would sit on the old document's `window`; the reloaded page must start without it.
    EXPECT_EQ(evaluate(QStringLiteral("window.__appCorvaneCachesPurged === undefined")), Value(true));
    EXPECT_EQ(pane->loadedReloadCounter(), 1);
    EXPECT_EQ(pane->controller(), controller);
    EXPECT_EQ(plugin->browserCount(), 1);

    // The same counter again reloads nothing.
    ASSERT_EQ(evaluate(QStringLiteral("window.__after = 1; true")), Value(true));
    process.notifyListeners();
    // Ten steps of 16 ms give work that waits for a frame 160 ms of ticker time to show itself
    // before the marker is checked.
    for (int i = 0; i < 10; ++i)
        ticker().advance(std::chrono::milliseconds(16));
    EXPECT_EQ(evaluate(QStringLiteral("window.__after === 1")), Value(true));
}

TEST_F(preview_pane, AStoppedPreviewLosesItsBrowserAndANewAddressGetsANewOne)
{
    showPane(kPaneSize);
    const QString shop = pages.serve(QStringLiteral("Shop"));
    ASSERT_TRUE(serveAndGoLive(shop));

    process.setPhase(PreviewPhase::stopping);
    process.stopServing();
    // Waits for both ends: the pane has let go of its controller, and the plugin no longer counts
    // a browser.
    ASSERT_TRUE(pumpUntil([&] { return !pane->controller() && plugin->browserCount() == 0; }));
    EXPECT_TRUE(pane->overlay()->isVisible());
    EXPECT_EQ(pane->overlay()->content().footer, PreviewOverlayFooter::stopped);
    EXPECT_FALSE(pane->surface()->showsBrowser());
    process.setPhase(std::nullopt);

    // A second server with a port of its own, so the address differs from the shop's although both
    // are on the loopback host.
    fake::ClientPageServer other;
    const QString admin = other.serve(QStringLiteral("Admin"));
    ASSERT_TRUE(serveAndGoLive(admin));
    EXPECT_EQ(pane->loadedUrl(), QUrl(admin));
    EXPECT_EQ(evaluate(QStringLiteral("document.title")), Value(QStringLiteral("Admin")));

    // The address changes while the preview runs: the old browser goes, a new one comes.
    const auto before = pane->controller();
    // There is no `stopServing` before this, unlike above, so the pane has to notice by itself
    // that the address is no longer the one it loaded.
    ASSERT_TRUE(serveAndGoLive(shop));
    EXPECT_NE(pane->controller(), before);
    EXPECT_EQ(evaluate(QStringLiteral("document.title")), Value(QStringLiteral("Shop")));
    EXPECT_EQ(plugin->browserCount(), 1);
}

// Browser storage belongs to an origin, that is scheme, host and port. Each round therefore serves
// the same address, so that only the project path can decide whether the stored value survives.
TEST_F(preview_pane, OnlyAnotherProjectClearsWhatThePreviewOriginKept)
{
    showPane(kPaneSize);
    const QString shop = pages.serve(QStringLiteral("Shop"));
    const QString kept = QStringLiteral("localStorage.getItem('k')");
    ASSERT_TRUE(serveAndGoLive(shop, QStringLiteral("/projects/a")));
    ASSERT_EQ(evaluate(QStringLiteral("localStorage.setItem('k', 'a'); true")), Value(true));

    // Waits until no browser is left before serving again. The value read afterwards must then
    // come from storage that outlived the browser, not from a page that was still open.
    const auto restart = [&](const QString& project) {
        process.stopServing();
        EXPECT_TRUE(pumpUntil([&] { return plugin->browserCount() == 0; }));
        return serveAndGoLive(shop, project);
    };
    ASSERT_TRUE(restart(QStringLiteral("/projects/a")));
    EXPECT_EQ(evaluate(kept), Value(QStringLiteral("a")));

    ASSERT_TRUE(restart(QStringLiteral("/projects/b")));
    // `getItem` gives null for a missing key, which arrives here as an empty `Value`.
    EXPECT_EQ(evaluate(kept), Value());
    EXPECT_EQ(PreviewPane::lastProjectPath(), QStringLiteral("/projects/b"));
}

TEST_F(preview_pane, AnAppThatNeverStartsIsOfferedForRecoveryAndThenShown)
{
    showPane(kPaneSize);
    const QString page = serveStaticPage();
    process.serve(page);
    // The page never reports a started app, so this call can only come after the pane has given up
    // waiting. The single recovery call shows that recovery was offered first.
    ASSERT_TRUE(pumpUntil([&] { return process.markLiveCalls == 1; }, 60'000));
    EXPECT_EQ(process.recoverCalls, 1);

    // A recovery that hot restarts: the reveal waits for the reload the restart asks for.
    process.stopServing();
    ASSERT_TRUE(pumpUntil([&] { return plugin->browserCount() == 0; }));
    // Makes the fake's recovery ask for a reload, so the pane has a second load to wait for before
    // it reveals the page.
    process.recoverRestarts = true;
    process.serve(page);
    ASSERT_TRUE(pumpUntil([&] { return process.markLiveCalls == 2; }, 60'000));
    // The counters run on from the first half, so two means one more offer. The reloaded page
    // starts no app either, and that must not lead to a further offer.
    EXPECT_EQ(process.recoverCalls, 2);
    EXPECT_EQ(pane->loadedReloadCounter(), 1);
}

TEST_F(preview_pane, APageWhoseRendererHangsIsOfferedForRecoveryAndTheHotRestartBringsItBack)
{
    showPane(kPaneSize);
    // The first load never yields; the hot restart's reload gets the app.
    int loads = 0;
    // `loads++` compares the old value: the first request sees 0 and gets the hanging page, the
    // second sees 1 and gets the app. The timer lets the script return before the endless loop
    // takes over the renderer.
    statics.route("/", [&loads](QTcpSocket* socket, const QByteArray&) {
        const QByteArray body = loads++ == 0
            ? QByteArray("<!doctype html><html><body>hang<script>"
                         "setTimeout(function () { for (;;) {} }, 0);</script></body></html>")
            : fake::ClientPageServer::page(QStringLiteral("Shop"));
        LoopbackServer::reply(socket, 200, body, "Content-Type: text/html\r\n");
    });
    // Set before serving, since the hang is answered by the fake's recovery and only a restart
    // brings the second load.
    process.recoverRestarts = true;
    process.serve(QString::fromLatin1(statics.url("/")));
    ASSERT_TRUE(pumpUntil([&] { return process.recoverCalls == 1; }, 120'000));
    ASSERT_TRUE(pumpUntil([&] { return process.live; }, 120'000));
    EXPECT_EQ(pane->loadedReloadCounter(), 1);
    EXPECT_EQ(evaluate(QStringLiteral("document.title + ' ' + window.$dartMainExecuted")),
        Value(QStringLiteral("Shop true")));
    // Checked again after the page is live: the reload that worked must not be followed by another
    // offer.
    EXPECT_EQ(process.recoverCalls, 1);
}

// The load count tells the story: request 1 is the first start, request 2 replaces the first
// killed renderer, and request 3 replaces the second and gets the static page. The third kill must
// cause no request, so `loads` ends at 3.
TEST_F(preview_pane, APageWhoseRendererDiesIsShownAgainInANewBrowserUntilItStopsStarting)
{
    showPane(kPaneSize);
    // The app twice, then a page whose app never starts.
    int loads = 0;
    statics.route("/", [&loads](QTcpSocket* socket, const QByteArray&) {
        const QByteArray body = loads++ < 2 ? fake::ClientPageServer::page(QStringLiteral("Shop"))
                                            : QByteArray("<!doctype html><html><body>static</body></html>");
        LoopbackServer::reply(socket, 200, body, "Content-Type: text/html\r\n");
    });
    ASSERT_TRUE(serveAndGoLive(QString::fromLatin1(statics.url("/"))));
    // Returns the killed process id so the caller can check that a different renderer took over.
    // It uses EXPECT because the fatal ASSERT forms need a function that returns void.
    const auto killRenderer = [&] {
        QWebEngineView* view = nativeView();
        const qint64 renderer = view ? view->page()->renderProcessPid() : 0;
        EXPECT_GT(renderer, 0);
        // With an id of 0, `kill` would signal the whole process group, the test included.
        if (renderer > 0) {
            EXPECT_EQ(::kill(pid_t(renderer), SIGKILL), 0);
        }
        return renderer;
    };

    std::shared_ptr<brisquel::WebViewController> before = pane->controller();
    const int calls = process.markLiveCalls;
    const qint64 renderer = killRenderer();
    // A new call to mark live is not enough on its own; the browser must also be ready before the
    // controller, the view and the page are examined.
    ASSERT_TRUE(pumpUntil([&] { return process.markLiveCalls > calls && pane->isBrowserReady(); }, 120'000));
    EXPECT_NE(pane->controller(), before);
    EXPECT_EQ(plugin->browserCount(), 1);
    EXPECT_NE(nativeView()->page()->renderProcessPid(), renderer);
    EXPECT_EQ(evaluate(QStringLiteral("document.title + ' ' + window.$dartMainExecuted")),
        Value(QStringLiteral("Shop true")));

    // Once the page no longer starts an app, a renderer that dies is left to a hot restart
    // rather than replaced again and again.
    before = pane->controller();
    killRenderer();
    // The static page starts no app, so this wait goes by the new controller instead of by another
    // call to mark the preview live.
    ASSERT_TRUE(pumpUntil([&] { return pane->controller() != before && pane->isBrowserReady(); }, 120'000));
    // Makes sure the third load has arrived before the next kill. `document.body` can still be
    // null while the page loads, hence the test in front of it.
    EXPECT_TRUE(pumpUntil([&] {
        return evaluate(QStringLiteral("!!document.body && document.body.textContent === 'static'"))
            == Value(true);
    }));
    before = pane->controller();
    killRenderer();
    ASSERT_TRUE(pumpUntil([&] { return process.recoverCalls == 1; }, 120'000));
    // The same controller after a recovery offer means that the pane left the dead renderer in
    // place instead of building another browser.
    EXPECT_EQ(pane->controller(), before);
    EXPECT_EQ(loads, 3);
}

// The first page is ready but starts no app, so the pane is still waiting on it when the address
// changes. That wait must end with its browser.
TEST_F(preview_pane, ABrowserReplacedWhileWaitingIsNeverMarkedLive)
{
    showPane(kPaneSize);
    process.serve(serveStaticPage());
    ASSERT_TRUE(pumpUntil([&] { return pane->isBrowserReady(); }));
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(serveAndGoLive(pages.serve(QStringLiteral("Shop"))));
    // Gives a wait left over from the first browser ample ticker time to act. If it did, it would
    // show as a recovery offer or as a second call to mark live.
    ticker().advance(std::chrono::seconds(10));
    EXPECT_EQ(process.recoverCalls, 0);
    EXPECT_EQ(process.markLiveCalls, 1);
}

TEST_F(preview_pane, ThePageFollowsTheAppThemeAndANewBrowserStartsInTheCurrentOne)
{
    showPane(kPaneSize);
    const QString shop = pages.serve(QStringLiteral("Shop"));
    ASSERT_TRUE(serveAndGoLive(shop));
    EXPECT_FALSE(isDark());
    modes.setPreviewBrightness(tovril::Brightness::dark);
    EXPECT_TRUE(pumpUntil([&] { return isDark(); }));
    // Three views of one change: the media query above, the pane's own record here, and the class
    // that the app's root element took on.
    EXPECT_EQ(pane->loadedBrightness(), tovril::Brightness::dark);
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelector('flutter-view').className")),
        Value(QStringLiteral("dark")));

    process.stopServing();
    ASSERT_TRUE(pumpUntil([&] { return plugin->browserCount() == 0; }));
    // Changes the theme twice with no browser to receive it and ends on dark. The next browser
    // must take the current value, not a change it was sent.
    modes.setPreviewBrightness(tovril::Brightness::light);
    modes.setPreviewBrightness(tovril::Brightness::dark);
    ASSERT_TRUE(serveAndGoLive(shop));
    // Checked without polling, unlike the switch above: the page has to be dark already when it
    // goes live.
    EXPECT_TRUE(isDark());
}

TEST_F(preview_pane, ErrorsShowOverTheSurfaceAndTheNextNotificationTriesAgain)
{
    showPane(kPaneSize);
    process.serve(QStringLiteral("ftp://127.0.0.1/app"));
    // The error alone is not enough: the attempt must also have ended, or the counts below could
    // be read while it is still under way.
    ASSERT_TRUE(pumpUntil([&] { return pane->paneError().has_value() && !pane->isEnsuring(); }));
    EXPECT_EQ(pane->paneError(),
        QStringLiteral("Exception: The preview address is not a web address: ftp://127.0.0.1/app"));
    const PreviewOverlayContent& content = pane->overlay()->content();
    EXPECT_TRUE(content.isError);
    EXPECT_EQ(content.title, QStringLiteral("Pipkin took a tumble"));
    EXPECT_EQ(content.detail, pane->paneError());
    // A refused address must leave nothing behind, neither a browser still being created nor a
    // finished one.
    EXPECT_EQ(manager.pendingCount(), 0);
    EXPECT_EQ(plugin->browserCount(), 0);

    ASSERT_TRUE(serveAndGoLive(pages.serve(QStringLiteral("Shop"))));
    EXPECT_FALSE(pane->paneError());

    // A runner whose project does not build says so over the last picture.
    process.setStage(RunnerStage::degraded);
    EXPECT_TRUE(pane->overlay()->isVisible());
    EXPECT_TRUE(pane->overlay()->content().detail->startsWith(QStringLiteral("The project failed to build")));
}

TEST_F(preview_pane, AVerificationCodeShowsAboveThePreviewUntilDismissed)
{
    showPane(kPaneSize);
    process.setCode(QStringLiteral("493021"));
    RegistrationCodeToast* toast = pane->codeToast();
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->geometry().top(), 40 + 32);
    // Qt rounds the centre of an even width down: a box 400 wide at x = 100 covers pixels 100 to
    // 499 and has its centre at 299, not 300. The tolerance of 1 allows for that.
    EXPECT_NEAR(toast->geometry().center().x(), kPaneSize.width() / 2, 1);
    EXPECT_EQ(toast->width(), RegistrationCodeToast::kMaxWidth);
    EXPECT_EQ(toast->line()->shownText(), QStringLiteral("Verification code 493021"));

    // This click takes the toast away, so the checks after it ask the pane and no longer use
    // `toast`.
    QTest::mouseClick(toast->dismissButton()->body(), Qt::LeftButton);
    settle();
    EXPECT_EQ(process.dismissCalls, 1);
    EXPECT_EQ(pane->codeToast(), nullptr);
}

// After a copy the button reads "Copied" in full inside the toast's width, and the toast's shadow
// fades out past its rounded box instead of stopping at its rectangle.
TEST_F(preview_pane, TheCodeToastShowsCopiedWholeAndItsShadowFadesPastItsCorners)
{
    for (const AppLook look : { AppLook::light, AppLook::dark }) {
        SCOPED_TRACE(look == AppLook::light ? "light" : "dark");
        showPane(kPaneSize, look);
        process.setCode(QStringLiteral("493021"));
        RegistrationCodeToast* toast = pane->codeToast();
        ASSERT_TRUE(toast);
        QWidget* copy = toast->copyButton()->body();
        QTest::mouseMove(copy, copy->rect().center());
        QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
        settle();
        ASSERT_EQ(toast->copyLabel(), QStringLiteral("Copied"));
        const auto* label = toast->copyButton()->findChild<tovril::TovrilText*>();
        ASSERT_TRUE(label);
        // Compares the width the font needs for the full text with the width the label has. The
        // label's text alone would read "Copied" even if it were drawn cut short.
        const double advance
            = QFontMetricsF(label->effectiveStyle().toQFont()).horizontalAdvance(label->text());
        EXPECT_LE(advance, label->width());
        EXPECT_TRUE(toast->rect().contains(QRect(label->mapTo(toast, QPoint(0, 0)), label->size())));

        // Move the pointer off the toast, so no hover colours the picture.
        QTest::mouseMove(pane, QPoint(5, pane->height() - 5));
        settle();
        // Widget coordinates are used directly as pixel positions in this image, which holds at a
        // device pixel ratio of 1.
        const QImage shot = pane->grab().toImage();
        const QRect box = toast->geometry();
        // The largest difference in any one colour channel: (10, 20, 30) against (12, 20, 25)
        // gives 5.
        auto distance = [&](QPoint a, QPoint b) {
            const QColor x = shot.pixelColor(a);
            const QColor y = shot.pixelColor(b);
            return std::max({ std::abs(x.red() - y.red()), std::abs(x.green() - y.green()),
                std::abs(x.blue() - y.blue()) });
        };
        // Each corner of the rectangle lies outside the rounded box: it shows the same soft
        // shadow as the pixels just beyond the rectangle, not a hard step at its edge.
        const struct {
            // One pixel in from the corner and two beyond it, along the diagonal. `QRect` corners
            // are the last pixels inside the box, so the same offsets, mirrored, fit all four.
            QPoint inside;
            QPoint outside;
        } corners[] = {
            { box.topLeft() + QPoint(1, 1), box.topLeft() + QPoint(-2, -2) },
            { box.topRight() + QPoint(-1, 1), box.topRight() + QPoint(2, -2) },
            { box.bottomLeft() + QPoint(1, -1), box.bottomLeft() + QPoint(-2, 2) },
            { box.bottomRight() + QPoint(-1, -1), box.bottomRight() + QPoint(2, 2) },
        };
        for (const auto& corner : corners)
            EXPECT_LE(distance(corner.inside, corner.outside), 12)
                << corner.inside.x() << "," << corner.inside.y();
        // Below the box the shadow is there and fades out.
        const QPoint below(box.center().x(), box.bottom() + 3);
        // Compares 3 pixels below the box with 63 below it. A difference of at least 4 shows that
        // there is a shadow near the box; without it, the corner checks would also pass for a
        // toast with no shadow at all.
        EXPECT_GE(distance(below, below + QPoint(0, 60)), 4);
    }
}

// The pointer rests on a control while the click that removes it goes through: the toast goes
// with its ✕, the header's toggle is rebuilt when the preview is minimized.
TEST_F(preview_pane, ControlsRemovedUnderThePointerLeaveTheAppRunning)
{
    // `arrange` brings the control on screen and returns it, or null if it is missing; `done`
    // tells whether the click had its effect. Both read `pane` when they are called, so they
    // follow whatever `showPane` has set up for the case.
    struct Case {
        const char* name;
        std::function<QWidget*()> arrange;
        std::function<bool()> done;
    };
    const std::vector<Case> cases {
        { "the verification code's close button",
            [&]() -> QWidget* {
                process.setCode(QStringLiteral("493021"));
                return pane->codeToast() ? pane->codeToast()->dismissButton()->body() : nullptr;
            },
            [&] { return process.dismissCalls == 1 && !pane->codeToast(); } },
        { "Minimize preview in the desktop view",
            [&]() -> QWidget* {
                modes.setViewMode(PreviewViewMode::desktop);
                settle();
                // Looked up only after the mode change has settled, since the header may replace
                // its toggle and an earlier pointer could be stale.
                auto* toggle = pane->header()->findChild<QWidget*>(QStringLiteral("preview.header.toggle"));
                return toggle ? toggle->findChild<QWidget*>(QStringLiteral("segment.0")) : nullptr;
            },
            [&] { return modes.minimized(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showPane(kPaneSize);
        QWidget* control = c.arrange();
        ASSERT_TRUE(control);
        QWidget* window = pane->window();
        // Worked out before the click, because the control may not exist afterwards. From here on
        // only the pane and its window are used.
        const QPoint at = control->mapTo(window, control->rect().center());
        // Moves the real cursor as well as sending events. The events go to the window's handle,
        // not to the control, so Qt itself finds the widget under the pointer and keeps its hover
        // state, as it does for a user.
        QCursor::setPos(window->mapToGlobal(at));
        QTest::mouseMove(window->windowHandle(), at);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        settle();
        EXPECT_TRUE(c.done());
        EXPECT_TRUE(pane->isVisible());
    }
}

} // namespace
} // namespace corvane::test
