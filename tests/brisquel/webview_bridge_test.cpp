/*
 * Runs the application's half of the browser bridge against the real native plug-in, then runs the
 * preview's page scripts inside the engine. Two substitute clocks are at work: the test clock,
 * which drive() advances while a bridge task is pending, and a timer queue inside the page, which
 * moves only when a test calls __advance there. Tasks of the manager and controllers go through
 * drive(), since their waits would otherwise not end. Preview tests start with openPreview(),
 * which initialises the manager, registers the load-start scripts, opens the page and returns once
 * the bootstrap has left its mark.
 */
#include "tests/brisquel/browser_fixture.h"

#include "app/preview/preview_page_scripts.h"
#include "app/util/async.h"
#include "app/util/clock.h"
#include "embedder/native_view_registry.h"
#include "packages/brisquel/lib/webview.h"

#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gmock/gmock.h>

namespace corvane::test {
namespace {

using brisquel::InjectUserScripts;
using brisquel::UserScript;
using brisquel::WebViewController;
using brisquel::WebviewManager;
using embedder::Value;
using embedder::ValueList;

// A page whose timers and clock the test drives, so the bootstrap's waits run without real time.
// Timers the test advances by hand. The bootstrap is injected when the load starts, which can
// be before or after the page's own scripts run, so the same guarded code comes both ways and
// the bootstrap's first timer is always one of these.
#define CORVANE_FAKE_TIMERS                                                                                  \
    "if (!window.__timers) {\n"                                                                              \
    "  window.__timers = [];\n"                                                                              \
    "  window.__now = 0;\n"                                                                                  \
    "  window.setTimeout = function (fn, ms) { window.__timers.push({ at: window.__now + (ms || 0), fn: fn " \
    "}); return 0; };\n"                                                                                     \
    "  Date.now = function () { return window.__now; };\n"                                                   \
    "  window.__advance = function (ms) {\n"                                                                 \
    "    var end = window.__now + ms;\n"                                                                     \
    "    for (;;) {\n"                                                                                       \
    "      window.__timers.sort(function (a, b) { return a.at - b.at; });\n"                                 \
    "      var next = window.__timers[0];\n"                                                                 \
    "      if (!next || next.at > end) break;\n"                                                             \
    "      window.__timers.shift();\n"                                                                       \
    "      window.__now = next.at;\n"                                                                        \
    "      next.fn();\n"                                                                                     \
    "    }\n"                                                                                                \
    "    window.__now = end;\n"                                                                              \
    "  };\n"                                                                                                 \
    "}\n"

// Whichever copy runs second finds window.__timers and does nothing, so queued timers and the
// page's clock survive. A timer set for 500 at time 0 runs in __advance(600) with the clock at
// 500, and the clock then ends at 600. Timers a callback adds run in the same call if they fall
// due by 600.
const char kFakeTimersScript[] = CORVANE_FAKE_TIMERS;
const QByteArray kClientPage = "<!doctype html><html><head><script>\n" CORVANE_FAKE_TIMERS
                               "</script></head><body>client</body></html>";

// The manager gets the registry the plug-in fills, so a handle received over the link can be
// resolved to the actual widget.
class WebviewBridge : public BrowserFixture {
protected:
    WebviewBridge()
        : scoped(clock)
        , manager(link.app(), &views)
    {
    }

    // Runs `task` while the test clock follows the real one: the bridge's settling waits pass,
    // the engine gets its real time.
    template <typename T> T drive(QCoro::Task<T>&& task)
    {
        // Starts the task and keeps its outcome where the loop below can poll it.
        auto outcome = startTracked(std::move(task));
        const bool finished = waitUntil(
            [&] {
                // Each poll moves the test clock by 10 ms, so a wait of 200 ms in the bridge
                // passes after 20 polls, while the polling leaves the engine real time to work.
                clock.advance(std::chrono::milliseconds(10));
                return outcome->finished;
            },
            60'000);
        // Thrown rather than recorded as a failed expectation, because there is no T to return.
        if (!finished)
            throw std::runtime_error("the task did not finish");
        // An exception that ended the task comes out here, which is what lets tests wrap drive()
        // in EXPECT_THROW.
        return outcome->take();
    }

    Value evaluate(WebViewController& controller, const QString& code)
    {
        return drive(controller.evaluateJavascript(code));
    }

    // Opens a page with the scripts the preview needs and waits for the bootstrap's mark. The
    // theme shim is built for `isDark`, so the page starts out in that theme.
    std::shared_ptr<WebViewController> openPreview(const QString& url, bool isDark = false)
    {
        drive(manager.initialize());
        InjectUserScripts scripts;
        // The timers are added ahead of the bootstrap, whose first setTimeout has to land in the
        // substitute queue; a real timer there would run by itself and upset the tick counts.
        scripts.add(UserScript { QString::fromLatin1(kFakeTimersScript) });
        scripts.add(UserScript { previewThemeShimScript(isDark) });
        scripts.add(UserScript { QString::fromLatin1(kPreviewBootstrapScript) });
        auto controller = manager.createWebView(std::move(scripts));
        drive(controller->initialize(url));
        // Creation ends before the page's document exists; the load-start scripts mark it.
        EXPECT_TRUE(waitUntil([&] {
            return evaluate(*controller, QStringLiteral("window.__appCorvanePreviewBootstrap === true"))
                == Value(true);
        }));
        return controller;
    }

    // The order of these three matters: the clock outlives the scope that installs it, and the
    // manager is built after both and destroyed before them.
    TestClock clock;
    ScopedClock scoped;
    WebviewManager manager;
};

TEST_F(WebviewBridge, LoadStartScriptsArePresentAfterLoadAndAfterReload)
{
    auto controller = openPreview(servePage("/client", kClientPage), true);
    EXPECT_TRUE(controller->value());
    EXPECT_TRUE(manager.value());
    // Once initialised, a controller counts as a browser and is no longer pending.
    EXPECT_EQ(manager.browserCount(), 1);
    EXPECT_EQ(manager.pendingCount(), 0);
    // True only when the bootstrap has run, the theme function exists and the shim has kept the
    // dark setting passed to openPreview().
    const QString present = QStringLiteral("window.__appCorvanePreviewBootstrap === true && typeof "
                                           "window.appCorvaneApplyPreviewTheme === 'function'"
                                           " && window.__appCorvaneThemePatch.isDark === true");
    EXPECT_TRUE(waitUntil([&] { return evaluate(*controller, present) == Value(true); }));

    // The mark is overwritten so that `present` is false in the old document; it can turn true
    // again only if the scripts ran in the one the reload makes.
    drive(controller->executeJavaScript(QStringLiteral("window.__appCorvanePreviewBootstrap = 'old page'")));
    drive(controller->reloadIgnoreCache());
    EXPECT_TRUE(waitUntil([&] { return evaluate(*controller, present) == Value(true); }));

    // Values cross the bridge with their kind.
    EXPECT_EQ(evaluate(*controller, QStringLiteral("[1, 2.5, 'x', null]")),
        Value(ValueList { 1, 2.5, "x", Value() }));
    // Nothing has started a main function in this page and its timers have not been advanced, so
    // it does not count as ready.
    EXPECT_EQ(evaluate(*controller, QString::fromLatin1(kPreviewReadinessExpression)), Value(false));

    // Disposed: close goes out once and later calls are skipped.
    drive(controller->disposeController());
    EXPECT_EQ(plugin->browserCount(), 0);
    EXPECT_EQ(manager.browserCount(), 0);
    // A disposed controller answers with an empty Value instead of throwing, so late callers need
    // no check of their own.
    EXPECT_EQ(evaluate(*controller, QStringLiteral("1")), Value());
    drive(controller->disposeController());
}

TEST_F(WebviewBridge, TheViewTellsThePageItsLogicalSize)
{
    auto controller = openPreview(servePage("/client", kClientPage));
    brisquel::WebView* view = controller->view();
    ASSERT_NE(view, nullptr);
    // The native widget is already embedded here, before the view is sized or shown.
    ASSERT_NE(view->nativeHost()->embedded(), nullptr);
    // Drawn at half size inside a phone frame: the page still lays out 390 wide.
    view->setPageScale(0.5);
    // At a page scale of 0.5 this stands for 195 / 0.5 = 390 by 422 / 0.5 = 844, the size expected
    // to be reported below.
    view->resize(195, 422);
    view->show();
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(*controller, QStringLiteral("window.innerWidth")) == Value(390);
    })) << evaluate(*controller, QStringLiteral("window.innerWidth")).debugText().toStdString();
    // The size is optional and empty until one has been reported, so this has to hold before the
    // value is read.
    ASSERT_TRUE(view->lastReportedSize());
    EXPECT_EQ(*view->lastReportedSize(), QSizeF(390, 844));

    // A size given by the surface sync wins over the layout's.
    controller->setSurfaceSize(QSizeF(600, 1300), 1.0);
    // The widget is still 195 x 422, so a width of 600 can only come from the surface size.
    EXPECT_TRUE(
        waitUntil([&] { return evaluate(*controller, QStringLiteral("window.innerWidth")) == Value(600); }));
    drive(controller->disposeController());
}

TEST_F(WebviewBridge, CreationFailureIsReportedAndLeavesNothingBehind)
{
    drive(manager.initialize());
    auto controller = manager.createWebView(InjectUserScripts());
    // The plug-in refuses the address, and its error reply arrives here as an exception out of the
    // awaited initialize().
    EXPECT_THROW(drive(controller->initialize(QStringLiteral("not a url"))), embedder::PlatformException);
    EXPECT_FALSE(controller->value());
    // Disposing after a failed creation throws too, yet the controller must still be forgotten:
    // the counts below are zero on both sides.
    EXPECT_THROW(drive(controller->disposeController()), embedder::PlatformException);
    EXPECT_EQ(manager.pendingCount(), 0);
    EXPECT_EQ(plugin->browserCount(), 0);

    // One never initialised is forgotten on dispose.
    auto unused = manager.createWebView(InjectUserScripts());
    // A controller is pending from createWebView() on, before any native browser exists for it.
    EXPECT_EQ(manager.pendingCount(), 1);
    drive(unused->disposeController());
    EXPECT_EQ(manager.pendingCount(), 0);
}

TEST_F(WebviewBridge, QuitLeavesNoPageOrProfileAlive)
{
    auto controller = openPreview(servePage("/client", kClientPage));
    QPointer<QWebEngineProfile> profile = plugin->profile();
    // This is the native widget embedded in the controller's view. The controller stays alive
    // through quit, so the pointer turning null shows that quit destroyed the widget, not the
    // controller's end.
    QPointer<QWidget> native = controller->view()->nativeHost()->embedded();
    ASSERT_TRUE(profile && native);
    drive(manager.quit());
    EXPECT_FALSE(profile);
    EXPECT_FALSE(native);
    EXPECT_EQ(plugin->browserCount(), 0);
}

// --- page scripts, run in the engine -------------------------------------------------------

TEST_F(WebviewBridge, page_scripts_ThemeShimOwnsTheDarkModeQuery)
{
    auto controller = openPreview(servePage("/client", kClientPage), false);
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(*controller, QStringLiteral("typeof window.appCorvaneApplyPreviewTheme"))
            == Value("function");
    }));
    // Prepares the page for the checks below. The first listener throws, so a later one runs only
    // if the shim isolates failures; the listener for 'other' must stay silent; and an unrelated
    // query must still give a real boolean.
    drive(controller->executeJavaScript(QStringLiteral(R"JS(
      window.calls = [];
      var q = matchMedia('(prefers-color-scheme: dark)');
      window.same = q === matchMedia('(prefers-color-scheme: dark)');
      q.addEventListener('change', function () { throw new Error('first listener fails'); });
      q.addEventListener('change', function (e) { calls.push('listener:' + e.matches); });
      q.addEventListener('other', function () { calls.push('other'); });
      q.onchange = function (e) { calls.push('onchange:' + e.media); };
      window.otherQuery = typeof matchMedia('(min-width: 1px)').matches;
    )JS")));
    // Repeated dark-mode queries return one and the same object, and it reports false because the
    // page was opened with the light theme.
    EXPECT_EQ(evaluate(*controller,
                  QStringLiteral("[same, matchMedia('(prefers-color-scheme: dark)').matches, otherQuery]")),
        Value(ValueList { true, false, "boolean" }));

    // Applying the theme already in force is not a change, so no listener runs.
    drive(controller->executeJavaScript(previewThemeApplyCall(false)));
    EXPECT_EQ(evaluate(*controller, QStringLiteral("calls.length")), Value(0));
    // The switch to dark reaches the second listener and then onchange, each once. The root
    // element's colorScheme follows as well.
    drive(controller->executeJavaScript(previewThemeApplyCall(true)));
    EXPECT_EQ(evaluate(*controller,
                  QStringLiteral("[calls.join(','), matchMedia('(prefers-color-scheme: dark)').matches, "
                                 "document.documentElement.style.colorScheme]")),
        Value(ValueList { "listener:true,onchange:(prefers-color-scheme: dark)", true, "dark" }));
}

TEST_F(WebviewBridge, page_scripts_BootstrapStartsMainOnlyWhenTheLoaderDoesNot)
{
    auto controller = openPreview(servePage("/client", kClientPage));
    // The single queued timer is the bootstrap's first; it cannot run until __advance is called.
    ASSERT_TRUE(waitUntil(
        [&] { return evaluate(*controller, QStringLiteral("window.__timers.length")) == Value(1); }));
    // The start function appears; the loader does not call it.
    drive(controller->executeJavaScript(QStringLiteral(
        "window.runs = 0; window.$dartRunMain = function () { runs++; $dartMainExecuted = true; };")));
    // This brings the page's clock to 500 + 2250 = 2750 ms, where the bootstrap still leaves the
    // start to the loader. The 250 ms after it reach 3000, and there it calls the function itself.
    drive(controller->executeJavaScript(QStringLiteral("__advance(500 + 250 * 9)")));
    EXPECT_EQ(evaluate(*controller, QStringLiteral("runs")), Value(0));
    drive(controller->executeJavaScript(QStringLiteral("__advance(250)")));
    EXPECT_EQ(evaluate(*controller, QStringLiteral("runs")), Value(1));
    EXPECT_EQ(evaluate(*controller, QString::fromLatin1(kPreviewReadinessExpression)), Value(true));
    // Far more time brings no second run, and the empty queue shows that the bootstrap has stopped
    // setting timers.
    drive(controller->executeJavaScript(QStringLiteral("__advance(100000)")));
    EXPECT_EQ(evaluate(*controller, QStringLiteral("[runs, __timers.length]")), Value(ValueList { 1, 0 }));

    // After a reload whose loader ran main itself, nothing more happens, and the bootstrap
    // gives up after its ticks when no start function ever shows.
    drive(controller->reloadIgnoreCache());
    // The reload gives a new window, so the page's clock is back at 0 and the start function
    // defined above is gone.
    ASSERT_TRUE(waitUntil(
        [&] { return evaluate(*controller, QStringLiteral("window.__timers.length")) == Value(1); }));
    drive(controller->executeJavaScript(
        QStringLiteral("window.ticks = 0; var t = window.setTimeout;"
                       "window.setTimeout = function (f, ms) { ticks++; return t(f, ms); };"
                       "__advance(500 + 250 * 300)")));
    // The counter was put in after the first timer had been set, so 239 more make 240 callbacks in
    // all. The advance of 75,500 ms would have left room for more at 250 ms apart, so the
    // bootstrap gave up by itself.
    EXPECT_EQ(evaluate(*controller, QStringLiteral("[ticks, __timers.length]")), Value(ValueList { 239, 0 }));
}

// Both interfaces are replaced through defineProperty because the browser exposes them as
// read-only attributes, which a plain assignment would not change. Deleting cache 'a' is rejected
// while 'b' and the worker succeed.
TEST_F(WebviewBridge, page_scripts_CachePurgeSetsItsFlagWhateverFails)
{
    // Service workers and cache storage as the page offers them, one deletion failing.
    const QByteArray page = R"HTML(<!doctype html><html><head><script>
      window.log = [];
      Object.defineProperty(navigator, 'serviceWorker', { value: { getRegistrations: function () {
        return Promise.resolve([{ unregister: function () { log.push('sw'); return Promise.resolve(true); } }]);
      } } });
      Object.defineProperty(window, 'caches', { value: {
        keys: function () { return Promise.resolve(['a', 'b']); },
        delete: function (name) { log.push('cache:' + name);
          return name === 'a' ? Promise.reject(new Error('locked')) : Promise.resolve(true); }
      } });
    </script></head><body>purge</body></html>)HTML";
    auto controller = openPreview(servePage("/purge", page));
    drive(controller->executeJavaScript(QString::fromLatin1(kPreviewCachePurgeScript)));
    EXPECT_TRUE(waitUntil(
        [&] { return evaluate(*controller, QString::fromLatin1(kPreviewPurgeFlagCheck)) == Value(true); }));
    // The steps are asynchronous and their order is not part of the check, so a copy of the log is
    // sorted first. 'cache:b' and 'sw' must be there although 'a' failed.
    EXPECT_EQ(
        evaluate(*controller, QStringLiteral("log.slice().sort().join(',')")), Value("cache:a,cache:b,sw"))
        << evaluate(*controller,
               QStringLiteral("[typeof window.log, typeof window.caches, typeof navigator.serviceWorker]"))
               .debugText()
               .toStdString();

    // Without either interface the flag is set as soon as the empty wait settles.
    auto bare = manager.createWebView(InjectUserScripts());
    drive(bare->initialize(servePage("/bare", "<html><body>bare</body></html>")));
    // initialize() may end before the document exists, and this page has no bootstrap mark to wait
    // for, so its body is polled instead.
    ASSERT_TRUE(
        waitUntil([&] { return evaluate(*bare, QStringLiteral("document.body != null")) == Value(true); }));
    // Sent as one script, so the interface is removed before the purge code looks for it.
    drive(bare->executeJavaScript(
        QStringLiteral("delete window.caches;") + QString::fromLatin1(kPreviewCachePurgeScript)));
    EXPECT_TRUE(waitUntil(
        [&] { return evaluate(*bare, QString::fromLatin1(kPreviewPurgeFlagCheck)) == Value(true); }));
}

} // namespace
} // namespace corvane::test
