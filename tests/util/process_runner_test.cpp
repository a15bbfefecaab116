/*
 * Starts real child processes through runProcess and checks the ProcessResult each one gives. The
 * first two tests block on the coroutine with QCoro::waitFor. The time limit test starts it and
 * polls instead, because the test itself has to move the installed TestClock forward while the
 * processes are running.
 */
#include "app/util/clock.h"
#include "app/util/process_runner.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <csignal>
#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono_literals;
using corvane::test::TempDir;

namespace {

TEST(RunProcess, ExactEnvironmentWorkingFolderInputAndOutput)
{
    TempDir dir;
    ProcessSpec spec;
    spec.program = "/bin/sh";
    // Printing "unset" for HOME shows that the map replaces the inherited environment instead of
    // adding to it. cat returns only at end of input, so standard input must be closed after the
    // text.
    spec.arguments = { "-c", "pwd; echo \"$ONLY:${HOME:-unset}\"; cat; echo err >&2; exit 3" };
    spec.environment = EnvMap { { "ONLY", "yes" } };
    spec.workingDirectory = dir.path();
    spec.standardInput = "from stdin\n";
    const ProcessResult result = QCoro::waitFor(runProcess(spec));
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(QString::fromUtf8(result.standardOutput), dir.path() + "\nyes:unset\nfrom stdin\n");
    EXPECT_EQ(result.standardError, "err\n");
}

TEST(RunProcess, AMissingProgramIsReportedNotThrown)
{
    ProcessSpec spec;
    spec.program = "/nonexistent/tool";
    const ProcessResult result = QCoro::waitFor(runProcess(spec));
    EXPECT_FALSE(result.started);
    EXPECT_TRUE(result.errorText.contains("/nonexistent/tool"));
}

TEST(RunProcess, TimeLimitKillsTheWholeGroup)
{
    TestClock clock;
    ScopedClock installed(clock);
    TempDir dir;
    const QString pidFile = dir.file("grandchild.pid");
    ProcessSpec spec;
    spec.program = "/bin/sh";
    // The grandchild would keep running (and keep the output pipe open) if only the shell died.
    spec.arguments = { "-c", QStringLiteral("sleep 60 & echo $! > '%1'; wait").arg(pidFile) };
    spec.ownProcessGroup = true;
    spec.timeout = 5s;
    std::optional<ProcessResult> result;
    // The spec is a by-value parameter, so the coroutine keeps its own copy after this statement;
    // captures would die with the temporary lambda.
    auto task = [](ProcessSpec s, std::optional<ProcessResult>& out) -> QCoro::Task<> {
        out = co_await runProcess(std::move(s));
    }(spec, result);
    // A non-empty pid file proves the grandchild exists before the limit is made to expire.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(pidFile) && QFile(pidFile).size() > 0; }));
    EXPECT_FALSE(result.has_value());
    clock.advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->timedOut);
    EXPECT_FALSE(result->succeeded());
    const pid_t grandchild = test::readFile(pidFile).trimmed().toInt();
    // An unreadable pid would become 0, and kill(0, 0) addresses the test's own process group.
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(test::waitUntil([&] { return ::kill(grandchild, 0) != 0; }));
}

} // namespace
