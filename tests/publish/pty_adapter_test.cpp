/*
 * Checks NativePtyProcess first against a scripted session and then against real child processes
 * started through startNativePty. In the scripted half, bytes go from the process into the
 * session's input controller and on to nativeWrite, which accepts, refuses or throws as the test
 * has set it up; the test then makes room, reports it through completeOldest or handleWritable,
 * and compares what was taken with what is still queued. In the real half, a test waits for a
 * marker in the child's output before it acts, and then follows the exit with done() and close().
 */
#include "app/cloud/pty_process.h"
#include "packages/termwell/lib/pty_exception.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace corvane {

using namespace corvane::test;

namespace {

// A binding session whose native side is a script: it takes writes while its queue has room and
// answers each accepted write with a completion only when the test says so.
class ScriptedSession final : public termwell::PtySession {
public:
    // The input controller calls back through the captured this, so the session has to stay at one
    // address; handing its unique_ptr on keeps that true. The output hooks do nothing because no
    // scripted test produces output.
    ScriptedSession()
        : m_input([this](std::uint64_t token, QByteArrayView bytes) { return nativeWrite(token, bytes); })
        , m_output(std::make_shared<termwell::OutputFlowController>(
              termwell::OutputFlowController::Hooks { [](std::uint64_t) {}, [] {}, [] {} }))
    {
    }

    // What the native side took, in order, and the tokens still to be completed.
    QByteArray taken;
    std::vector<qsizetype> pieceSizes;
    // Oldest first. The length is kept beside the token so that a completion can give back exactly
    // the room its piece took.
    std::vector<std::pair<std::uint64_t, qsizetype>> unfinished;
    // Room in the native queue; a write that does not fit is refused as backpressured.
    qsizetype room = 1 << 30;
    // Tested before refuseAsClosed, so a throw wins when both are set.
    bool failWrites = false;
    bool refuseAsClosed = false;
    std::vector<int> signalsSent;
    std::vector<termwell::PtySize> sizes;
    int kills = 0;
    Completer<termwell::PtyExit> exit;

    // The native side wrote the oldest accepted piece to the terminal.
    void completeOldest()
    {
        // Needs at least one unfinished piece, since front() of an empty vector is undefined. The
        // pair is copied out because the next line erases the element.
        const auto [token, length] = unfinished.front();
        unfinished.erase(unfinished.begin());
        // The room is returned before the controller hears of the completion, because that call
        // can lead straight into nativeWrite, which compares the next piece with the room.
        room += length;
        m_input.handleWriteComplete(token);
    }

    [[nodiscard]] std::int64_t pid() override
    {
        ensureOpen();
        return 4242;
    }
    [[nodiscard]] termwell::PtyOutput& output() override { return *m_output; }
    [[nodiscard]] termwell::PtyInput& input() override { return m_input; }
    [[nodiscard]] QCoro::Task<termwell::PtyExit> done() override
    {
        // The copy lives in the coroutine frame, so the suspended wait does not reach back into
        // the session's member.
        const auto result = exit;
        co_return co_await result;
    }
    QCoro::Task<> close() override
    {
        // Set before the input is closed, so code that runs during closeWithError already finds
        // the session shut. From here on pid, kill, resize and sendSignal throw, while input() and
        // output() can still be reached.
        m_closed = true;
        m_input.closeWithError(std::make_exception_ptr(termwell::PtyClosedException()));
        co_return;
    }
    void kill() override
    {
        ensureOpen();
        ++kills;
    }
    void resize(termwell::PtySize size) override
    {
        ensureOpen();
        sizes.push_back(size);
    }
    void sendSignal(termwell::PosixSignal signal) override
    {
        ensureOpen();
        signalsSent.push_back(static_cast<int>(signal));
    }

private:
    termwell::PtyWriteResult nativeWrite(std::uint64_t token, QByteArrayView bytes)
    {
        // The outcomes are tried in the order throw, closed, backpressured, accepted, and only the
        // last one changes the session's state.
        if (failWrites)
            throw termwell::PtyIoException(QStringLiteral("Writing to PTY failed"));
        if (refuseAsClosed)
            return termwell::PtyWriteResult::closed;
        // A piece is taken whole or not at all, and one exactly as large as the room still fits.
        // With 100'000 bytes of room, one piece of 65536 leaves 34464, so a second full piece is
        // refused.
        if (bytes.size() > room)
            return termwell::PtyWriteResult::backpressured;
        room -= bytes.size();
        taken += bytes.toByteArray();
        pieceSizes.push_back(bytes.size());
        unfinished.emplace_back(token, bytes.size());
        return termwell::PtyWriteResult::accepted;
    }

    void ensureOpen() const
    {
        if (m_closed)
            throw termwell::PtyClosedException();
    }

    termwell::InputFlowController m_input;
    std::shared_ptr<termwell::OutputFlowController> m_output;
    bool m_closed = false;
};

// Fills the array with 23 different letters in a cycle of 23: seed 'a' gives a, h, o, v, f and so
// on up to 'w', with no control bytes. A piece of 65536 bytes is 9 more than a multiple of 23, so
// a full piece that is lost or repeated shifts the pattern and shows in a comparison.
QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + (i * 7) % 23);
    return bytes;
}

struct Adapter {
    // Not owned: the process holds the session, so this pointer is good only as long as the
    // process keeps it.
    ScriptedSession* session;
    NativePtyProcess process;

    explicit Adapter(HostPlatform host = HostPlatform(HostOs::linux))
        : Adapter(std::make_unique<ScriptedSession>(), std::move(host))
    {
    }
    // The pointer is read before the move empties the unique_ptr. Members are initialised in the
    // order they are declared, so session has to stay declared ahead of process.
    Adapter(std::unique_ptr<ScriptedSession> owned, HostPlatform host)
        : session(owned.get())
        , process(std::move(owned), std::move(host))
    {
    }
};

} // namespace

TEST(pty_adapter, a_long_write_reaches_the_terminal_in_pieces_of_the_binding_limit)
{
    Adapter adapter;
    adapter.process.write(QByteArrayView());
    EXPECT_TRUE(adapter.session->pieceSizes.empty()) << "an empty write makes no native call";

    const QByteArray paste = pattern(200'000, 'a');
    adapter.process.write(paste);
    // Three full pieces make 196608 bytes, which leaves 3392 for the last. The default room is
    // large enough for all four to go out within the one write call.
    EXPECT_EQ(adapter.session->pieceSizes, (std::vector<qsizetype> { 65536, 65536, 65536, 3392 }));
    EXPECT_EQ(adapter.session->taken, paste);
    // Only bytes the native side has not accepted count as queued. The four pieces here are
    // accepted but not completed, and the count is zero all the same.
    EXPECT_EQ(adapter.process.queuedBytes(), 0);
}

TEST(pty_adapter, writes_wait_in_order_while_the_terminal_is_backpressured)
{
    Adapter adapter;
    adapter.session->room = 100'000;
    const QByteArray first = pattern(300'000, 'a');
    const QByteArray keystrokes = "typed after the paste\r";
    adapter.process.write(first);
    adapter.process.write(keystrokes);

    // Only what fits was taken; the keystrokes must not overtake the rest of the paste.
    EXPECT_EQ(adapter.session->taken, first.left(65536));
    // The queue holds 300'000 + 22 - 65536 = 234486 bytes: the second piece was refused, and the
    // keystrokes wait behind it.
    EXPECT_EQ(adapter.process.queuedBytes(), first.size() + keystrokes.size() - 65536);

    // Each completed write makes room; the queue goes on from the same byte.
    while (!adapter.session->unfinished.empty())
        adapter.session->completeOldest();
    // The loop ends once nothing is unfinished. If a completion failed to restart the queue, it
    // would end early and this comparison would find bytes missing.
    EXPECT_EQ(adapter.session->taken, first + keystrokes);
    EXPECT_EQ(adapter.process.queuedBytes(), 0);
}

TEST(pty_adapter, the_writable_event_also_resumes_the_queue)
{
    Adapter adapter;
    // The 13 bytes do not fit into 10, so no piece is accepted and no completion is due. Only the
    // writable event can restart this queue.
    adapter.session->room = 10;
    adapter.process.write("0123456789abc");
    EXPECT_EQ(adapter.session->taken, QByteArray());
    adapter.session->room = 100;
    adapter.session->input().handleWritable();
    EXPECT_EQ(adapter.session->taken, QByteArray("0123456789abc"));
}

TEST(pty_adapter, a_closed_or_failing_input_drops_the_queue_quietly)
{
    for (const bool fail : { false, true }) {
        Adapter adapter;
        adapter.session->room = 10;
        adapter.process.write(pattern(100, 'a'));
        // The switches are thrown after the 100 bytes have been queued, so the failure meets a
        // waiting queue and not a fresh write.
        adapter.session->failWrites = fail;
        adapter.session->refuseAsClosed = !fail;
        adapter.session->room = 1000;
        // The retry runs into the exception on one pass and the closed result on the other.
        // Neither may reach the caller of the event.
        EXPECT_NO_THROW(adapter.session->input().handleWritable());
        EXPECT_EQ(adapter.process.queuedBytes(), 0) << "fail=" << fail;
        EXPECT_NO_THROW(adapter.process.write("more")) << "fail=" << fail;
        EXPECT_EQ(adapter.process.queuedBytes(), 0) << "a closed input takes nothing; fail=" << fail;
    }
}

TEST(pty_adapter, resize_ignores_empty_sizes_and_clamps_to_the_binding_limit)
{
    Adapter adapter;
    // One dimension of zero or less is enough for the whole call to be dropped; the valid one is
    // not applied on its own.
    adapter.process.resize(0, 24);
    adapter.process.resize(80, -1);
    EXPECT_TRUE(adapter.session->sizes.empty());
    adapter.process.resize(100'000, 30);
    ASSERT_EQ(adapter.session->sizes.size(), 1u);
    // Only the columns are cut, from 100'000 to 32767, the largest signed 16-bit value; the 30
    // rows pass unchanged.
    EXPECT_EQ(adapter.session->sizes[0], (termwell::PtySize { 32767, 30, 0, 0 }));
}

TEST(pty_adapter, interrupt_signals_the_foreground_group_and_kills_on_a_windows_host)
{
    Adapter posix;
    posix.process.interrupt();
    EXPECT_EQ(posix.session->signalsSent, std::vector<int> { SIGINT });
    EXPECT_EQ(posix.session->kills, 0);

    // The host is a value handed to the adapter, so the Windows branch is tested on whichever
    // platform runs the test.
    Adapter windows { HostPlatform(HostOs::windows) };
    windows.process.interrupt();
    EXPECT_TRUE(windows.session->signalsSent.empty());
    EXPECT_EQ(windows.session->kills, 1);
}

TEST(pty_adapter, after_close_terminal_actions_are_quiet_but_pid_raises)
{
    Adapter adapter;
    finish(adapter.process.close());
    EXPECT_NO_THROW(adapter.process.kill());
    EXPECT_NO_THROW(adapter.process.interrupt());
    EXPECT_NO_THROW(adapter.process.resize(80, 24));
    EXPECT_NO_THROW(adapter.process.write("x"));
    // The session throws the same exception for kill, resize and signals, and the adapter swallows
    // it there. A pid has no harmless value to return, so here it comes through.
    EXPECT_THROW((void)adapter.process.pid(), termwell::PtyClosedException);
}

TEST(pty_adapter, done_reports_exit_codes_and_negated_signals)
{
    struct Case {
        termwell::PtyExit exit;
        int code;
    };
    for (const Case& row :
        { Case { termwell::PtyExit::exitCode(3), 3 }, Case { termwell::PtyExit::signalExit(15), -15 },
            Case { termwell::PtyExit::signalExit(9), -9 }, Case { termwell::PtyExit::exitCode(0), 0 } }) {
        Adapter adapter;
        // Two waits are started before the exit is known, and both have to receive the same
        // result.
        auto first = startTask(adapter.process.done());
        auto second = startTask(adapter.process.done());
        adapter.session->exit.complete(row.exit);
        ASSERT_TRUE(waitUntil([&] { return first->finished && second->finished; }));
        // The sign tells the two kinds apart: exit code 3 stays 3, while signal 15 becomes -15.
        EXPECT_EQ(first->take(), row.code) << row.exit.toString().toStdString();
        EXPECT_EQ(second->take(), row.code);
    }

    Adapter failing;
    auto outcome = startTask(failing.process.done());
    failing.session->exit.fail(
        std::make_exception_ptr(termwell::PtyIoException(QStringLiteral("PTY I/O failed"))));
    ASSERT_TRUE(waitUntil([&] { return outcome->finished; }));
    EXPECT_THROW(outcome->take(), termwell::PtyIoException) << "a failed lifecycle reaches the caller";
}

} // namespace corvane

// The shipped library, loaded as the application loads it.
namespace corvane {

namespace {

// Starts a child on a terminal of 80 by 24 cells and hands its process to the caller. The wait is
// bounded by kHangMs, so a start that hangs fails the test instead of blocking the run.
std::unique_ptr<PtyProcess> startReal(const QString& executable, const QStringList& arguments)
{
    PtyStartRequest request;
    request.executable = executable;
    request.arguments = arguments;
    request.environment = EnvMap { { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin") } };
    request.columns = 80;
    request.rows = 24;
    return finish(startNativePty(request), test::kHangMs);
}

struct Output {
    QByteArray bytes;
    void follow(PtyProcess& process)
    {
        // The listener keeps the address of this object, so an Output must not move or go away
        // while chunks can still arrive.
        process.output().listen([this](const QByteArray& chunk) { bytes += chunk; });
    }
};

// Folds the bytes in order into 64 bits, so swapped bytes change the result as well as lost ones.
// Overflow of the unsigned product simply wraps, and the child has to use the same arithmetic for
// its report to match.
std::uint64_t fnv1a(const QByteArray& bytes)
{
    std::uint64_t hash = 1469598103934665603ULL;
    // The cast to an unsigned byte keeps a value above 127 from being sign-extended over the upper
    // bits of the hash.
    for (const char byte : bytes)
        hash = (hash ^ static_cast<std::uint8_t>(byte)) * 1099511628211ULL;
    return hash;
}

} // namespace

TEST(pty_adapter_real, a_megabyte_write_arrives_whole_and_in_order_under_backpressure)
{
    // The child takes nothing until it is released, so the input window fills and the adapter
    // has to hold the rest back; afterwards the child reports what it read.
    const QByteArray paste = pattern(1 << 20, 'A');
    // Lower case where the first megabyte is upper case, so a mix-up between the two writes cannot
    // go unnoticed. With the 8 final bytes the child is told to expect 2097160.
    const QByteArray second = pattern(1 << 20, 'a');
    const QByteArray keystrokes = "the end\r";
    const QByteArray all = paste + second + keystrokes;
    auto process = startReal(QStringLiteral(CORVANE_TEST_CHILD),
        { QStringLiteral("consume"), QString::number(all.size()), QStringLiteral("hold") });
    Output output;
    output.follow(*process);
    // By default SIGUSR1 ends a process, so the signal below must wait until the child says it is
    // ready.
    ASSERT_TRUE(waitUntil([&] { return output.bytes.contains("ready"); }, test::kHangMs));

    // The cast is unchecked and relies on startNativePty returning this class; queuedBytes is not
    // reached through the base type here.
    auto& native = static_cast<NativePtyProcess&>(*process);
    process->write(paste);
    process->write(second);
    process->write(keystrokes);
    EXPECT_GT(native.queuedBytes(), 0) << "more than the input window was written: some must wait";

    ASSERT_EQ(::kill(static_cast<pid_t>(process->pid()), SIGUSR1), 0);
    const QByteArray expected
        = "consumed " + QByteArray::number(all.size()) + " " + QByteArray::number(fnv1a(all));
    EXPECT_TRUE(waitUntil([&] { return output.bytes.contains(expected); }, test::kHangMs))
        << output.bytes.right(200).toStdString();
    EXPECT_EQ(native.queuedBytes(), 0);
    EXPECT_EQ(finish(process->done(), test::kHangMs), 0);
    finish(process->close(), test::kHangMs);
}

TEST(pty_adapter_real, exit_codes_and_signals_of_a_real_child)
{
    struct Case {
        const char* script;
        int code;
    };
    // In the second script $$ is the shell's own process id, so the shell ends itself with signal
    // 15 and the result is -15.
    for (const Case& row : { Case { "exit 3", 3 }, Case { "kill -TERM $$", -15 } }) {
        auto process
            = startReal(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QString::fromLatin1(row.script) });
        Output output;
        output.follow(*process);
        EXPECT_EQ(finish(process->done(), test::kHangMs), row.code) << row.script;
        finish(process->close(), test::kHangMs);
        EXPECT_NO_THROW(process->kill());
        EXPECT_NO_THROW(process->interrupt());
    }
}

TEST(pty_adapter_real, interrupt_reaches_the_foreground_program_and_kill_ends_the_rest)
{
    // The shell catches the interrupt and goes on, so only a kill ends it.
    auto process = startReal(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"),
            QStringLiteral("trap 'echo interrupted' INT; echo waiting; while :; do sleep 0.1; done") });
    Output output;
    output.follow(*process);
    // The script sets its trap before it prints this word. An interrupt sent any earlier could end
    // the shell instead of being caught.
    ASSERT_TRUE(waitUntil([&] { return output.bytes.contains("waiting"); }, test::kHangMs));
    auto done = startTask(process->done());
    process->interrupt();
    ASSERT_TRUE(waitUntil([&] { return output.bytes.contains("interrupted"); }, test::kHangMs));
    // The interrupt ran the trap and the loop goes on, so the wait begun before it must still be
    // open.
    EXPECT_FALSE(done->finished);
    process->kill();
    ASSERT_TRUE(waitUntil([&] { return done->finished; }, test::kHangMs));
    // SIGKILL cannot be trapped, so the result is the negated signal and not an exit code chosen
    // by the script.
    EXPECT_EQ(done->take(), -SIGKILL);
    finish(process->close(), test::kHangMs);
}

} // namespace corvane
