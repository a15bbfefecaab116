// The preview pane and the browser bridge against a native half whose answers the test holds
// back: the pane goes away, the preview stops or a reload comes while a call is outstanding.

#include "tests/preview/pane_fixture.h"

#include "app/preview/preview_page_scripts.h"
#include "embedder/method_channel.h"

#include <deque>

namespace corvane::test {
namespace {

using embedder::MethodCall;
using embedder::MethodReply;
using embedder::Value;
using embedder::ValueList;

// The browser's native half as a script: every call is recorded; the methods in `held` wait
// for the test to answer them, the others are answered at once.
class ScriptedNativeHalf {
public:
    explicit ScriptedNativeHalf(embedder::BinaryMessenger& messenger)
        : m_channel(messenger, QStringLiteral("brisquel"))
    {
        m_channel.setMethodCallHandler([this](const MethodCall& call, const MethodReply& reply) {
            // Recorded before the check for held methods, so count() rises while a call is still
            // unanswered. The tests wait on exactly that to know a call is outstanding.
            calls.push_back(call.method);
            // The script is the second argument. Calls with fewer arguments stay in `calls` alone,
            // and a second argument that is no string is noted as an empty script.
            if (call.method == QLatin1String("executeJavaScript") && call.arguments.isList()
                && call.arguments.toList().size() >= 2)
                scripts.push_back(call.arguments.toList()[1].stringValue().value_or(QString()));
            // Checked once, on arrival. Clearing `held` later lets new calls through but answers
            // none that already wait; those need release().
            if (held.contains(call.method)) {
                waiting.push_back({ call, reply });
                return;
            }
            answer(call, reply);
        });
    }

    // Serves both fresh calls and released ones. `unimplemented` is read here, at answering time,
    // so a held call is answered by what the set contains when it is released.
    void answer(const MethodCall& call, const MethodReply& reply)
    {
        if (unimplemented.contains(call.method)) {
            reply.notImplemented();
        } else if (call.method == QLatin1String("create")) {
            // Ids count up from 1, so a second browser in the same test gets 2. The reply carries
            // the id twice, as a list of two.
            const qint64 id = m_nextId++;
            reply.success(Value(ValueList { id, id }));
        } else if (call.method == QLatin1String("evaluateJavascript")) {
            reply.success(Value(true));
        } else {
            reply.success();
        }
    }

    // Answers the held calls of `method`, oldest first; false when none waits.
    bool release(const QString& method)
    {
        bool any = false;
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->first.method == method) {
                // The pair is copied out and erased before it is answered, so each held call is
                // answered once. Calls of other methods keep their place in the queue.
                const auto [call, reply] = *it;
                it = waiting.erase(it);
                answer(call, reply);
                any = true;
            } else {
                ++it;
            }
        }
        return any;
    }

    // Counts refused and held calls too, since all of them are recorded on arrival. A start that
    // fails and is tried again therefore counts as two.
    [[nodiscard]] int count(const QString& method) const { return int(calls.count(method)); }

    // Reports that browser `id` has a new document, as the real native half does once the page's
    // document exists.
    void reportNewDocument(qint64 id)
    {
        // This goes the other way along the channel, from the native half to the application. The
        // id has to be one that "create" handed out, or the message names no browser of the test.
        m_channel.invokeMethod(QStringLiteral("onLoadStart"),
            Value(embedder::ValueMap { { QStringLiteral("browserId"), id },
                { QStringLiteral("urlId"), QStringLiteral("http://127.0.0.1:9/app") } }));
    }

    // Method names in order of arrival. Nothing clears the list, so a count covers the whole test
    // and not just the latest step.
    QStringList calls;
    // The code of every "executeJavaScript".
    QStringList scripts;
    QSet<QString> held;
    QSet<QString> unimplemented;
    // Each call with the reply it is owed, oldest first. The application's side of the call stays
    // unfinished while its reply sits here.
    std::deque<std::pair<MethodCall, MethodReply>> waiting;

private:
    embedder::MethodChannel m_channel;
    qint64 m_nextId = 1;
};

class pane_lifetime : public PumpingScreenTest {
protected:
    pane_lifetime()
        : m_scopedClock(clock)
        , native(link.host())
        , manager(link.app(), &views)
    {
        // The path is kept by the class and not by a pane, so it would otherwise carry over from
        // one test to the next.
        PreviewPane::setLastProjectPath(std::nullopt);
    }

    void SetUp() override
    {
        PumpingScreenTest::SetUp();
        // Each step of the kit's ticker moves the test clock by the same time, cut to whole
        // milliseconds. The 16 ms frames used here lose nothing to that.
        ticker().setFollower([this](tovril::Microseconds step) {
            clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(step));
        });
    }

    PreviewPane* showPane()
    {
        pane = new PreviewPane(process, modes, false,
            PreviewPaneOptions { .manager = [this]() -> brisquel::WebviewManager& { return manager; } });
        pane->setFixedSize(kPaneSize);
        show(pane, kPaneSize);
        return pane;
    }

    // Runs a fixed number of frames with no condition: 20 frames are 320 ms of test time. Used
    // before checking that something did not happen, so that a late effect has had time to show.
    void pump(int frames = 20)
    {
        for (int i = 0; i < frames; ++i) {
            QApplication::processEvents();
            ticker().advance(std::chrono::milliseconds(16));
        }
    }

    TestClock clock;
    ScopedClock m_scopedClock;
    // The link is declared before the native half and the manager because both are built on its
    // ends. Members are destroyed in reverse order, so it also outlasts them.
    embedder::MessengerLink link;
    embedder::NativeViewRegistry views;
    ScriptedNativeHalf native;
    brisquel::WebviewManager manager;
    FakePreviewProcess process;
    PreviewModeController modes;
    // Becomes null by itself when a test deletes the pane, so no stale pointer is left behind.
    QPointer<PreviewPane> pane;
};

TEST_F(pane_lifetime, APaneClosedWhileItsBrowserIsBeingCreatedClosesItOnceCreated)
{
    native.held = { QStringLiteral("create") };
    showPane();
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    ASSERT_TRUE(pumpUntil([&] { return native.count(QStringLiteral("create")) == 1; }));
    // The manager belongs to the test and outlives the pane. The browser that "create" delivers
    // afterwards has no owner left, and the "close" awaited below shows it was not left running.
    delete pane.data();
    settle();
    ASSERT_TRUE(native.release(QStringLiteral("create")));
    ASSERT_TRUE(pumpUntil([&] { return native.count(QStringLiteral("close")) == 1; }));
    pump();
    EXPECT_EQ(manager.browserCount(), 0);
    EXPECT_EQ(manager.pendingCount(), 0);
    EXPECT_EQ(process.markLiveCalls, 0);
}

TEST_F(pane_lifetime, APreviewStoppedWhileTheBrowserIsBeingCreatedLeavesNoBrowser)
{
    native.held = { QStringLiteral("create") };
    showPane();
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    ASSERT_TRUE(pumpUntil([&] { return native.count(QStringLiteral("create")) == 1; }));
    process.stopServing();
    // A reload asked for while nothing is served must not revive the browser being made; the count
    // of live marks below stays at 0.
    process.requestReload();
    ASSERT_TRUE(native.release(QStringLiteral("create")));
    // Both conditions are needed: "close" is counted when the call arrives, which can be before
    // the pane has finished its own work.
    ASSERT_TRUE(pumpUntil([&] { return native.count(QStringLiteral("close")) == 1 && !pane->isEnsuring(); }));
    pump();
    EXPECT_FALSE(pane->controller());
    EXPECT_EQ(manager.browserCount(), 0);
    EXPECT_EQ(manager.pendingCount(), 0);
    EXPECT_EQ(process.markLiveCalls, 0);

    // Served again: a new browser, shown and made live.
    native.held.clear();
    // `held` had to be cleared first, or this second "create" would wait as well. The total of 2
    // below is the abandoned browser plus this one.
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    ASSERT_TRUE(pumpUntil([&] { return pane->isBrowserReady() && process.markLiveCalls == 1; }));
    EXPECT_EQ(native.count(QStringLiteral("create")), 2);
}

TEST_F(pane_lifetime, APaneClosedDuringAHotRestartsReloadEndsItWithoutMarkingAnything)
{
    showPane();
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    ASSERT_TRUE(pumpUntil([&] { return pane->isBrowserReady() && process.markLiveCalls == 1; }));
    // The reload's purge is outstanding when the pane goes.
    native.held = { QStringLiteral("executeJavaScript") };
    process.requestReload();
    // The reload has now reached its script call and cannot go on without the answer.
    ASSERT_TRUE(pumpUntil([&] { return !native.waiting.empty(); }));
    delete pane.data();
    settle();
    // Cleared before the release so that any call following the answer is answered at once. A
    // reload that wrongly went on would then run through and show in the counts.
    native.held.clear();
    native.release(QStringLiteral("executeJavaScript"));
    // 100 frames are 1.6 s of test time, long enough for a reload that survived the pane to give
    // itself away.
    pump(100);
    EXPECT_EQ(native.count(QStringLiteral("close")), 1);
    EXPECT_EQ(native.count(QStringLiteral("reloadIgnoreCache")), 0);
    EXPECT_EQ(manager.browserCount(), 0);
    EXPECT_EQ(process.markLiveCalls, 1);
    EXPECT_EQ(process.recoverCalls, 0);
}

TEST_F(pane_lifetime, ANativeHalfWithoutCreateFailsTheEnsureAndTheNextNotificationTriesAgain)
{
    native.unimplemented = { QStringLiteral("create") };
    showPane();
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    ASSERT_TRUE(pumpUntil([&] { return pane->paneError().has_value(); }));
    // The error can be visible before the attempt has ended. Waiting for the end makes the
    // notification below start a new attempt instead of meeting the old one.
    ASSERT_TRUE(pumpUntil([&] { return !pane->isEnsuring(); }));
    EXPECT_EQ(manager.pendingCount(), 0);
    EXPECT_FALSE(pane->controller());

    native.unimplemented.clear();
    // Nothing is served anew: the address is the same, and the bare notification has to be enough
    // for another try.
    process.notifyListeners();
    ASSERT_TRUE(pumpUntil([&] { return pane->isBrowserReady() && process.markLiveCalls == 1; }));
    EXPECT_FALSE(pane->paneError());
}

TEST_F(pane_lifetime, APreviewStoppedWhileTheBridgeStartsMakesNoBrowserAndShowsNoError)
{
    native.held = { QStringLiteral("init") };
    showPane();
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    ASSERT_TRUE(pumpUntil([&] { return native.count(QStringLiteral("init")) == 1; }));
    // The runner stops, and with it goes the address it reported.
    process.url.reset();
    process.stopServing();
    // The start itself succeeds here. It finishes with no address to load, which must count
    // neither as an error nor as a reason to make a browser.
    ASSERT_TRUE(native.release(QStringLiteral("init")));
    ASSERT_TRUE(pumpUntil([&] { return !pane->isEnsuring(); }));
    pump();
    EXPECT_EQ(pane->paneError(), std::nullopt);
    EXPECT_FALSE(pane->controller());
    EXPECT_EQ(native.count(QStringLiteral("create")), 0);
    EXPECT_EQ(manager.pendingCount(), 0);
    EXPECT_FALSE(pane->overlay()->content().isError);
    EXPECT_EQ(pane->overlay()->content().title, QStringLiteral("Ready when you are"));

    // The next start shows its preview.
    native.held.clear();
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    ASSERT_TRUE(pumpUntil([&] { return pane->isBrowserReady() && process.markLiveCalls == 1; }));
}

TEST_F(pane_lifetime, AnAppThemeChosenWhileTheBrowserIsMadeReachesThePageOnceItStarts)
{
    native.held = { QStringLiteral("create") };
    showPane();
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    ASSERT_TRUE(pumpUntil([&] { return native.count(QStringLiteral("create")) == 1; }));
    // The page's load scripts are already made with the light theme.
    modes.setPreviewBrightness(tovril::Brightness::dark);
    // The change of theme came after "create" was sent, so the dark look can only reach the page
    // through a separate script call, which the check on `scripts` looks for.
    ASSERT_TRUE(native.release(QStringLiteral("create")));
    ASSERT_TRUE(pumpUntil([&] { return pane->isBrowserReady() && process.markLiveCalls == 1; }));
    EXPECT_TRUE(native.scripts.contains(previewThemeApplyCall(true)));
    EXPECT_EQ(pane->loadedBrightness(), tovril::Brightness::dark);
}

TEST_F(pane_lifetime, ABrowserMadeAfterAFailedBridgeStartFailsWithItInsteadOfWaiting)
{
    native.unimplemented = { QStringLiteral("init") };
    EXPECT_THROW(drive(manager.initialize()), embedder::MissingPluginException);
    const std::shared_ptr<brisquel::WebViewController> controller = manager.createWebView({});
    // The failed start has to come back as an exception. If the browser waited for a bridge that
    // never starts, drive() would run into its timeout and throw a different error.
    EXPECT_THROW(drive(controller->initialize(QStringLiteral("http://127.0.0.1:9/app"))),
        embedder::MissingPluginException);
    EXPECT_THROW(drive(controller->disposeController()), embedder::MissingPluginException);
    // The failed browser must not stay listed as pending, although closing it failed too.
    EXPECT_EQ(manager.pendingCount(), 0);
    EXPECT_EQ(native.count(QStringLiteral("create")), 0);
    EXPECT_FALSE(manager.value());
}

TEST_F(pane_lifetime, ABrowserLivesUntilItsLastCallIsAnsweredEvenAfterItsClose)
{
    drive(manager.initialize());
    std::shared_ptr<brisquel::WebViewController> controller = manager.createWebView({});
    drive(controller->initialize(QStringLiteral("http://127.0.0.1:9/app")));
    // A call whose answer comes only after the browser is closed and let go.
    native.held = { QStringLiteral("executeJavaScript"), QStringLiteral("evaluateJavascript") };
    // Two ways of calling are left open: one whose result nobody waits for, and one whose outcome
    // the test reads at the end.
    startWithoutWaiting(controller->executeJavaScript(QStringLiteral("1")));
    auto evaluated = startTracked(controller->evaluateJavascript(QStringLiteral("2")));
    // "close" is not held, so the disposal completes while both earlier calls are still
    // unanswered.
    drive(controller->disposeController());
    const std::weak_ptr<brisquel::WebViewController> weak = controller;
    // Drops the test's own reference. From here only the outstanding calls can keep the browser
    // alive, and the weak pointer watches without adding to them.
    controller.reset();
    settle();
    EXPECT_FALSE(weak.expired());
    native.release(QStringLiteral("executeJavaScript"));
    native.release(QStringLiteral("evaluateJavascript"));
    ASSERT_TRUE(pumpUntil([&] { return evaluated->finished; }));
    EXPECT_EQ(evaluated->take(), Value(true));
    // With both answers delivered, nothing may hold the browser any longer; a reference left in a
    // finished call would show here as a leak.
    EXPECT_TRUE(weak.expired());
}

TEST_F(pane_lifetime, TheBridgeStartsWhenThePaneIsFirstShownAndTheFirstBrowserNeedsNoOtherStart)
{
    // Made but not shown, the pane leaves the browser's engine alone.
    pane = new PreviewPane(process, modes, false,
        PreviewPaneOptions { .manager = [this]() -> brisquel::WebviewManager& { return manager; } });
    pane->setFixedSize(kPaneSize);
    pump();
    EXPECT_EQ(native.count(QStringLiteral("init")), 0);

    // Shown, it starts the bridge before any address is known.
    show(pane, kPaneSize);
    ASSERT_TRUE(pumpUntil([&] { return pane->session().isBridgeStarted(); }));
    EXPECT_EQ(native.count(QStringLiteral("init")), 1);
    EXPECT_EQ(native.count(QStringLiteral("create")), 0);
    EXPECT_FALSE(pane->paneError());

    // Shown again and served, it makes its browser on the bridge it has.
    pane->hide();
    pane->show();
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    ASSERT_TRUE(pumpUntil([&] { return pane->isBrowserReady() && process.markLiveCalls == 1; }));
    // Still 1 after hiding, showing and serving: the start made on the first show is used again.
    EXPECT_EQ(native.count(QStringLiteral("init")), 1);
    EXPECT_EQ(native.count(QStringLiteral("create")), 1);
}

TEST_F(pane_lifetime, AnAddressThatComesWhileTheBridgeStartsWaitsForThatStart)
{
    native.held = { QStringLiteral("init") };
    showPane();
    ASSERT_TRUE(pumpUntil([&] { return native.count(QStringLiteral("init")) == 1; }));
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    pump();
    // The pane is already working on the address but is stuck behind the held "init", so no
    // "create" has been sent.
    EXPECT_TRUE(pane->isEnsuring());
    EXPECT_EQ(native.count(QStringLiteral("create")), 0);
    ASSERT_TRUE(native.release(QStringLiteral("init")));
    ASSERT_TRUE(pumpUntil([&] { return pane->isBrowserReady() && process.markLiveCalls == 1; }));
    EXPECT_EQ(native.count(QStringLiteral("init")), 1) << "one start serves both";
}

TEST_F(pane_lifetime, ABridgeThatFailsToStartIsReportedByTheFirstBrowserWhichTriesAgain)
{
    native.unimplemented = { QStringLiteral("init") };
    showPane();
    ASSERT_TRUE(pumpUntil([&] { return native.count(QStringLiteral("init")) == 1; }));
    pump();
    // Nothing is wanted of the browser yet: nothing failed that a person asked for.
    EXPECT_FALSE(pane->paneError());
    EXPECT_FALSE(pane->overlay()->content().isError);

    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    ASSERT_TRUE(pumpUntil([&] { return pane->paneError().has_value() && !pane->isEnsuring(); }));
    // The first "init" was the quiet one on showing, the second came with the address. The third,
    // after the notification below, is the one that succeeds.
    EXPECT_EQ(native.count(QStringLiteral("init")), 2) << "the browser tried the start again";
    EXPECT_EQ(native.count(QStringLiteral("create")), 0);
    EXPECT_TRUE(pane->overlay()->content().isError);

    native.unimplemented.clear();
    process.notifyListeners();
    ASSERT_TRUE(pumpUntil([&] { return pane->isBrowserReady() && process.markLiveCalls == 1; }));
    EXPECT_EQ(native.count(QStringLiteral("init")), 3);
    EXPECT_FALSE(pane->paneError());
}

TEST_F(pane_lifetime, TheBrowserSessionRunsWithoutAWidget)
{
    PreviewBrowserSession session(process, modes, [this]() -> brisquel::WebviewManager& { return manager; });
    int changes = 0;
    QObject::connect(&session, &PreviewBrowserSession::changed, [&] { ++changes; });
    EXPECT_FALSE(session.isWaiting());
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    // Checked with no pumping in between, so the session has to be waiting by the time serve()
    // returns.
    EXPECT_TRUE(session.isWaiting());
    ASSERT_TRUE(pumpUntil([&] { return session.isBrowserReady() && process.markLiveCalls == 1; }));
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(session.isWaiting());
    EXPECT_EQ(session.loadedUrl(), QUrl(QStringLiteral("http://127.0.0.1:9/app")));
    ASSERT_NE(session.controller(), nullptr);
    EXPECT_NE(session.controller()->view(), nullptr) << "the view waits for a pane to show it";

    process.stopServing();
    ASSERT_TRUE(pumpUntil([&] { return native.count(QStringLiteral("close")) == 1; }));
    EXPECT_FALSE(session.controller());
    EXPECT_EQ(manager.browserCount(), 0);
}

TEST_F(pane_lifetime, NoLookGoesToAPageBeforeItsDocumentExistsAndTheFirstGoesAsSoonAsItDoes)
{
    showPane();
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    ASSERT_TRUE(pumpUntil([&] { return pane->isBrowserReady(); }));
    // Kept to 5 frames, 80 ms, because a look is sent even without a report once enough time has
    // passed, as the last test shows.
    pump(5);
    EXPECT_EQ(native.count(QStringLiteral("evaluateJavascript")), 0)
        << "a look sent now would land in the page being replaced";
    EXPECT_EQ(process.markLiveCalls, 0);

    native.reportNewDocument(pane->controller()->browserId());
    // The look goes at once, not at the end of the attempt's pause: no time passes here.
    ASSERT_TRUE(waitUntil([&] { return process.markLiveCalls == 1; }));
    EXPECT_EQ(native.count(QStringLiteral("evaluateJavascript")), 1);
    EXPECT_EQ(process.recoverCalls, 0);
}

TEST_F(pane_lifetime, APageWhoseDocumentIsNeverReportedIsLookedAtAllTheSame)
{
    showPane();
    process.serve(QStringLiteral("http://127.0.0.1:9/app"));
    // No document is reported, so only the passing of test time can lead to the look. The other
    // tests that wait for a live mark rely on the same path.
    ASSERT_TRUE(pumpUntil([&] { return pane->isBrowserReady() && process.markLiveCalls == 1; }));
    EXPECT_EQ(native.count(QStringLiteral("evaluateJavascript")), 1);
    EXPECT_EQ(process.recoverCalls, 0);
}

} // namespace
} // namespace corvane::test
