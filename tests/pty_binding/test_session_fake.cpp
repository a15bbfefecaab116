/*
 * Drives FfiPtyDriver and PtySession against a fake native library, so that each test decides
 * which native results and events come, and in what order. Calls go from the session into the
 * fake, which records them; events go back through the fake's post functions and the port, and
 * take effect when settle turns the loop. A spawned session ends either by close, a session-closed
 * event and one release, or by destruction, which abandons it. Checks on counts depend on that
 * order.
 */
#include "packages/termwell/lib/port_registry.h"
#include "packages/termwell/lib/pty_driver.h"
#include "packages/termwell/lib/pty_exception.h"
#include "tests/pty_binding/binding_support.h"
#include "tests/pty_binding/fake_termwell.h"

#include <gtest/gtest.h>

// Inside the namespace, so that the binding's types win over the native records of the same name.
namespace termwell {

using namespace corvane::test;

namespace {

// The argument with a space and the value with an equals sign must reach the native side whole,
// without splitting or quoting.
PtySpawnOptions sampleOptions()
{
    PtySpawnOptions options;
    options.executable = QStringLiteral("prog");
    options.arguments = { QStringLiteral("a"), QStringLiteral("b c") };
    options.workingDirectory = QStringLiteral("/tmp");
    options.environment = PtyReplacedEnvironment({ { "A", "1" }, { "B", "x=y" } });
    options.size = PtySize { 100, 30 };
    return options;
}

} // namespace

class binding_session : public ::testing::Test {
protected:
    // The event can be posted only after the spawn has started, because the fake learns the port
    // from that call. Gives null if the spawn failed.
    std::unique_ptr<PtySession> spawnRunning(PtySpawnOptions options = sampleOptions())
    {
        auto outcome = startTask(driver.spawn(std::move(options)));
        EXPECT_FALSE(outcome->finished) << "spawn waits for the spawned event";
        EXPECT_TRUE(fake.postSpawned());
        settle();
        EXPECT_TRUE(outcome->finished);
        if (outcome->error)
            ADD_FAILURE() << errorText(outcome->error).toStdString();
        return outcome->value ? std::move(*outcome->value) : nullptr;
    }

    // Leaves the spawn waiting, for tests that post their own outcome in place of the spawned
    // event.
    std::shared_ptr<TaskOutcome<std::unique_ptr<PtySession>>> spawnPending()
    {
        return startTask(driver.spawn(sampleOptions()));
    }

    // Declared before the driver, whose initialiser uses it, and therefore also destroyed after
    // it.
    FakeTermwell fake;
    FfiPtyDriver driver { fake.opener() };
};

TEST_F(binding_session, spawn_marshals_the_options_and_completes_on_the_spawned_event)
{
    auto session = spawnRunning();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(fake.program, QStringLiteral("prog"));
    EXPECT_EQ(fake.arguments, (QStringList { "a", "b c" }));
    // The native side gets no count, so a null pointer has to mark the end of each vector.
    EXPECT_TRUE(fake.argumentsEndInNull);
    EXPECT_EQ(fake.environment, (QStringList { "A=1", "B=x=y" }));
    EXPECT_TRUE(fake.environmentEndInNull);
    EXPECT_EQ(fake.workingDirectory, QStringLiteral("/tmp"));
    EXPECT_EQ(fake.size.rows, 30u);
    EXPECT_EQ(fake.size.columns, 100u);
    EXPECT_EQ(fake.size.pixelWidth, 0u);
    EXPECT_EQ(fake.size.pixelHeight, 0u);
    // The defaults when the options name no window: 1 MiB for input and 256 KiB for output.
    EXPECT_EQ(fake.inputWindow, 1'048'576u);
    EXPECT_EQ(fake.outputWindow, 262'144u);
    EXPECT_TRUE(PortRegistry::instance().isOpen(fake.port));
    EXPECT_EQ(session->pid(), 4242);
}

TEST_F(binding_session, spawn_without_arguments_or_environment_passes_null_only_vectors)
{
    PtySpawnOptions options;
    options.executable = QStringLiteral("/bin/true");
    auto session = spawnRunning(options);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(fake.arguments.isEmpty());
    EXPECT_TRUE(fake.argumentsEndInNull);
    EXPECT_TRUE(fake.environment.isEmpty());
    EXPECT_TRUE(fake.environmentEndInNull);
    EXPECT_EQ(fake.workingDirectory, QString());
}

TEST_F(binding_session, invalid_options_fail_before_anything_native)
{
    // One row makes one change to valid options, so the error can come only from that change. The
    // label names the row on failure.
    struct Row {
        const char* label;
        std::function<void(PtySpawnOptions&)> change;
        const char* text;
    };
    const std::vector<Row> rows {
        { "empty executable", [](auto& o) { o.executable.clear(); },
            "Invalid argument (executable): cannot be empty: " },
        { "NUL in executable", [](auto& o) { o.executable = QStringLiteral("a") + QChar(u'\0'); },
            "Invalid argument (executable): cannot contain NUL bytes: a" },
        { "NUL in argument", [](auto& o) { o.arguments << (QStringLiteral("x") + QChar(u'\0')); },
            "Invalid argument (arguments): cannot contain NUL bytes: x" },
        { "NUL in directory", [](auto& o) { o.workingDirectory = QString(QChar(u'\0')); },
            "Invalid argument (workingDirectory): cannot contain NUL bytes: " },
        { "zero columns", [](auto& o) { o.size.columns = 0; },
            "Invalid argument (columns): must be between 1 and 32767: 0" },
        { "rows too many", [](auto& o) { o.size.rows = 32768; },
            "Invalid argument (rows): must be between 1 and 32767: 32768" },
        { "empty key first",
            [](auto& o) {
                // Two bad keys, of which the first is reported. The next row swaps them and
                // expects the other message, so entries are checked in order and the check stops
                // at the first fault.
                o.environment = PtyReplacedEnvironment({ { "", "1" }, { "A=B", "2" } });
            },
            "Invalid argument (environment key): must not be empty: " },
        { "key with =",
            [](auto& o) {
                o.environment = PtyReplacedEnvironment({ { "A=B", "2" }, { "", "1" } });
            },
            "Invalid argument (environment key): must not contain = or NUL bytes: A=B" },
        { "NUL in value",
            [](auto& o) {
                o.environment = PtyReplacedEnvironment({ { "K", QStringLiteral("v") + QChar(u'\0') } });
            },
            "Invalid argument (environment value for K): must not contain NUL bytes: v" },
    };
    for (const Row& row : rows) {
        // Fresh options for each row, or one row's fault would carry over into the next.
        PtySpawnOptions options = sampleOptions();
        row.change(options);
        auto outcome = startTask(driver.spawn(options));
        ASSERT_TRUE(outcome->finished) << row.label;
        // The message repeats the offending value, NUL included. The expected text is a C string,
        // which would end at a NUL, so it is removed before comparing.
        EXPECT_EQ(errorText(outcome->error).remove(QChar(u'\0')), QString::fromUtf8(row.text)) << row.label;
    }
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_EQ(fake.initializeCalls, 0);

    // Both ends of the range are allowed: 1 and 32767 pass, while 0 and 32768 are refused above.
    PtySize edges { 1, 32767 };
    EXPECT_NO_THROW(edges.validate());
}

TEST_F(binding_session, a_refused_start_raises_and_closes_the_port)
{
    fake.startResult = 0;
    fake.startError
        = nativeError(PTY_DOMAIN_INTERNAL, PTY_ERROR_INVALID_ARGUMENT, 22, "invalid PTY session options");
    auto outcome = spawnPending();
    ASSERT_TRUE(outcome->finished);
    EXPECT_EQ(errorText(outcome->error), QStringLiteral("PtySpawnException: Starting PTY session failed"));
    try {
        std::rethrow_exception(outcome->error);
    } catch (const PtySpawnException& error) {
        ASSERT_TRUE(error.nativeError().has_value());
        EXPECT_EQ(error.nativeError()->kind, PtyErrorKind::invalidArgument);
        EXPECT_EQ(error.nativeError()->message, QStringLiteral("invalid PTY session options"));
    }
    // The port is opened before the native start, so a refused start has to close it again.
    EXPECT_FALSE(PortRegistry::instance().isOpen(fake.port));
    // No session came into being, so there is nothing to close, release or abandon.
    EXPECT_EQ(fake.calls, QStringList { "start" });
}

TEST_F(binding_session, a_spawn_failure_closes_the_half_made_session_before_raising)
{
    auto outcome = spawnPending();
    fake.postSpawnFailed(
        PTY_DOMAIN_POSIX, PTY_ERROR_NOT_FOUND, 2, "program not found: No such file or directory");
    // These come after the failure and must not replace it: the error raised below still has code
    // 2, not 5.
    fake.postAsyncError(PTY_DOMAIN_POSIX, PTY_ERROR_IO, 5, "late error");
    fake.postOutputClosed();
    settle();
    EXPECT_FALSE(outcome->finished) << "the caller hears of it only once the session closed";
    EXPECT_EQ(fake.count("begin_close"), 2) << "once for the failure, once for the close";
    fake.postSessionClosed();
    settle();
    ASSERT_TRUE(outcome->finished);
    EXPECT_EQ(errorText(outcome->error), QStringLiteral("PtySpawnException: PTY process failed to spawn"));
    try {
        std::rethrow_exception(outcome->error);
    } catch (const PtySpawnException& error) {
        ASSERT_TRUE(error.nativeError().has_value());
        EXPECT_EQ(error.nativeError()->kind, PtyErrorKind::notFound);
        EXPECT_EQ(error.nativeError()->code, 2);
    }
    // The failed session takes the ordinary way out, a release after the closed event, and is not
    // abandoned as well.
    EXPECT_EQ(fake.count("release"), 1);
    EXPECT_EQ(fake.count("abandon"), 0);
    EXPECT_FALSE(PortRegistry::instance().isOpen(fake.port));
}

TEST_F(binding_session, session_closed_before_the_spawn_result_fails_the_spawn_instead_of_hanging)
{
    auto outcome = spawnPending();
    // Neither a spawned nor a failed event comes first, so the closed event itself has to end the
    // wait.
    fake.postSessionClosed();
    settle();
    ASSERT_TRUE(outcome->finished);
    EXPECT_EQ(errorText(outcome->error), QStringLiteral("PtySpawnException: PTY process failed to spawn"));
    EXPECT_EQ(fake.count("release"), 1);
}

TEST_F(binding_session, done_waits_for_exit_output_end_and_delivery_of_every_chunk)
{
    auto session = spawnRunning();
    QList<QByteArray> seen;
    session->output().listen([&](const QByteArray& chunk) { seen << chunk; });
    // Paused before the chunk is posted, so it stays queued while exit and end of output arrive.
    session->output().pause();
    auto done = startTask(session->done());
    fake.postOutput("last words");
    fake.postExit(0, 3);
    fake.postExit(0, 4); // a second exit is ignored
    settle();
    EXPECT_FALSE(done->finished) << "exit alone is not done";
    fake.postOutputClosed();
    settle();
    EXPECT_FALSE(done->finished) << "a chunk still waits for the paused listener";
    // Credit goes back on delivery, not on arrival: the 10 bytes of "last words" are acknowledged
    // only after the resume.
    EXPECT_EQ(fake.acknowledged, 0u);
    session->output().resume();
    settle();
    ASSERT_TRUE(done->finished);
    EXPECT_EQ(done->value, PtyExit::exitCode(3));
    EXPECT_EQ(seen, QList<QByteArray> { "last words" });
    EXPECT_EQ(fake.acknowledged, 10u);
    EXPECT_TRUE(session->output().isDone());
}

TEST_F(binding_session, close_runs_once_releases_after_the_closed_event_and_refuses_later_calls)
{
    auto session = spawnRunning();
    auto first = startTask(session->close());
    // The second call joins the close under way: one native begin_close serves both tasks.
    auto second = startTask(session->close());
    settle();
    EXPECT_EQ(fake.count("begin_close"), 1);
    EXPECT_EQ(fake.count("release"), 0) << "released only after the session-closed event";
    // A write answers with a result, while the other calls on a closed session throw.
    EXPECT_EQ(session->input().tryWrite(QByteArray("x")), PtyWriteResult::closed);
    EXPECT_THROW((void)session->pid(), PtyClosedException);
    EXPECT_THROW(session->kill(), PtyClosedException);
    EXPECT_THROW(session->resize(PtySize { 10, 10 }), PtyClosedException);
    EXPECT_THROW(session->sendSignal(PosixSignal::sigint), PtyClosedException);

    fake.postExit(1, 9);
    fake.postOutputClosed();
    fake.postSessionClosed();
    settle();
    EXPECT_TRUE(first->finished);
    EXPECT_TRUE(second->finished);
    EXPECT_EQ(first->error, nullptr);
    EXPECT_EQ(fake.count("release"), 1);
    EXPECT_FALSE(PortRegistry::instance().isOpen(fake.port));
    // Destroying the wrapper after the release must not touch the native session again.
    session.reset();
    EXPECT_EQ(fake.count("abandon"), 0) << "a released session is not abandoned again";
}

TEST_F(binding_session, a_malformed_closed_event_fails_the_lifecycle_and_still_lets_close_finish)
{
    auto session = spawnRunning();
    auto done = startTask(session->done());
    // The closed event with one field too many: the type plus an extra value makes two.
    fake.postValues({ int32Value(PTY_EVENT_SESSION_CLOSED), int32Value(1) });
    settle();
    ASSERT_TRUE(done->finished);
    EXPECT_EQ(errorText(done->error),
        QStringLiteral("Bad state: Native event type 10 must contain exactly 1 fields; got 2"));
    // The session is no longer usable after a broken event, so the driver begins the close itself
    // and has further output discarded.
    EXPECT_EQ(fake.count("begin_close"), 1);
    EXPECT_EQ(fake.count("discard"), 1);
    EXPECT_TRUE(PortRegistry::instance().isOpen(fake.port))
        << "a malformed closed event does not close the pump";

    // An event of unknown type follows, and close still finishes although no well-formed closed
    // event ever comes.
    fake.postValues({ int32Value(99) });
    auto closed = startTask(session->close());
    settle();
    EXPECT_TRUE(closed->finished);
    EXPECT_EQ(fake.count("release"), 1);
    EXPECT_FALSE(PortRegistry::instance().isOpen(fake.port));
}

TEST_F(binding_session, failed_native_calls_raise_io_exceptions_with_the_decoded_record)
{
    auto session = spawnRunning();
    session->resize(PtySize { 120, 40 });
    session->sendSignal(PosixSignal::sigint);
    session->kill();
    // The first recorded call is the start, so it is skipped. Resize passes rows before columns:
    // 120 columns by 40 rows is recorded as "40 120".
    EXPECT_EQ(fake.calls.mid(1), (QStringList { "resize 40 120 0 0", "signal 2 2", "kill" }));
    // The fake still accepts calls here, so this error comes from the size check and not from a
    // native failure.
    EXPECT_THROW(session->resize(PtySize { 0, 40 }), InvalidArgumentError);

    // From here on a native call reports failure, and its record must come back through the
    // exception.
    fake.callResult = 0;
    fake.callError
        = nativeError(PTY_DOMAIN_POSIX, PTY_ERROR_IO, 3, "sending POSIX signal failed: No such process");
    struct Row {
        std::function<void()> call;
        const char* text;
    };
    for (const Row& row : std::vector<Row> {
             { [&] { session->kill(); }, "PtyIoException: Killing PTY failed" },
             { [&] {
                  session->resize(PtySize { 80, 24 });
              },
                 "PtyIoException: Resizing PTY failed" },
             { [&] { session->sendSignal(PosixSignal::sigint); },
                 "PtyIoException: Sending POSIX signal failed" },
         }) {
        try {
            row.call();
            // Records the failure without leaving the loop, so that the remaining rows still run.
            ADD_FAILURE() << row.text;
        } catch (const PtyIoException& error) {
            EXPECT_EQ(error.text(), QString::fromUtf8(row.text));
            EXPECT_EQ(error.nativeError()->code, 3);
        }
    }
    // A kind the binding does not know cannot be decoded, so a StateError is raised in place of
    // the usual PtyIoException.
    fake.callError = nativeError(PTY_DOMAIN_POSIX, 11, 3, "odd");
    try {
        session->kill();
        ADD_FAILURE() << "expected a state error";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unknown native enum value: 11"));
    }
    EXPECT_EQ(fake.count("begin_close"), 0) << "a failed call leaves the session usable";
}

TEST_F(binding_session, writes_follow_the_native_results_and_events)
{
    auto session = spawnRunning();
    PtyInput& input = session->input();
    ASSERT_EQ(input.tryWrite(QByteArray("abc")), PtyWriteResult::accepted);
    EXPECT_EQ(input.bytesInFlight(), 3u);
    // The first write got token 1, so this completion matches it and frees its 3 bytes.
    fake.postWriteComplete(1);
    settle();
    EXPECT_EQ(input.bytesInFlight(), 0u);

    fake.writeResult = PTY_WRITE_ERROR;
    fake.writeError
        = nativeError(PTY_DOMAIN_INTERNAL, PTY_ERROR_OUT_OF_MEMORY, 12, "queueing PTY input failed");
    EXPECT_THROW((void)input.tryWrite(QByteArray("x")), PtyIoException);
    // Unlike a failed resize, signal or kill, a failed write begins closing the session.
    EXPECT_EQ(fake.count("begin_close"), 1);
    EXPECT_EQ(input.tryWrite(QByteArray("y")), PtyWriteResult::closed);
    // The write of "y" is refused before the native call and uses up no token.
    EXPECT_EQ(fake.writeTokens, (std::vector<std::uint64_t> { 1, 2 }));
}

TEST_F(binding_session, the_input_counts_against_the_window_the_session_was_given)
{
    PtySpawnOptions options = sampleOptions();
    options.inputWindowBytes = 100'000;
    auto session = spawnRunning(options);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(fake.inputWindow, 100'000u);
    PtyInput& input = session->input();
    const QByteArray piece(60'000, 'x');
    // 60000 of 100000 bytes are now in flight. Another 60000 would go over and is refused; 40000
    // fills the window exactly and is accepted.
    ASSERT_EQ(input.tryWrite(piece), PtyWriteResult::accepted);
    EXPECT_EQ(input.tryWrite(piece), PtyWriteResult::backpressured) << "120000 bytes would be in flight";
    EXPECT_EQ(fake.writeTokens, (std::vector<std::uint64_t> { 1 })) << "refused without a native call";
    ASSERT_EQ(input.tryWrite(QByteArray(40'000, 'y')), PtyWriteResult::accepted) << "exactly the window";
    // Completing the first write leaves 40000 in flight, so a further 60000 fits exactly.
    fake.postWriteComplete(1);
    settle();
    EXPECT_EQ(input.tryWrite(piece), PtyWriteResult::accepted);
}

TEST_F(binding_session, a_key_given_twice_keeps_its_place_and_takes_the_later_value)
{
    PtySpawnOptions options = sampleOptions();
    options.environment = PtyReplacedEnvironment({ { "PATH", "/first" }, { "TERM", "dumb" },
        { "PATH", "/second" }, { "A", "1" }, { "TERM", "xterm" } });
    auto session = spawnRunning(options);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(fake.environment, (QStringList { "PATH=/second", "TERM=xterm", "A=1" }));
    // Five entries went in and three remain in the options themselves, so duplicates are merged
    // when the environment is built, not when it is passed on.
    EXPECT_EQ(options.environment.entries().size(), 3u);
}

TEST_F(binding_session, the_input_closed_event_closes_only_the_input)
{
    auto session = spawnRunning();
    QList<QByteArray> seen;
    session->output().listen([&](const QByteArray& chunk) { seen << chunk; });
    // Posted before the output, so the chunk has to arrive through a session whose input is
    // already closed.
    fake.postInputClosed();
    fake.postOutput("still here");
    settle();
    EXPECT_EQ(session->input().tryWrite(QByteArray("x")), PtyWriteResult::closed);
    // The reason stays readable after the close, for a caller who sees only the closed result.
    EXPECT_EQ(errorText(session->input().closeError()), QStringLiteral("PtyIoException: PTY input closed"));
    EXPECT_EQ(seen, QList<QByteArray> { "still here" });
    EXPECT_EQ(fake.acknowledged, 10u);
}

TEST_F(binding_session, destroying_a_live_session_abandons_it_and_fails_what_waits)
{
    auto session = spawnRunning();
    // Copied so that the port can still be checked after the session is gone.
    const std::int64_t port = fake.port;
    // Pending when the session goes away: it must end with an error, not wait forever.
    auto done = startTask(session->done());
    session.reset();
    settle();
    EXPECT_EQ(fake.count("abandon"), 1);
    EXPECT_EQ(fake.count("release"), 0);
    EXPECT_FALSE(PortRegistry::instance().isOpen(port));
    EXPECT_FALSE(fake.postOutput("after")) << "the native side learns that the application side is gone";
    ASSERT_TRUE(done->finished);
    EXPECT_EQ(errorText(done->error), QStringLiteral("PtyClosedException: PTY session is closed"));
}

TEST_F(binding_session, a_listener_may_destroy_the_session_inside_its_handler)
{
    auto session = spawnRunning();
    int delivered = 0;
    session->output().listen([&](const QByteArray&) {
        ++delivered;
        // This destroys the session whose delivery is still running, so the delivery code must not
        // use it after the handler returns. The second chunk and the exit event are dropped.
        session.reset();
    });
    fake.postOutput("one");
    fake.postOutput("two");
    fake.postExit(0, 0);
    settle();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(fake.count("abandon"), 1);
    // Even the chunk that was delivered goes unacknowledged, since the native session was given up
    // during its handler.
    EXPECT_EQ(fake.acknowledged, 0u) << "no native call after the abandon";
}

TEST_F(binding_session, a_listener_may_close_the_session_inside_its_handler)
{
    auto session = spawnRunning();
    std::shared_ptr<TaskOutcome<void>> closing;
    session->output().listen([&](const QByteArray&) {
        // Keeps the first close outcome in place if another chunk is delivered while the session
        // is closing.
        if (!closing)
            closing = startTask(session->close());
    });
    fake.postOutput("one");
    fake.postOutput("two");
    settle();
    ASSERT_NE(closing, nullptr);
    // The close has begun inside the handler but waits for the three events below before it can
    // release.
    EXPECT_EQ(fake.count("begin_close"), 1);
    fake.postExit(1, 9);
    fake.postOutputClosed();
    fake.postSessionClosed();
    settle();
    EXPECT_TRUE(closing->finished);
    EXPECT_EQ(fake.count("release"), 1);
    EXPECT_EQ(fake.count("abandon"), 0);
}

TEST_F(binding_session, cancelling_the_output_switches_the_native_side_to_discarding)
{
    auto session = spawnRunning();
    // Arrives before there is a listener, so its 5 bytes are held and not yet acknowledged.
    fake.postOutput("12345");
    settle();
    session->output().listen([](const QByteArray&) {});
    // Cancelled with no settle after listen. The held 5 bytes must still be credited back, and the
    // native side is told once to discard what follows.
    session->output().cancel();
    EXPECT_EQ(fake.count("ack 5"), 1);
    EXPECT_EQ(fake.count("discard"), 1);
}

} // namespace termwell
