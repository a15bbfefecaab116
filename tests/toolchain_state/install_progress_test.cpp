/*
 * These tests check what InstallProgress derives from a list of ToolProgress entries: the current
 * tool, the status line and hint, the download fraction with its byte counts, and the remaining
 * time. The helpers run() and downloading() build the input, with kStart as the shared start of a
 * phase, so an elapsed time is simply an offset added to kStart. Most checks pass the moment to
 * eta() themselves; one installs a TestClock to cover the overload that reads the time on its own.
 * The last test covers how entries are copied, queued and replaced.
 */
#include "app/toolchain/install_progress.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A fixed point in time keeps the eta results exact, whatever the time of the machine running the
// tests.
const Clock::TimePoint kStart = Clock::TimePoint(1'700'000'000'000ms);

InstallProgress run(QList<ToolProgress> tools) { return InstallProgress(std::move(tools)); }

// The last field is the error, empty here. A test that needs a download without a start time
// builds its ToolProgress directly, since this helper fills one in.
ToolProgress downloading(ToolId id, qint64 received, qint64 total, Clock::TimePoint started = kStart)
{
    return ToolProgress { id, ToolPhase::downloading, received, total, started, std::nullopt };
}

TEST(InstallProgressTest, FinishedRunReadsFinishingUp)
{
    const InstallProgress progress
        = run({ { ToolId::flutter, ToolPhase::done }, { ToolId::vellmarchCli, ToolPhase::done } });
    EXPECT_TRUE(progress.isDone());
    EXPECT_EQ(progress.current(), nullptr);
    EXPECT_EQ(progress.statusLabel(), QStringLiteral("Finishing up…"));
    // The fraction is 1 although both byte counts are 0: a finished run counts as full without
    // dividing bytes.
    EXPECT_EQ(progress.fraction(), 1.0);
    EXPECT_EQ(progress.bytesReceived(), 0);
    EXPECT_EQ(progress.bytesTotal(), 0);
    EXPECT_FALSE(progress.hint());
    EXPECT_FALSE(progress.eta(kStart + 60s));
    // A run without tools has nothing left to do, so it counts as done too.
    EXPECT_TRUE(InstallProgress().isDone());
}

TEST(InstallProgressTest, StatusLineNamesTheCurrentToolWithItsPhaseWord)
{
    // Each row puts one unfinished phase on the current tool; an empty hint means that the phase
    // must offer none.
    struct Row {
        ToolId tool;
        ToolPhase phase;
        QString label;
        std::optional<QString> hint;
    };
    const QList<Row> rows {
        { ToolId::flutter, ToolPhase::queued, QStringLiteral("Waiting for Flutter…"), std::nullopt },
        { ToolId::commandLineTools, ToolPhase::waitingForApple,
            QStringLiteral("Installing Apple's command line tools…"),
            QStringLiteral("Follow the installation steps in the pop-up window.") },
        { ToolId::developerMode, ToolPhase::waitingForApproval, QStringLiteral("Turning on Developer Mode…"),
            QStringLiteral("Approve the Windows prompt to let App Corvane change this setting.") },
        { ToolId::flutter, ToolPhase::downloading, QStringLiteral("Downloading Flutter…"), std::nullopt },
        { ToolId::flutter, ToolPhase::verifying, QStringLiteral("Verifying Flutter…"),
            QStringLiteral("This takes a minute.") },
        { ToolId::flutter, ToolPhase::extracting, QStringLiteral("Unpacking Flutter…"),
            QStringLiteral("This takes a minute.") },
        { ToolId::flutter, ToolPhase::configuring, QStringLiteral("Setting up Flutter…"), std::nullopt },
        { ToolId::flutter, ToolPhase::upgrading, QStringLiteral("Updating Flutter…"), std::nullopt },
        { ToolId::vellmarchCli, ToolPhase::installing, QStringLiteral("Installing Vellmarch…"),
            std::nullopt },
    };
    for (const Row& row : rows) {
        // A finished tool before the current one is skipped.
        const InstallProgress progress = run({ { ToolId::git, ToolPhase::done }, { row.tool, row.phase } });
        EXPECT_EQ(progress.statusLabel(), row.label);
        EXPECT_EQ(progress.hint(), row.hint) << row.label.toStdString();
        EXPECT_FALSE(progress.isDone());
    }
    // Tools that are done, failed or cancelled are not current, so their words cannot appear
    // through the status line above and are checked directly.
    EXPECT_EQ(statusWord(ToolPhase::done), QStringLiteral("Installed"));
    EXPECT_EQ(statusWord(ToolPhase::failed), QStringLiteral("Failed"));
    EXPECT_EQ(statusWord(ToolPhase::cancelled), QStringLiteral("Cancelled"));
}

TEST(InstallProgressTest, FailedToolFollowedByCancelledOnesIsDone)
{
    // The failed entry carries an error text and the one after it never ran. Neither leaves work
    // to do, so no tool is current even though nothing succeeded.
    const InstallProgress progress
        = run({ { ToolId::flutter, ToolPhase::failed, 0, 0, std::nullopt, QStringLiteral("boom") },
            { ToolId::vellmarchCli, ToolPhase::cancelled } });
    EXPECT_TRUE(progress.isDone());
    EXPECT_EQ(progress.current(), nullptr);
}

TEST(InstallProgressTest, DownloadFractionAndBytes)
{
    InstallProgress progress = run({ downloading(ToolId::flutter, 250, 1000) });
    EXPECT_TRUE(progress.isDownloading());
    EXPECT_EQ(progress.fraction(), 0.25);
    EXPECT_EQ(progress.bytesReceived(), 250);
    EXPECT_EQ(progress.bytesTotal(), 1000);

    // No announced size: no fraction, no remaining time.
    progress = run({ downloading(ToolId::flutter, 250, 0) });
    EXPECT_FALSE(progress.fraction());
    EXPECT_EQ(progress.bytesTotal(), 0);
    EXPECT_FALSE(progress.eta(kStart + 10s));

    // More bytes than announced clamps to 1.
    progress = run({ downloading(ToolId::flutter, 1500, 1000) });
    EXPECT_EQ(progress.fraction(), 1.0);

    // Bytes count only while downloading.
    progress = run({ ToolProgress { ToolId::flutter, ToolPhase::verifying, 1000, 1000 } });
    EXPECT_EQ(progress.bytesReceived(), 0);
    EXPECT_EQ(progress.bytesTotal(), 0);
    EXPECT_FALSE(progress.fraction());
}

TEST(InstallProgressTest, RemainingTimeFollowsElapsedTimeAndFraction)
{
    struct Row {
        std::chrono::milliseconds elapsed;
        qint64 received;
        std::optional<std::chrono::milliseconds> eta;
    };
    // The expected value is elapsed * (1 - fraction) / fraction. With 250 of 1000 bytes after 10 s
    // that is 10 s * 0.75 / 0.25 = 30 s; with 11 of 1000 it is 10,000 ms * 989 / 11 = 899,090.9,
    // rounded to 899,091 ms. A fraction of 0.01 or less gives no estimate, and neither does a
    // complete download.
    const QList<Row> rows {
        { 10s, 250, 30s },
        { 2900ms, 250, std::nullopt }, // under three whole seconds
        { 3000ms, 500, 3s },
        { 10s, 10, std::nullopt }, // exactly 0.01
        { 10s, 11, 899'091ms },
        { 10s, 1000, std::nullopt }, // complete
        { 10s, 0, std::nullopt },
    };
    for (const Row& row : rows) {
        const InstallProgress progress = run({ downloading(ToolId::flutter, row.received, 1000) });
        EXPECT_EQ(progress.eta(kStart + row.elapsed), row.eta) << row.elapsed.count() << " " << row.received;
    }
    // No start time: nothing to judge by.
    EXPECT_FALSE(
        run({ ToolProgress { ToolId::flutter, ToolPhase::downloading, 250, 1000 } }).eta(kStart + 10s));
}

TEST(InstallProgressTest, RemainingTimeReadsTheInjectedClock)
{
    TestClock clock(kStart);
    // Declared after the clock it installs, so it is destroyed first and the clock outlives its
    // use.
    ScopedClock scoped(clock);
    const InstallProgress progress = run({ downloading(ToolId::flutter, 250, 1000) });
    // The clock still stands at kStart, so no time has passed and there is no estimate yet.
    EXPECT_FALSE(progress.eta());
    clock.advance(10s);
    // The progress object is unchanged since the check above; only the clock moved, so eta() must
    // read it at each call. 250 of 1000 bytes in 10 s leaves 30 s.
    EXPECT_EQ(progress.eta(), std::chrono::milliseconds(30s));
}

TEST(InstallProgressTest, CopyWithReplacesOnlyGivenFields)
{
    const ToolProgress start { ToolId::flutter, ToolPhase::downloading, 10, 100, kStart,
        QStringLiteral("old") };
    // Arguments left out, or given as std::nullopt as in the second copy, keep the old value. The
    // start time and the error therefore survive a change of phase unless the caller passes new
    // ones.
    const ToolProgress next = start.copyWith(ToolPhase::verifying);
    EXPECT_EQ(next.phase, ToolPhase::verifying);
    EXPECT_EQ(next.receivedBytes, 10);
    EXPECT_EQ(next.totalBytes, 100);
    EXPECT_EQ(next.phaseStartedAt, kStart);
    EXPECT_EQ(next.error, QStringLiteral("old"));
    const ToolProgress bytes = start.copyWith(std::nullopt, 50, 200, kStart + 1s, QStringLiteral("new"));
    EXPECT_EQ(bytes.phase, ToolPhase::downloading);
    EXPECT_EQ(bytes.receivedBytes, 50);
    EXPECT_EQ(bytes.totalBytes, 200);
    EXPECT_EQ(bytes.phaseStartedAt, kStart + 1s);
    EXPECT_EQ(bytes.error, QStringLiteral("new"));

    const InstallProgress queued = InstallProgress::queued({ ToolId::flutter, ToolId::vellmarchCli });
    ASSERT_EQ(queued.tools().size(), 2);
    EXPECT_EQ(queued.tools()[1], (ToolProgress { ToolId::vellmarchCli }));
    // withTool() finds the entry to replace by its tool id: next is for Flutter, so it takes the
    // first place and the order stays.
    EXPECT_EQ(queued.withTool(next).tools()[0], next);
}

} // namespace
} // namespace corvane
