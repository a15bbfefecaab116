/*
 * Runs real programs through Pty::spawn and the shipped native library, and judges them by exit
 * status, terminal output and whether the process still exists. Waiting goes through waitUntil,
 * with kWaitMs as the limit, so that events can arrive meanwhile. The fixture brackets each test:
 * SetUp loads the library and records the open descriptors, TearDown waits for no live sessions
 * and the same descriptor count. A test must therefore close or destroy the sessions it spawned.
 */
#include "packages/termwell/lib/pty_driver.h"
#include "packages/termwell/lib/pty_exception.h"
#include "tests/pty_binding/binding_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

// These run the shipped library the way the application does: loaded from beside libapp.so.
namespace termwell {

using namespace corvane::test;

namespace {

constexpr int kWaitMs = kHangMs;

// The replaced environment keeps results independent of the caller's PATH and TERM. The size is
// given as columns, then rows.
PtySpawnOptions shell(const QString& script)
{
    PtySpawnOptions options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = { QStringLiteral("-c"), script };
    options.environment
        = PtyReplacedEnvironment({ { "PATH", "/usr/local/bin:/usr/bin:/bin" }, { "TERM", "dumb" } });
    options.size = PtySize { 80, 24 };
    return options;
}

// A timeout is recorded but does not stop the test, so the returned outcome may hold neither value
// nor error. Check before dereferencing.
template <typename T> std::shared_ptr<TaskOutcome<T>> waitForOutcome(QCoro::Task<T>&& task)
{
    auto outcome = startTask(std::move(task));
    EXPECT_TRUE(waitUntil([&] { return outcome->finished; }, kWaitMs));
    return outcome;
}

std::int64_t liveSessions()
{
    // decltype does not evaluate its operand, so the cast follows the declared signature without
    // linking against the function; the address comes from the loaded library.
    auto stats = reinterpret_cast<decltype(&::pty_debug_get_stats)>(
        lookupBundledSymbol(QStringLiteral("pty_debug_get_stats")));
    ::PtyDebugStats snapshot {};
    stats(&snapshot);
    return snapshot.counters[PTY_STAT_LIVE_SESSIONS];
}

// Reading the directory takes a descriptor itself, so the number is meant for comparing two
// readings, not as an exact count.
int openDescriptors()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Collects a session's output as it arrives.
struct Collector {
    QByteArray bytes;
    bool ended = false;
    // The callbacks hold this, so the collector must stay in place for as long as the session can
    // deliver.
    void attach(PtySession& session)
    {
        session.output().listen(
            [this](const QByteArray& chunk) { bytes += chunk; }, [this] { ended = true; });
    }
    // Searches everything gathered so far, so a text split over two chunks is still found.
    bool waitFor(const QByteArray& text)
    {
        return waitUntil([&] { return bytes.contains(text); }, kWaitMs);
    }
};

// Gives null after recording the failure, which is why callers assert on the pointer before using
// it.
std::unique_ptr<PtySession> spawn(const PtySpawnOptions& options)
{
    auto outcome = waitForOutcome(Pty::spawn(options));
    if (outcome->error)
        ADD_FAILURE() << errorText(outcome->error).toStdString();
    return outcome->value ? std::move(*outcome->value) : nullptr;
}

} // namespace

class binding_real : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading happens at the first spawn; the descriptor count is taken once it is loaded.
        auto warmup = spawn(shell(QStringLiteral("exit 0")));
        ASSERT_NE(warmup, nullptr);
        (void)waitForOutcome(warmup->close());
        warmup.reset();
        // The count is taken only after the native side has let go of the warm-up session;
        // otherwise its descriptors would raise the baseline.
        ASSERT_TRUE(waitUntil([] { return liveSessions() == 0; }, kWaitMs));
        m_descriptors = openDescriptors();
    }

    // The test's locals are gone by now, so a session it still owned has been destroyed. Both
    // checks wait, because native cleanup may finish later.
    void TearDown() override
    {
        EXPECT_TRUE(waitUntil([] { return liveSessions() == 0; }, kWaitMs))
            << "a native session was left behind";
        EXPECT_TRUE(waitUntil([this] { return openDescriptors() == m_descriptors; }, kWaitMs))
            << "descriptors left open: " << openDescriptors() - m_descriptors;
    }

    // Spawns a script that prints "ready" once it is set up, and waits for that.
    std::unique_ptr<PtySession> spawnReady(const QString& script, Collector& output)
    {
        auto session = spawn(shell(script));
        if (session) {
            // Listening must start before the wait, or "ready" would not reach the collector.
            output.attach(*session);
            EXPECT_TRUE(output.waitFor("ready"));
        }
        return session;
    }

    int m_descriptors = 0;
};

TEST_F(binding_real, output_exit_and_close)
{
    auto session = spawn(shell(QStringLiteral("printf 'hello\\n'; exit 3")));
    ASSERT_NE(session, nullptr);
    EXPECT_GT(session->pid(), 0);
    Collector output;
    output.attach(*session);
    auto done = waitForOutcome(session->done());
    ASSERT_EQ(done->error, nullptr) << errorText(done->error).toStdString();
    EXPECT_EQ(done->value, PtyExit::exitCode(3));
    // The terminal turns the program's newline into carriage return plus newline.
    EXPECT_TRUE(output.bytes.contains("hello\r\n")) << output.bytes.toStdString();
    EXPECT_TRUE(output.ended);
    auto closed = waitForOutcome(session->close());
    EXPECT_EQ(closed->error, nullptr);
    EXPECT_THROW((void)session->pid(), PtyClosedException);
}

TEST_F(binding_real, the_program_search_and_the_program_see_the_same_path)
{
    // The first PATH holds no shell: a search that took it would fail to start the program.
    PtySpawnOptions options = shell(QStringLiteral("echo \"path:$PATH\""));
    // A bare name, unlike /bin/sh, makes the spawn search PATH.
    options.executable = QStringLiteral("sh");
    options.environment = PtyReplacedEnvironment(
        { { "PATH", "/nonexistent" }, { "TERM", "dumb" }, { "PATH", "/usr/bin:/bin" } });
    auto session = spawn(options);
    ASSERT_NE(session, nullptr);
    Collector output;
    output.attach(*session);
    EXPECT_TRUE(output.waitFor("path:/usr/bin:/bin\r\n")) << output.bytes.toStdString();
    (void)waitForOutcome(session->done());
    (void)waitForOutcome(session->close());
}

TEST_F(binding_real, input_reaches_the_program)
{
    // Declared before the session and so destroyed after it. Echo is switched off before "ready",
    // so that the typed text does not come back as output.
    Collector output;
    auto session
        = spawnReady(QStringLiteral("stty -echo; echo ready; read line; echo \"got:$line\""), output);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->input().tryWrite(QByteArray("abc\n")), PtyWriteResult::accepted);
    EXPECT_TRUE(output.waitFor("got:abc"));
    // The 4 bytes written count as in flight until their completion event arrives, which may be
    // after the program has answered.
    EXPECT_TRUE(waitUntil([&] { return session->input().bytesInFlight() == 0; }, kWaitMs))
        << "the write-complete event frees the window";
    auto done = waitForOutcome(session->done());
    EXPECT_EQ(done->value, PtyExit::exitCode(0));
    (void)waitForOutcome(session->close());
}

TEST_F(binding_real, resize_changes_the_terminal_size)
{
    Collector output;
    auto session = spawnReady(QStringLiteral("stty -echo; echo ready; read x; stty size"), output);
    ASSERT_NE(session, nullptr);
    // The script is held in read until the newline below, so stty runs after the resize. It prints
    // rows first: 91 columns by 33 rows reads "33 91".
    session->resize(PtySize { 91, 33 });
    ASSERT_EQ(session->input().tryWrite(QByteArray("\n")), PtyWriteResult::accepted);
    EXPECT_TRUE(output.waitFor("33 91")) << output.bytes.toStdString();
    (void)waitForOutcome(session->close());
}

TEST_F(binding_real, interrupt_reaches_the_foreground_program)
{
    Collector output;
    auto session = spawnReady(QStringLiteral("echo ready; exec sleep 30"), output);
    ASSERT_NE(session, nullptr);
    // Only started, not waited for: the task has to be pending while signals are sent.
    auto done = startTask(session->done());
    // The shell replaces itself with sleep after printing; give the exec a moment by retrying.
    ASSERT_TRUE(waitUntil(
        [&] {
            // One signal per round, then up to 200 ms for the exit to arrive before the next try.
            session->sendSignal(PosixSignal::sigint);
            return waitUntil([&] { return done->finished; }, 200);
        },
        kWaitMs));
    EXPECT_EQ(done->value, PtyExit::signalExit(SIGINT));
    (void)waitForOutcome(session->close());
}

TEST_F(binding_real, kill_ends_the_program_and_close_after_it_releases)
{
    auto session = spawn(shell(QStringLiteral("sleep 30")));
    ASSERT_NE(session, nullptr);
    session->kill();
    auto done = waitForOutcome(session->done());
    EXPECT_EQ(done->value, PtyExit::signalExit(SIGKILL));
    (void)waitForOutcome(session->close());
}

TEST_F(binding_real, closing_a_running_session_kills_it)
{
    auto session = spawn(shell(QStringLiteral("sleep 30")));
    ASSERT_NE(session, nullptr);
    // Read before the close, since pid() throws afterwards.
    const auto pid = static_cast<pid_t>(session->pid());
    auto closed = waitForOutcome(session->close());
    EXPECT_EQ(closed->error, nullptr);
    // The exit result can still be asked for after the close.
    auto done = waitForOutcome(session->done());
    ASSERT_TRUE(done->value.has_value()) << errorText(done->error).toStdString();
    EXPECT_TRUE(done->value->isSignal());
    // Signal 0 sends nothing and only tests whether the process exists. An unreaped child still
    // counts as existing, so this also waits for the reaping.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0; }, kWaitMs));
}

TEST_F(binding_real, destroying_a_running_session_abandons_it)
{
    auto session = spawn(shell(QStringLiteral("sleep 30")));
    ASSERT_NE(session, nullptr);
    const auto pid = static_cast<pid_t>(session->pid());
    session.reset();
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid, 0) != 0; }, kWaitMs)) << "the process tree is killed";
}

TEST_F(binding_real, a_program_that_is_not_there_fails_the_spawn_after_closing)
{
    PtySpawnOptions options = shell(QString());
    options.executable = QStringLiteral("corvane-no-such-program");
    options.arguments.clear();
    // Calls Pty::spawn directly because the helper would record the expected error as a test
    // failure.
    auto outcome = waitForOutcome(Pty::spawn(options));
    ASSERT_NE(outcome->error, nullptr);
    try {
        std::rethrow_exception(outcome->error);
    } catch (const PtySpawnException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("PTY process failed to spawn"));
        ASSERT_TRUE(error.nativeError().has_value());
        EXPECT_EQ(error.nativeError()->kind, PtyErrorKind::notFound);
    }
}

TEST_F(binding_real, a_flood_arrives_whole_through_the_window)
{
    // 4 MiB is sixteen output windows: credit must come back for the stream to finish.
    auto session = spawn(shell(QStringLiteral("stty -opost; head -c 4194304 /dev/zero | tr '\\0' x")));
    ASSERT_NE(session, nullptr);
    qsizetype received = 0;
    // tr turns the zero bytes into x, so counting x measures the payload alone.
    session->output().listen([&](const QByteArray& chunk) { received += chunk.count('x'); });
    auto done = waitForOutcome(session->done());
    EXPECT_EQ(done->value, PtyExit::exitCode(0));
    // Sixteen windows of 262144 bytes make 4194304. The total can be compared here because done
    // waits for the output to be delivered.
    EXPECT_EQ(received, 4'194'304);
    (void)waitForOutcome(session->close());
}

} // namespace termwell
