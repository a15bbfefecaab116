/*
 * Checks the order in which start-up runs its steps, when the window is revealed, how fonts are
 * warmed up, and what disposing controllers and naming tool sources give. For the order, a
 * recorder supplies steps that only note their names, and two of them can be held to see what
 * waits for them. The reveal and the warm-up run on a test clock that moves only when advanced, so
 * their times are exact and no real time passes.
 */
#include "app/preview/preview_mode_controller.h"
#include "app/toolchain/tool_manifest.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/ui/startup.h"
#include "fakes/runtime_views/fake_runtime_views.h"
#include "tests/support/tasks.h"

#include "embedder/clock.h"

#include <QFont>

#include <optional>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// The steps write into this object through a captured `this`, so it must stay in place and outlive
// the start-up task. The tests declare it before the task for that reason: locals are destroyed in
// reverse order.
struct Recorder {
    QStringList calls;
    // Lets the step straight through unless `hold` was set before start-up began; a held step goes
    // on after release().
    HeldCalls cleanup;
    HeldCalls fonts;

    StartupSteps steps()
    {
        StartupSteps s;
        s.windowsSetup = [this] { calls << QStringLiteral("windows"); };
        // A lambda that is a coroutine reads its captures from the lambda object, not from its own
        // frame. Code that uses them after a suspension therefore needs the StartupSteps holding
        // it to be still alive.
        s.cleanupOrphans = [this]() -> QCoro::Task<> {
            // Noted before the wait, so a held step already shows as started.
            calls << QStringLiteral("cleanup");
            co_await cleanup.pass();
        };
        s.loadTheme = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("theme");
            // Makes the lambda a coroutine although it waits for nothing; without it the body
            // would return no task.
            co_return;
        };
        s.createToolchain = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("toolchain");
            co_return;
        };
        s.toolsProbed = [this] { calls << QStringLiteral("probed"); };
        s.loadSession = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("session");
            co_return;
        };
        s.createControllers = [this] { calls << QStringLiteral("controllers"); };
        s.createUpdates = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("updates");
            co_return;
        };
        s.startAnalytics = [this] { calls << QStringLiteral("analytics"); };
        s.sendAppOpened = [this] { calls << QStringLiteral("appOpened"); };
        s.waitForFonts = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("fonts");
            co_await fonts.pass();
        };
        s.showRoot = [this] { calls << QStringLiteral("root"); };
        return s;
    }
};

TEST(startup_order, OrphansAreCleanedUpBeforeAnyControllerThenEveryStepInOrder)
{
    Recorder recorder;
    recorder.cleanup.hold = true;
    auto running = startTask(runStartup(recorder.steps(), HostPlatform(HostOs::linux)));
    // Gives any step that does not wait for the cleanup its chance to run; only then does a list
    // with a single entry prove something.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.calls, QStringList { QStringLiteral("cleanup") })
        << "nothing is created while it runs";
    recorder.cleanup.release();
    ASSERT_TRUE(waitUntil([&] { return running->finished; }, 5000));
    // The host is Linux, so "windows" must be absent. Comparing the joined names also catches a
    // step that runs twice or not at all.
    EXPECT_EQ(recorder.calls.join(QLatin1Char(' ')),
        QStringLiteral(
            "cleanup theme toolchain probed session controllers updates analytics appOpened fonts root"));
}

TEST(startup_order, EverythingButTheRootRunsWhileTheFontsAreLoading)
{
    Recorder recorder;
    recorder.fonts.hold = true;
    auto running = startTask(runStartup(recorder.steps(), HostPlatform(HostOs::linux)));
    ASSERT_TRUE(waitUntil([&] { return recorder.calls.contains(QStringLiteral("fonts")); }, 5000));
    // Once the fonts step has started, another round of events would let a root that does not wait
    // for it appear.
    QCoreApplication::processEvents();
    EXPECT_FALSE(recorder.calls.contains(QStringLiteral("root")));
    EXPECT_FALSE(running->finished);
    recorder.fonts.release();
    ASSERT_TRUE(waitUntil([&] { return running->finished; }, 5000));
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("root"));
}

// The launch's window: shown once, never before the fonts, with the root when it comes within
// the patience after them, and without it once that patience has run out.
TEST(window_reveal, ShowsWithTheRootOrWhenThePatienceAfterTheFontsRunsOut)
{
    using std::chrono::milliseconds;
    enum class Event { fonts, root };
    struct Row {
        const char* name;
        // Must be in rising order, as the clock is moved on by the difference from one event to
        // the next.
        std::vector<std::pair<milliseconds, Event>> events; // at the time since the start
        milliseconds shownAt; // or -1: never within the second watched
    };
    // The patience is 100 ms and starts with the fonts: loaded at 40, they set the limit to 140,
    // so a root at 139 still decides the moment and one at 900 comes too late. A root already
    // there at 10 leaves nothing to wait for, and the window shows with the fonts at 400.
    const Row rows[] = {
        { "a quick probe: the root follows the fonts",
            { { milliseconds(40), Event::fonts }, { milliseconds(55), Event::root } }, milliseconds(55) },
        { "the root comes just within the patience",
            { { milliseconds(40), Event::fonts }, { milliseconds(139), Event::root } }, milliseconds(139) },
        { "a hanging probe: the window shows without the root",
            { { milliseconds(40), Event::fonts }, { milliseconds(900), Event::root } }, milliseconds(140) },
        { "no root ever", { { milliseconds(40), Event::fonts } }, milliseconds(140) },
        { "the root before the fonts waits for them",
            { { milliseconds(10), Event::root }, { milliseconds(400), Event::fonts } }, milliseconds(400) },
        { "no fonts, no window", { { milliseconds(10), Event::root } }, milliseconds(-1) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        embedder::TestClock clock;
        const auto start = clock.now();
        // Holds the time of each show rather than a flag, so a second show would appear as a
        // second entry.
        std::vector<milliseconds> shows;
        WindowReveal reveal(
            [&] { shows.push_back(std::chrono::duration_cast<milliseconds>(clock.now() - start)); },
            milliseconds(100), clock);
        milliseconds now(0);
        for (const auto& [at, event] : row.events) {
            // For events at 40 and 55 the clock moves by 40 and then by 15.
            clock.advance(at - now);
            now = at;
            if (event == Event::fonts)
                reveal.fontsLoaded();
            else
                reveal.rootShown();
        }
        // Runs on to one second after the start, which lets a limit pass that no event follows and
        // gives a second show time to turn up.
        clock.advance(milliseconds(1000) - now);
        if (row.shownAt < milliseconds(0)) {
            EXPECT_TRUE(shows.empty());
            EXPECT_FALSE(reveal.isRevealed());
        } else {
            EXPECT_EQ(shows, std::vector<milliseconds> { row.shownAt });
            EXPECT_TRUE(reveal.isRevealed());
        }
    }
}

TEST(window_reveal, GoneBeforeItsPatienceRunsOutShowsNothing)
{
    embedder::TestClock clock;
    int shows = 0;
    {
        // Destroyed 50 ms into its 100 ms of patience. The clock then runs well past the limit,
        // where a timer left behind would still call back and raise the count, which lives outside
        // this scope.
        WindowReveal reveal([&] { ++shows; }, std::chrono::milliseconds(100), clock);
        reveal.fontsLoaded();
        clock.advance(std::chrono::milliseconds(50));
    }
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(shows, 0);
}

// The warm-up prepares one font per turn of the clock (a turn of the event loop in the program),
// then does its last work in a turn of its own, so whatever start-up waits for comes in after one
// of them at most; it does nothing more once start-up has moved on. The probe's answer comes in
// during turn `answerDuring` (0: the one that makes the list; -1: never) and stops the warm-up, as
// start-up does.
TEST(font_warm_up, PreparesOneFontPerTurnAndNothingOnceStartUpHasMovedOn)
{
    const QList<tovril::FontSample> fonts { { QFont(QStringLiteral("A")), QStringLiteral("a") },
        { QFont(QStringLiteral("B")), QStringLiteral("b") },
        { QFont(QStringLiteral("C")), QStringLiteral("c") } };
    const QStringList all { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
        QStringLiteral("last") };
    for (const int answerDuring : { 0, 1, 2, 3, -1 }) {
        SCOPED_TRACE(answerDuring);
        embedder::TestClock clock;
        QStringList done;
        int listed = 0;
        std::unique_ptr<embedder::TimerHandle> answer;
        // Empty until the answer has run, so an answer that never came cannot pass for one that
        // came with 0 fonts done.
        std::optional<qsizetype> doneAtAnswer;
        // The callbacks need the warm-up before it exists, so they go through this pointer. It is
        // set before fontsLoaded(), and so before any of them can run.
        FontWarmUp* warmUp = nullptr;
        const auto answerNow = [&] {
            // Scheduled with no delay instead of stopping at once, so the answer has to take its
            // turn among the warm-up's own. Whatever was done by then is what the answer had to
            // wait for.
            answer = clock.schedule(std::chrono::milliseconds(0), [&] {
                doneAtAnswer = done.size();
                warmUp->stop();
            });
        };
        FontWarmUp warm(
            [&] {
                ++listed;
                if (answerDuring == 0)
                    answerNow();
                return fonts;
            },
            [&](const tovril::FontSample& sample) {
                done << sample.text;
                // With `answerDuring` 2 the answer is scheduled while "b" is being prepared, so
                // `done` must end as "a", "b". With 3 all the fonts are done, but "last" must
                // still be left out. The size is never -1, so that round runs to its end.
                if (done.size() == answerDuring)
                    answerNow();
            },
            [&] { done << QStringLiteral("last"); }, clock);
        warmUp = &warm;
        warm.fontsLoaded();
        EXPECT_EQ(listed, 0) << "nothing is done before the next turn";
        EXPECT_TRUE(warm.isRunning());
        clock.advance(std::chrono::milliseconds(1000));
        // The list is made a single time, however many turns follow.
        EXPECT_EQ(listed, 1);
        if (answerDuring >= 0) {
            EXPECT_EQ(done, all.mid(0, answerDuring));
            EXPECT_EQ(doneAtAnswer, answerDuring) << "the answer waited for nothing further";
        } else {
            EXPECT_EQ(done, all);
        }
        EXPECT_FALSE(warm.isRunning());
        // Once stopped or done, fonts coming in again start nothing.
        const QStringList before = done;
        warm.fontsLoaded();
        clock.advance(std::chrono::milliseconds(1000));
        EXPECT_EQ(done, before);
        EXPECT_EQ(listed, 1);
    }
}

TEST(font_warm_up, DoesNothingWhenTheProbeAnsweredBeforeTheFontsCameIn)
{
    embedder::TestClock clock;
    int listed = 0;
    int prepared = 0;
    // The list is not empty and both later callbacks raise the same counter, so either a prepared
    // font or the last work would be noticed.
    FontWarmUp warm(
        [&] {
            ++listed;
            return QList<tovril::FontSample> { { QFont(), QStringLiteral("a") } };
        },
        [&](const tovril::FontSample&) { ++prepared; }, [&] { ++prepared; }, clock);
    // Stopping before the fonts come in must last: the fontsLoaded() that follows may not start
    // anything.
    warm.stop();
    warm.fontsLoaded();
    EXPECT_FALSE(warm.isRunning());
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(prepared, 0);
    // Nothing may be left waiting on the clock either, which the counters alone would not show.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(startup_order, OnlyAWindowsHostInstallsItsHandlersFirst)
{
    for (const HostOs os : { HostOs::windows, HostOs::macos }) {
        Recorder recorder;
        finish(runStartup(recorder.steps(), HostPlatform(os)));
        // Compares two truth values, so it fails both when Windows does not start with this step
        // and when macOS does.
        EXPECT_EQ(recorder.calls.first() == QStringLiteral("windows"), os == HostOs::windows);
        EXPECT_EQ(recorder.calls.last(), QStringLiteral("root"));
    }
}

} // namespace
} // namespace corvane::test

namespace corvane::test {
namespace {

TEST(startup_order, DisposingTheControllersReachesThePreviewModesAndTheLogPane)
{
    AppControllers controllers;
    // Only these two controllers are set here.
    controllers.previewMode = std::make_unique<PreviewModeController>(CompactWindowChannel());
    controllers.logView = std::make_unique<LogViewController>();
    controllers.dispose();
    // Disposing again must be harmless. The checks below still reach both controllers, so
    // dispose() has to leave the objects in place and only mark them disposed.
    controllers.dispose();
    EXPECT_TRUE(controllers.previewMode->isDisposed());
    EXPECT_TRUE(controllers.logView->isDisposed());
}

TEST(startup_order, ToolSourcesNameTheFirstSatisfiedCopyOrMissing)
{
    auto candidate = [](ToolId id, ToolSource source, ToolFitness fitness) {
        ToolCandidate found(id);
        found.source = source;
        found.fitness = fitness;
        return found;
    };
    const auto spec = [](ToolId id) {
        // The range is dereferenced without a check, which holds only for text that parses, as "*"
        // must.
        return ToolSpec { id, displayName(id), *VersionRange::tryParse(QStringLiteral("*")), {} };
    };
    // Flutter's host copy comes first but has the wrong version, so the second copy gives the
    // source. The other tool has a single candidate, which was not found, and therefore counts as
    // missing even though that candidate names the host as its source.
    const QList<ToolStatus> tools {
        ToolStatus(spec(ToolId::flutter),
            { candidate(ToolId::flutter, ToolSource::host, ToolFitness::wrongVersion),
                candidate(ToolId::flutter, ToolSource::appCorvane, ToolFitness::satisfied) },
            ToolAction::none),
        ToolStatus(spec(ToolId::vellmarchCli),
            { candidate(ToolId::vellmarchCli, ToolSource::host, ToolFitness::notFound) },
            ToolAction::install),
    };
    const ToolchainInventory inventory(tools, QList<FlutterWrapper> {}, true, false, false);
    const std::map<QString, QString> expected {
        { QStringLiteral("flutter"), QStringLiteral("appCorvane") },
        { QStringLiteral("vellmarch_cli"), QStringLiteral("missing") },
    };
    EXPECT_EQ(toolSourcesOf(inventory), expected);
}

} // namespace
} // namespace corvane::test
