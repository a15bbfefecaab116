/*
 * Tests the two directions of flow control with recording hooks in place of the native side. The
 * input controller counts bytes handed to the writer until their completions come back, and
 * refuses writes that would exceed its window. The output controller queues chunks until a
 * listener takes them, and acknowledges their bytes so that the native side regains credit. The
 * calls act synchronously, so no test here needs the event loop.
 */
#include "packages/termwell/lib/flow_control.h"
#include "packages/termwell/lib/pty_exception.h"
#include "tests/pty_binding/binding_support.h"

#include <gtest/gtest.h>

namespace termwell {
using corvane::test::errorText;

namespace {

// The hook captures this, so the writer must outlive the controller. The tests declare it first,
// which makes it the last to be destroyed.
struct RecordingWriter {
    std::vector<std::pair<std::uint64_t, qsizetype>> calls;
    PtyWriteResult next = PtyWriteResult::accepted;
    bool fail = false;

    InputFlowController::TryWriteHook hook()
    {
        return [this](std::uint64_t token, QByteArrayView bytes) {
            // Recorded before the failure check, so an attempt that throws still counts as a
            // native call.
            calls.emplace_back(token, bytes.size());
            if (fail)
                throw PtyIoException(QStringLiteral("Writing to PTY failed"));
            return next;
        };
    }
};

struct RecordingOutput {
    std::vector<std::uint64_t> acks;
    int discards = 0;
    int drained = 0;
    std::shared_ptr<OutputFlowController> controller;

    // The hooks capture this as well, so the object must stay at one address while the controller
    // can still call them.
    RecordingOutput()
    {
        controller = std::make_shared<OutputFlowController>(OutputFlowController::Hooks {
            [this](std::uint64_t bytes) { acks.push_back(bytes); },
            [this] { ++discards; },
            [this] { ++drained; },
        });
    }
};

} // namespace

TEST(binding_input_flow, write_sizes_and_the_in_flight_window)
{
    RecordingWriter writer;
    InputFlowController input(writer.hook());

    EXPECT_EQ(input.tryWrite(QByteArrayView()), PtyWriteResult::accepted);
    EXPECT_TRUE(writer.calls.empty()) << "an empty write makes no native call";

    // 65536 bytes is the largest size accepted. One byte more throws before the hook is reached,
    // so both the call count and the bytes in flight stay as this write left them.
    EXPECT_EQ(input.tryWrite(QByteArray(65536, 'a')), PtyWriteResult::accepted);
    ASSERT_EQ(writer.calls.size(), 1u);
    try {
        (void)input.tryWrite(QByteArray(65537, 'a'));
        FAIL() << "an oversized write must raise";
    } catch (const InvalidArgumentError& error) {
        EXPECT_EQ(error.name(), QStringLiteral("data.length"));
        EXPECT_EQ(error.message(), QStringLiteral("tryWrite accepts at most 65536 bytes"));
        EXPECT_EQ(error.value().toULongLong(), 65537u);
    }
    EXPECT_EQ(writer.calls.size(), 1u);
    EXPECT_EQ(input.bytesInFlight(), 65536u);
}

TEST(binding_input_flow, refuses_past_the_window_until_a_write_completes)
{
    RecordingWriter writer;
    InputFlowController input(writer.hook());
    // 15 writes of 65536 and one of 65536 - 576 leave 1,048,000 bytes in flight.
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(input.tryWrite(QByteArray(65536, 'x')), PtyWriteResult::accepted);
    ASSERT_EQ(input.tryWrite(QByteArray(65536 - 576, 'x')), PtyWriteResult::accepted);
    ASSERT_EQ(input.bytesInFlight(), 1'048'000u);
    const std::size_t callsBefore = writer.calls.size();

    // Another 1,000 bytes would make 1,049,000 in flight, more than sixteen full writes
    // (1,048,576).
    EXPECT_EQ(input.tryWrite(QByteArray(1000, 'y')), PtyWriteResult::backpressured);
    EXPECT_EQ(writer.calls.size(), callsBefore) << "refused without a native call";

    // Tokens start at 1, so 3 names the third write, a full 65,536 bytes. That leaves 982,464 in
    // flight, and the next 1,000 bytes fit again.
    input.handleWriteComplete(3);
    input.handleWriteComplete(3); // a token without a pending write is ignored
    input.handleWriteComplete(999);
    EXPECT_EQ(input.bytesInFlight(), 1'048'000u - 65536u);
    EXPECT_EQ(input.tryWrite(QByteArray(1000, 'y')), PtyWriteResult::accepted);
}

TEST(binding_input_flow, every_native_call_takes_a_fresh_token_whatever_its_result)
{
    RecordingWriter writer;
    InputFlowController input(writer.hook());
    ASSERT_EQ(input.tryWrite(QByteArray("a")), PtyWriteResult::accepted);
    writer.next = PtyWriteResult::backpressured;
    // Uses up token 2 although nothing was accepted, so the write after it gets token 3.
    ASSERT_EQ(input.tryWrite(QByteArray("bb")), PtyWriteResult::backpressured);
    EXPECT_EQ(input.bytesInFlight(), 1u) << "a backpressured write files nothing";
    EXPECT_TRUE(input.isWaitingForWritable());
    // Only clears the waiting flag. It does not resend the refused bytes, as the total of four
    // native calls further down confirms; the caller has to write again.
    input.handleWritable();
    EXPECT_FALSE(input.isWaitingForWritable());
    writer.next = PtyWriteResult::accepted;
    ASSERT_EQ(input.tryWrite(QByteArray("ccc")), PtyWriteResult::accepted);
    writer.next = PtyWriteResult::closed;
    ASSERT_EQ(input.tryWrite(QByteArray("d")), PtyWriteResult::closed);
    ASSERT_EQ(writer.calls.size(), 4u);
    for (std::size_t i = 0; i < writer.calls.size(); ++i)
        EXPECT_EQ(writer.calls[i].first, i + 1);

    EXPECT_TRUE(input.isClosed());
    EXPECT_EQ(errorText(input.closeError()), QStringLiteral("PtyClosedException: PTY session is closed"));
    // Closing forgets the accepted writes that never completed, here 1 + 3 bytes.
    EXPECT_EQ(input.bytesInFlight(), 0u);
    // A closed controller gives the answer itself, which is why the call count stays at 4.
    EXPECT_EQ(input.tryWrite(QByteArray("e")), PtyWriteResult::closed);
    EXPECT_EQ(writer.calls.size(), 4u);
}

TEST(binding_input_flow, a_native_error_closes_the_input_with_it_and_raises)
{
    RecordingWriter writer;
    InputFlowController input(writer.hook());
    writer.fail = true;
    // The hook's exception goes two ways: it reaches the caller and is also kept as the close
    // error.
    EXPECT_THROW((void)input.tryWrite(QByteArray("x")), PtyIoException);
    EXPECT_TRUE(input.isClosed());
    EXPECT_EQ(errorText(input.closeError()), QStringLiteral("PtyIoException: Writing to PTY failed"));
    input.closeWithError(std::make_exception_ptr(PtyClosedException()));
    EXPECT_EQ(errorText(input.closeError()), QStringLiteral("PtyIoException: Writing to PTY failed"))
        << "only the first close acts";
}

TEST(binding_output_flow, queues_until_listen_and_acknowledges_only_on_delivery)
{
    RecordingOutput out;
    out.controller->addNativeOutput("one");
    out.controller->addNativeOutput("two");
    EXPECT_TRUE(out.acks.empty());
    EXPECT_EQ(out.controller->queuedBytes(), 6u);

    QList<QByteArray> seen;
    // The queue is delivered inside listen(), so the results can be checked on the next line.
    out.controller->listen([&](const QByteArray& chunk) { seen << chunk; });
    EXPECT_EQ(seen, (QList<QByteArray> { "one", "two" }));
    // One acknowledgement for each chunk, 3 and 3, rather than one of 6 for the queue.
    EXPECT_EQ(out.acks, (std::vector<std::uint64_t> { 3, 3 }));

    out.controller->addNativeOutput("three");
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(out.acks.back(), 5u);
    // The controller takes a single listener; a second one throws even though the first is still
    // active.
    EXPECT_THROW(out.controller->listen([](const QByteArray&) {}), StateError);
}

TEST(binding_output_flow, pause_holds_chunks_and_resume_delivers_then_ends)
{
    RecordingOutput out;
    QList<QByteArray> seen;
    int doneCalls = 0;
    out.controller->listen([&](const QByteArray& chunk) { seen << chunk; }, [&] { ++doneCalls; });
    out.controller->pause();
    out.controller->addNativeOutput("a");
    out.controller->addNativeOutput("b");
    // The close arrives while paused and has to wait behind "a" and "b". Reporting the end at once
    // would lose them for the listener.
    out.controller->handleNativeClosed();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(out.acks.empty());
    EXPECT_EQ(out.drained, 0);
    EXPECT_EQ(doneCalls, 0);

    out.controller->resume();
    EXPECT_EQ(seen, (QList<QByteArray> { "a", "b" }));
    EXPECT_EQ(out.acks.size(), 2u);
    EXPECT_EQ(out.drained, 1);
    EXPECT_EQ(doneCalls, 1);
    out.controller->addNativeOutput("late");
    EXPECT_EQ(seen.size(), 2) << "nothing is delivered after the end";
    // Without this acknowledgement the 4 bytes of "late" would stay charged against the native
    // side.
    EXPECT_EQ(out.acks.back(), 4u) << "but its credit still goes back";
}

TEST(binding_output_flow, cancel_acknowledges_the_queue_and_switches_to_discarding)
{
    RecordingOutput out;
    int doneCalls = 0;
    out.controller->listen([](const QByteArray&) {}, [&] { ++doneCalls; });
    // Paused so that chunks pile up and cancel() has a queue to give back.
    out.controller->pause();
    out.controller->addNativeOutput("1234");
    out.controller->addNativeOutput("56");
    out.controller->cancel();
    EXPECT_EQ(out.acks, (std::vector<std::uint64_t> { 4, 2 }));
    EXPECT_EQ(out.discards, 1);
    // After a cancel, chunks can still arrive. Each is acknowledged and dropped without calling
    // the discard hook again.
    out.controller->addNativeOutput("789");
    EXPECT_EQ(out.acks.back(), 3u);
    out.controller->handleNativeClosed();
    // Draining is reported to the owner even though the listener is gone; only the listener's own
    // done callback is suppressed.
    EXPECT_EQ(out.drained, 1);
    EXPECT_EQ(doneCalls, 0) << "a cancelled listener hears nothing more";
}

TEST(binding_output_flow, close_and_discard_silences_the_native_side_for_good)
{
    RecordingOutput out;
    out.controller->addNativeOutput("queued");
    out.controller->closeAndDiscard();
    EXPECT_EQ(out.acks, (std::vector<std::uint64_t> { 6 }));
    EXPECT_EQ(out.discards, 1);
    // Drained is reported at once, without waiting for the native close. When that close comes
    // later it adds no second report.
    EXPECT_EQ(out.drained, 1);
    out.controller->addNativeOutput("more");
    out.controller->handleNativeClosed();
    out.controller->cancel();
    // Still 1: unlike after cancel(), output arriving now is not acknowledged.
    EXPECT_EQ(out.acks.size(), 1u);
    EXPECT_EQ(out.discards, 1);
    EXPECT_EQ(out.drained, 1);

    int doneCalls = 0;
    // Listening after the close is allowed and does not throw. The done callback runs before
    // listen() returns.
    out.controller->listen(
        [](const QByteArray&) { ADD_FAILURE() << "no data after close"; }, [&] { ++doneCalls; });
    EXPECT_EQ(doneCalls, 1) << "a late listener learns that the stream is over";
}

TEST(binding_output_flow, a_listener_may_pause_or_cancel_inside_its_handler)
{
    RecordingOutput out;
    for (const char* chunk : { "a", "b", "c" })
        out.controller->addNativeOutput(chunk);
    QList<QByteArray> seen;
    // Delivery checks the state again after each handler call, so a pause takes effect at the next
    // chunk and not at the end of the queue.
    out.controller->listen([&](const QByteArray& chunk) {
        seen << chunk;
        out.controller->pause();
    });
    EXPECT_EQ(seen, (QList<QByteArray> { "a" }));
    out.controller->resume();
    // The handler paused again on "b", so "c" is still queued.
    EXPECT_EQ(seen, (QList<QByteArray> { "a", "b" }));

    RecordingOutput other;
    for (const char* chunk : { "x", "y" })
        other.controller->addNativeOutput(chunk);
    int delivered = 0;
    other.controller->listen([&](const QByteArray&) {
        ++delivered;
        other.controller->cancel();
    });
    EXPECT_EQ(delivered, 1);
    // Cancelling inside the handler acknowledges "y" from the queue, and "x" is acknowledged as
    // delivered. Each chunk is counted once.
    EXPECT_EQ(other.acks.size(), 2u) << "the delivered chunk and the dropped one";
}

TEST(binding_output_flow, survives_its_owner_dropping_it_inside_the_handler)
{
    auto out = std::make_unique<RecordingOutput>();
    std::weak_ptr<OutputFlowController> weak = out->controller;
    int delivered = 0;
    out->controller->listen([&](const QByteArray&) {
        ++delivered;
        // Called before the reset because the hooks point into the RecordingOutput that the reset
        // destroys.
        out->controller->abandon();
        out.reset(); // the owner goes away while the controller is still delivering
    });
    // This second reference keeps the controller alive when the reset drops the owner's, so
    // delivery can return from the handler into a live object.
    std::shared_ptr<OutputFlowController> running = weak.lock();
    running->addNativeOutput("x");
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(out, nullptr);
    // The handler must not run again here, since out is null by now and it would be dereferenced.
    running->addNativeOutput("y");
    EXPECT_EQ(delivered, 1);
}

} // namespace termwell
