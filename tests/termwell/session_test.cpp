// Sessions end to end: exit records, output credit, input tokens and the writable rule,
// signals, closing in every phase, abandoning, and the order of the closing event.
#include "support/session_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace termwell::test {
namespace {

// Runs real child programs under a pseudo-terminal and checks the events and return values that
// come back. A test fills a SpawnSpec through shell() or child(), starts it with a SessionRun,
// waits for events or output text, and then drives the session through the pty_session_* calls.
// Events arrive asynchronously, so waits come before the checks that rely on them. A run ends in
// closeAndRelease(), or in forgetSession() where the reference is dropped another way, and the
// handle is not used after that. Tests that look for leftovers take currentResources() first and
// expect an empty string from leftOverSince() last.
SpawnSpec shell(const std::string& script)
{
    SpawnSpec spec;
    spec.program = "/bin/sh";
    spec.arguments = { "-c", script };
    return spec;
}

// The first argument selects what the test program does, such as flood, consume or detach. No
// shell is involved, so arguments reach it unsplit.
SpawnSpec child(std::vector<std::string> arguments)
{
    SpawnSpec spec;
    spec.program = testChild();
    spec.arguments = std::move(arguments);
    return spec;
}

// Index 0 gives 7, index 1 gives 38 and index 8 wraps to 4 (255 % 251). The sequence repeats after
// 251 bytes, which divides no power of two, so a lost or doubled block of 4096 bytes shifts it by
// 80 places and is noticed. The flood child has to produce the same formula.
uint8_t patternByte(uint64_t index) { return static_cast<uint8_t>((index * 31 + 7) % 251); }

// Position 0 of the string must be the very first byte the child wrote. An empty or truncated
// string passes too, so callers compare the length separately.
bool isPattern(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<uint8_t>(bytes[i]) != patternByte(i))
            return false;
    }
    return true;
}

size_t count(const std::vector<int32_t>& codes, int32_t code)
{
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
}

// Output can only be shown not to arrive by watching for a while; this is a check of the
// absence of events, not a limit of the library.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

// Runs one child that exits and one that dies from a signal, then checks the session in three
// states: ended but open, used after the end, and closed.
TEST(termwell_session, exitRecordsAndTheOrderOfEvents)
{
    Resources before = currentResources();
    struct Row {
        std::string script;
        int32_t kind;
        int64_t value;
    };
    // Kind 0 carries an exit status and kind 1 a signal number. In the second script the shell
    // kills itself, so the record must read 1 and 9.
    for (const Row& row : { Row { "echo hello; exit 3", 0, 3 }, Row { "kill -9 $$", 1, 9 } }) {
        SCOPED_TRACE(row.script);
        SessionRun run;
        ASSERT_TRUE(run.start(shell(row.script)));
        // The four waits only require that each event arrives; they say nothing about the order
        // among them.
        ASSERT_TRUE(run.waitForCode(PTY_EVENT_PROCESS_EXIT));
        ASSERT_TRUE(run.waitForCode(PTY_EVENT_INPUT_CLOSED));
        ASSERT_TRUE(run.waitForCode(PTY_EVENT_OUTPUT_CLOSED));
        ASSERT_TRUE(run.waitForCode(PTY_EVENT_SPAWNED));
        Event spawned = *run.first(PTY_EVENT_SPAWNED);
        EXPECT_EQ(spawned.values.size(), 3u);
        EXPECT_EQ(spawned.int64At(1), pty_session_pid(run.session));
        EXPECT_EQ(spawned.int64At(2), 7);
        Event exit = *run.first(PTY_EVENT_PROCESS_EXIT);
        EXPECT_EQ(exit.int32At(1), row.kind);
        EXPECT_EQ(exit.int64At(2), row.value);
        // The terminal turns the newline of echo into "\r\n". The killed shell prints nothing
        // worth comparing, so only the first row checks output.
        if (row.kind == 0) {
            EXPECT_EQ(run.output(), "hello\r\n");
        }
        // Nothing more until the session is asked to close.
        auto codes = run.codesWithoutOutput();
        EXPECT_EQ(count(codes, PTY_EVENT_OUTPUT_CLOSED), 1u);
        EXPECT_EQ(count(codes, PTY_EVENT_SESSION_CLOSED), 0u);
        Event inputClosed = *run.first(PTY_EVENT_INPUT_CLOSED);
        // The text reads domain/kind/code and then the message; 32 is EPIPE on Linux.
        EXPECT_EQ(inputClosed.errorText(), "1/7/32 PTY input closed: Broken pipe");
        int64_t pid = pty_session_pid(run.session);
        EXPECT_TRUE(waitUntilGone(pid)); // reaped by the supervisor once released
        PtyError error;
        // Signalling a child that has already ended counts as success and is no error, so a caller
        // racing with the exit needs no special case. A write in the same state is answered with
        // PTY_WRITE_CLOSED.
        EXPECT_EQ(pty_session_send_signal(run.session, SIGTERM, 0, &error), 1);
        const uint8_t byte = 'x';
        EXPECT_EQ(pty_session_try_write(run.session, 1, &byte, 1, &error), PTY_WRITE_CLOSED);
        EXPECT_TRUE(run.closeAndRelease());
        codes = run.codesWithoutOutput();
        EXPECT_EQ(codes.back(), PTY_EVENT_SESSION_CLOSED);
        EXPECT_EQ(count(codes, PTY_EVENT_SESSION_CLOSED), 1u);
        // The five are spawned, process exit, input closed, output closed and session closed, so
        // no event was repeated by the late signal, the late write or the close.
        EXPECT_EQ(codes.size(), 5u);
    }
    // Compared outside the loop, when both SessionRun objects have been destroyed.
    EXPECT_EQ(leftOverSince(before), "");
}

// The script blocks in read between its two stty calls. That gives the test a fixed point at which
// to resize, and the line it then writes lets the second stty report the new size.
TEST(termwell_session, terminalNameSizeAndResize)
{
    SessionRun run;
    SpawnSpec spec = shell("tty; stty size; read line; stty size");
    spec.size = { 30, 90, 0, 0 };
    ASSERT_TRUE(run.start(spec));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_SPAWNED));
    ASSERT_TRUE(run.waitForOutput("30 90\r\n")) << run.output();
    // rfind with position 0 is a prefix test: the output of tty comes first and must name a
    // pseudo-terminal.
    EXPECT_EQ(run.output().rfind("/dev/pts/", 0), 0u) << run.output();
    PtyError error;
    // Zero rows are refused before anything changes; the valid resize that follows works on the
    // same session.
    EXPECT_EQ(pty_session_resize(run.session, PtySize { 0, 10, 0, 0 }, &error), 0);
    EXPECT_STREQ(error.message, "invalid Unix PTY size");
    ASSERT_EQ(pty_session_resize(run.session, PtySize { 40, 100, 0, 0 }, &error), 1) << error.message;
    const char line[] = "go\n";
    // The length 3 leaves out the terminating zero byte. Token 77 is the caller's own number and
    // comes back in the write-complete event.
    EXPECT_EQ(pty_session_try_write(run.session, 77, reinterpret_cast<const uint8_t*>(line), 3, &error),
        PTY_WRITE_ACCEPTED);
    ASSERT_TRUE(run.waitForOutput("40 100\r\n")) << run.output();
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_WRITE_COMPLETE));
    EXPECT_EQ(run.first(PTY_EVENT_WRITE_COMPLETE)->int64At(1), 77);
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_PROCESS_EXIT));
    EXPECT_TRUE(run.closeAndRelease());
    // A null handle is reported like a closed session instead of being dereferenced.
    EXPECT_EQ(pty_session_resize(nullptr, PtySize { 24, 80, 0, 0 }, &error), 0);
    EXPECT_STREQ(error.message, "PTY session is closed");
}

// Output credit is a byte budget: each delivered byte uses it up and an acknowledgement restores
// it, up to one window. The flood is 16 windows long, so the child cannot finish unless the test
// keeps acknowledging.
TEST(termwell_session, outputStopsAtTheCreditAndResumesOnAcknowledgement)
{
    const uint64_t total = 1 << 20;
    const uint64_t window = 64 * 1024;
    SessionRun run;
    SpawnSpec spec = child({ "flood", std::to_string(total) });
    spec.outputWindow = window;
    ASSERT_TRUE(run.start(spec));
    ASSERT_TRUE(run.waitForOutputBytes(window));
    // The wait gives surplus output time to show up; without it the equality below could hold
    // merely because the next event had not arrived yet.
    settle();
    EXPECT_EQ(run.outputBytes(), window);
    // More than the window at once caps the credit at the window.
    pty_session_ack_output(run.session, UINT64_MAX);
    ASSERT_TRUE(run.waitForOutputBytes(2 * window));
    settle();
    EXPECT_EQ(run.outputBytes(), 2 * window);
    EXPECT_EQ(count(run.codes(), PTY_EVENT_PROCESS_EXIT), 0u); // held back by the terminal

    // A consumer that acknowledges what it got receives every byte, in order.
    uint64_t acknowledged = 2 * window;
    pty_session_ack_output(run.session, window);
    // A stalled session would keep the loop below polling forever, so the deadline turns a hang
    // into a failure that reports how far the output got.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!run.first(PTY_EVENT_OUTPUT_CLOSED)) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << run.outputBytes() << " bytes arrived";
        uint64_t seen = run.outputBytes();
        // After each pass, acknowledged holds the last seen count plus one window, so subtracting
        // the window gives that count back. A pass at 200000 stores 265536; if 210000 bytes are
        // seen next, exactly 10000 are acknowledged. With no new bytes the call is skipped.
        if (seen > acknowledged - window) {
            pty_session_ack_output(run.session, seen - (acknowledged - window));
            acknowledged = seen + window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string bytes = run.output();
    EXPECT_EQ(bytes.size(), total);
    EXPECT_TRUE(isPattern(bytes));
    for (const Event& event : run.events()) {
        if (event.code() == PTY_EVENT_OUTPUT) {
            // No output event is empty, and none exceeds 16384 bytes, so a 64 KiB window takes at
            // least four events.
            EXPECT_GE(event.bytesAt(1).size(), 1u);
            EXPECT_LE(event.bytesAt(1).size(), 16384u);
        }
    }
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_PROCESS_EXIT));
    EXPECT_EQ(run.first(PTY_EVENT_PROCESS_EXIT)->int64At(2), 0);
    EXPECT_TRUE(run.closeAndRelease());
}

TEST(termwell_session, childThatEndsWhileItsOutputIsHeldBackStillEndsTheOutput)
{
    // The child's end is seen while there is no credit; the rest then arrives in reads that
    // never block, and the output must still end.
    const uint64_t window = 4096;
    // This makes 9192 bytes: two full windows and a rest of 1000. It is small enough for the child
    // to write everything and exit before the first acknowledgement, unlike the 1 MiB flood above.
    const uint64_t total = 2 * window + 1000;
    SessionRun run;
    SpawnSpec spec = child({ "flood", std::to_string(total) });
    spec.outputWindow = window;
    ASSERT_TRUE(run.start(spec));
    // The exit has to be awaited before any acknowledgement, otherwise the child's end might be
    // seen while credit is available and the case under test would not occur.
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_PROCESS_EXIT));
    ASSERT_TRUE(run.waitForOutputBytes(window));
    pty_session_ack_output(run.session, window);
    ASSERT_TRUE(run.waitForOutputBytes(2 * window));
    // The last 1000 bytes fit into this credit, so the output has to end without a further
    // acknowledgement.
    pty_session_ack_output(run.session, window);
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_OUTPUT_CLOSED)) << run.outputBytes() << " bytes arrived";
    EXPECT_EQ(run.outputBytes(), total);
    EXPECT_TRUE(isPattern(run.output()));
    EXPECT_TRUE(run.closeAndRelease());
}

TEST(termwell_session, discardingOutputNeverBlocksTheChild)
{
    SessionRun run;
    SpawnSpec spec = child({ "flood", std::to_string(4 << 20) });
    spec.outputWindow = 4096;
    ASSERT_TRUE(run.start(spec));
    // Waiting for the whole window pins down the moment of the discard: the credit is used up, so
    // exactly 4096 bytes were delivered and the count must stay there.
    ASSERT_TRUE(run.waitForOutputBytes(4096));
    pty_session_discard_output(run.session);
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_PROCESS_EXIT));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_OUTPUT_CLOSED));
    EXPECT_EQ(run.outputBytes(), 4096u);
    // Exit status 0 for a 4 MiB flood shows that the child wrote to its end and was not stopped by
    // the discard.
    EXPECT_EQ(run.first(PTY_EVENT_PROCESS_EXIT)->int64At(2), 0);
    EXPECT_TRUE(run.closeAndRelease());
}

// Sends 480000 bytes in eight chunks. The child answers with the length and a hash of what it
// read, which proves content and order, while the tokens prove the order of the completions.
TEST(termwell_session, inputArrivesInOrderWithItsTokens)
{
    SessionRun run;
    const uint64_t chunk = 60000;
    const int chunks = 8;
    ASSERT_TRUE(run.start(child({ "consume", std::to_string(chunk * chunks) })));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_SPAWNED));
    ASSERT_TRUE(run.waitForOutput("ready"));
    std::vector<uint8_t> data(chunk * chunks);
    uint64_t hash = 1469598103934665603ULL;
    for (size_t i = 0; i < data.size(); ++i) {
        // The term i * 7 alone repeats every 256 bytes. Adding i / 251 breaks that: index 0 gives
        // 0, but index 256 gives 1793 & 0xff = 1, so swapped blocks change the data.
        data[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xff);
        // Xor followed by multiplication makes the hash depend on byte order. The unsigned product
        // wraps at 64 bits by definition; the child must use the same start value and multiplier.
        hash = (hash ^ data[i]) * 1099511628211ULL;
    }
    PtyError error;
    // An empty write is an error, and its token 1 must never complete: the token list below has no
    // place for it.
    EXPECT_EQ(pty_session_try_write(run.session, 1, data.data(), 0, &error), PTY_WRITE_ERROR);
    EXPECT_STREQ(error.message, "invalid PTY input write");
    for (int i = 0; i < chunks; ++i) {
        // There is no retry, so a single refusal for lack of window ends the test.
        ASSERT_EQ(pty_session_try_write(run.session, 100 + i, data.data() + i * chunk, chunk, &error),
            PTY_WRITE_ACCEPTED)
            << error.message;
    }
    ASSERT_TRUE(run.waitForOutput("consumed " + std::to_string(chunk * chunks) + " " + std::to_string(hash)))
        << run.output();
    std::vector<int64_t> tokens;
    for (const Event& event : run.events()) {
        if (event.code() == PTY_EVENT_WRITE_COMPLETE)
            tokens.push_back(event.int64At(1));
    }
    EXPECT_EQ(tokens, (std::vector<int64_t> { 100, 101, 102, 103, 104, 105, 106, 107 }));
    EXPECT_TRUE(run.closeAndRelease());
}

TEST(termwell_session, writableFollowsARefusedWriteOnceHalfTheWindowIsFree)
{
    SessionRun run;
    const uint64_t window = 256 * 1024;
    const uint64_t piece = 32 * 1024;
    // The child wants 4 MiB, while the loop below offers at most 100 pieces, or 3276800 bytes. It
    // therefore still wants input when the last write is made.
    SpawnSpec spec = child({ "consume", std::to_string(4 << 20), "hold" });
    spec.inputWindow = window;
    ASSERT_TRUE(run.start(spec));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_SPAWNED));
    ASSERT_TRUE(run.waitForOutput("ready"));
    std::vector<uint8_t> data(piece, 'a');
    PtyError error;
    // The child does not read yet: the terminal fills, then the window.
    uint64_t token = 0;
    int32_t result = PTY_WRITE_ACCEPTED;
    for (int i = 0; i < 100 && result == PTY_WRITE_ACCEPTED; ++i)
        result = pty_session_try_write(run.session, ++token, data.data(), piece, &error);
    // The refused attempt used up a token as well, so the last accepted write is token - 1. If the
    // tenth piece is refused, token is 10 and write 9 is the last to complete.
    ASSERT_EQ(result, PTY_WRITE_BACKPRESSURED);
    PtyDebugStats stats {};
    pty_debug_get_stats(&stats);
    EXPECT_GT(stats.counters[PTY_STAT_INPUT_CHUNKS], 0);
    EXPECT_EQ(count(run.codes(), PTY_EVENT_WRITABLE), 0u);
    // SIGUSR1 makes the holding child start reading, which frees the window piece by piece.
    ASSERT_EQ(pty_session_send_signal(run.session, SIGUSR1, 0, &error), 1) << error.message;
    ASSERT_TRUE(run.waitForWriteComplete(token - 1));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_WRITABLE));
    // At the moment of the event at most half the window was pending.
    size_t completedBefore = 0;
    for (const Event& event : run.events()) {
        if (event.code() == PTY_EVENT_WRITABLE)
            break;
        if (event.code() == PTY_EVENT_WRITE_COMPLETE)
            ++completedBefore;
    }
    // Accepted minus completed bytes are what was still pending. Half the window is four pieces,
    // so with nine accepted pieces at least five must have completed before the event.
    EXPECT_GE(completedBefore * piece, (token - 1) * piece - window / 2);
    // Another one needs another refusal.
    ASSERT_EQ(pty_session_try_write(run.session, ++token, data.data(), piece, &error), PTY_WRITE_ACCEPTED);
    ASSERT_TRUE(run.waitForWriteComplete(token));
    EXPECT_EQ(count(run.codes(), PTY_EVENT_WRITABLE), 1u);
    EXPECT_TRUE(run.closeAndRelease());
}

TEST(termwell_session, signalsKillAndTheirArgumentChecks)
{
    SessionRun run;
    // The empty trap makes the shell ignore both signals, and the sleeps it starts inherit that.
    // It survives every SIGTERM sent below and only SIGKILL can end it.
    ASSERT_TRUE(run.start(shell("trap '' TERM INT; echo ready; while :; do sleep 1; done")));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_SPAWNED));
    ASSERT_TRUE(run.waitForOutput("ready"));
    PtyError error;
    struct Row {
        int32_t signal;
        int32_t target;
    };
    // The rows step just outside the accepted ranges: signals 1 to 64 and targets 0 to 2. Signal
    // 0, a mere existence probe in POSIX, is refused too.
    for (Row row : { Row { 0, 0 }, Row { 65, 0 }, Row { 1, 3 }, Row { 1, -1 } }) {
        EXPECT_EQ(pty_session_send_signal(run.session, row.signal, row.target, &error), 0);
        EXPECT_STREQ(error.message, "invalid POSIX signal target");
        EXPECT_EQ(error.kind, PTY_ERROR_INVALID_ARGUMENT);
    }
    // A result of 1 means the signal was sent, not that it had any effect.
    for (int32_t target : { 0, 1, 2 })
        EXPECT_EQ(pty_session_send_signal(run.session, SIGTERM, target, &error), 1) << error.message;
    EXPECT_EQ(pty_session_kill(run.session, &error), 1);
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_PROCESS_EXIT));
    Event exit = *run.first(PTY_EVENT_PROCESS_EXIT);
    EXPECT_EQ(exit.int32At(1), 1);
    EXPECT_EQ(exit.int64At(2), SIGKILL);
    EXPECT_EQ(pty_session_kill(run.session, &error), 1);
    EXPECT_EQ(pty_session_kill(nullptr, &error), 0);
    EXPECT_STREQ(error.message, "PTY session is closed");
    EXPECT_TRUE(run.closeAndRelease());
}

TEST(termwell_session, signalToTheForegroundGroupWhenThereIsNoneSendsNothing)
{
    SessionRun run;
    ASSERT_TRUE(run.start(child({ "detach" })));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_SPAWNED));
    ASSERT_TRUE(run.waitForOutput("detached"));
    PtyError error;
    // Target 2 is the terminal's foreground group. Having none is no error: the call returns 1 and
    // leaves the error kind at 0.
    EXPECT_EQ(pty_session_send_signal(run.session, SIGTERM, 2, &error), 1) << error.message;
    EXPECT_EQ(error.kind, 0) << error.message;
    settle();
    EXPECT_FALSE(run.first(PTY_EVENT_PROCESS_EXIT).has_value()) << "the child was signalled";
    // The child's own group is still there to be signalled.
    EXPECT_EQ(pty_session_send_signal(run.session, SIGTERM, 1, &error), 1) << error.message;
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_PROCESS_EXIT));
    Event exit = *run.first(PTY_EVENT_PROCESS_EXIT);
    EXPECT_EQ(exit.int32At(1), 1);
    // Dying from this SIGTERM shows that the child does not ignore the signal, which is what gives
    // the silence after the first one its meaning.
    EXPECT_EQ(exit.int64At(2), SIGTERM);
    EXPECT_TRUE(run.closeAndRelease());
}

// The inner block destroys the SessionRun before the leftovers are compared. The pid is read
// before closing because the handle is given up there.
TEST(termwell_session, closingAChildThatIgnoresTerminationKillsIt)
{
    Resources before = currentResources();
    {
        SessionRun run;
        ASSERT_TRUE(run.start(shell("trap '' TERM HUP INT; echo ready; while :; do sleep 1; done")));
        ASSERT_TRUE(run.waitForCode(PTY_EVENT_SPAWNED));
        ASSERT_TRUE(run.waitForOutput("ready"));
        int64_t pid = pty_session_pid(run.session);
        EXPECT_TRUE(run.closeAndRelease());
        auto codes = run.codesWithoutOutput();
        EXPECT_EQ(codes.back(), PTY_EVENT_SESSION_CLOSED);
        EXPECT_EQ(run.first(PTY_EVENT_PROCESS_EXIT)->int64At(2), SIGKILL);
        EXPECT_TRUE(waitUntilGone(pid));
    }
    EXPECT_EQ(leftOverSince(before), "");
}

TEST(termwell_session, grandchildInItsOwnSessionDoesNotHoldTheSessionOpen)
{
    Resources before = currentResources();
    int64_t grandchild = 0;
    {
        SessionRun run;
        // A background job of a non-interactive shell leads no process group, so setsid need not
        // fork and $! remains the pid of the sleep.
        ASSERT_TRUE(run.start(shell("setsid sleep 60 & echo \"grandchild $!\"; wait")));
        ASSERT_TRUE(run.waitForOutput("\r\n"));
        // The wait for the line end guarantees that the number is complete. Parsing starts after
        // the first space and stops at the carriage return.
        grandchild = std::stoll(run.output().substr(run.output().find(' ') + 1));
        EXPECT_TRUE(run.closeAndRelease());
        auto codes = run.codesWithoutOutput();
        EXPECT_EQ(codes.back(), PTY_EVENT_SESSION_CLOSED);
        EXPECT_EQ(count(codes, PTY_EVENT_OUTPUT_CLOSED), 1u);
        EXPECT_EQ(count(codes, PTY_EVENT_INPUT_CLOSED), 1u);
        EXPECT_EQ(run.first(PTY_EVENT_PROCESS_EXIT)->int64At(2), SIGKILL);
    }
    // It left our terminal's session on purpose; ending it is the test's own clean-up.
    EXPECT_TRUE(processExists(grandchild));
    kill(static_cast<pid_t>(grandchild), SIGKILL);
    // Retries only when a signal interrupts the wait; success or an error such as ECHILD ends the
    // loop.
    while (waitpid(static_cast<pid_t>(grandchild), nullptr, 0) < 0 && errno == EINTR) { }
    EXPECT_EQ(leftOverSince(before), "");
}

TEST(termwell_session, abandonedSessionPostsNothingMoreAndCleansUp)
{
    Resources before = currentResources();
    SessionRun run;
    ASSERT_TRUE(run.start(shell("echo ready; sleep 60")));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_SPAWNED));
    ASSERT_TRUE(run.waitForOutput("ready"));
    int64_t pid = pty_session_pid(run.session);
    size_t seen = run.events().size();
    // The first call drops the caller's reference; a second call is only legal on a handle
    // somebody still holds, so the test keeps one of its own to show that it does nothing.
    pty_session_retain(run.session);
    pty_session_abandon(run.session);
    pty_session_abandon(run.session);
    pty_session_release(run.session);
    run.forgetSession();
    EXPECT_EQ(leftOverSince(before), "");
    // Compared after the leftover check, so an event posted during the clean-up would be counted
    // as well.
    EXPECT_EQ(run.events().size(), seen);
    EXPECT_TRUE(waitUntilGone(pid));
}

TEST(termwell_session, refusedPostAbandonsTheSessionAndDropsTheApplicationReference)
{
    Resources before = currentResources();
    SessionRun run;
    // Set before the start so that the session's very first post is refused. The start itself
    // still succeeds, because posting happens later.
    TestRuntime::instance().refuse(run.port);
    ASSERT_TRUE(run.start(shell("sleep 60")));
    // The library released the application's reference itself: the test must not.
    run.forgetSession();
    EXPECT_EQ(leftOverSince(before), "");
    EXPECT_TRUE(run.events().empty());
}

TEST(termwell_session, manySpawnAndCloseCyclesLeaveNothingBehind)
{
    Resources before = currentResources();
    std::vector<int64_t> pids;
    for (int i = 0; i < 200; ++i) {
        SessionRun run;
        // Odd rounds run a shell that exits at once, even rounds a child with 100000 bytes of
        // output.
        ASSERT_TRUE(run.start(i % 2 ? shell("exit 0") : child({ "flood", "100000" })))
            << run.startError.message;
        // These 50 rounds are all floods. The close may overtake the spawn, so no pid is recorded
        // for them.
        if (i % 4 == 0) {
            // Closed while still starting or just running.
            EXPECT_TRUE(run.closeAndRelease());
        } else {
            ASSERT_TRUE(run.waitForCode(PTY_EVENT_SPAWNED));
            pids.push_back(pty_session_pid(run.session));
            if (i % 3 == 0)
                pty_session_discard_output(run.session);
            EXPECT_TRUE(run.closeAndRelease());
        }
        EXPECT_EQ(run.codes().back(), PTY_EVENT_SESSION_CLOSED);
    }
    EXPECT_EQ(leftOverSince(before), "");
    for (int64_t pid : pids)
        EXPECT_TRUE(waitUntilGone(pid)) << pid;
}

} // namespace
} // namespace termwell::test
