/*
 * Follows messages from PortRegistry through NativeEventPump to a sink, which receives each one as
 * a decoded event or as a protocol error. A test opens a port, builds the pump on it, attaches a
 * sink and then calls settle() so that the event loop makes the deliveries.
 */
#include "packages/termwell/lib/event_pump.h"
#include "packages/termwell/lib/pty_exception.h"
#include "tests/pty_binding/binding_support.h"

#include <gtest/gtest.h>

namespace termwell {

using namespace corvane::test;

namespace {

// Flattens both callbacks into one list of strings, so a single comparison checks content and
// order together.
struct RecordingSink : NativeEventSink {
    QStringList seen;
    void handleNativeEvent(const NativeEvent& event) override
    {
        // The variant index starts at 0 and event types at 1. The sum is the event type as long as
        // the alternatives stand in type order.
        seen << QStringLiteral("event %1").arg(event.value().index() + 1);
    }
    void handleProtocolError(const QString& message, bool closedEvent) override
    {
        seen << QStringLiteral("protocol %1 %2").arg(message, closedEvent ? "closed" : "-");
    }
};

} // namespace

TEST(binding_pump, delivers_in_order_reports_each_bad_message_once_and_closes_after_event_10)
{
    PortRegistry& registry = PortRegistry::instance();
    const std::int64_t port = registry.open();
    // Posted before the pump exists: the port must hold messages until a sink is attached.
    ASSERT_TRUE(registry.post(port, { std::int32_t(1), std::int64_t(7), std::int64_t(7) }));
    ASSERT_TRUE(registry.post(port, { std::int32_t(99) }));
    // Malformed because of the extra field. It is reported with the closed flag but does not end
    // the pump, so types 4 and 10 behind it still arrive.
    ASSERT_TRUE(registry.post(port, { std::int32_t(10), std::int32_t(1) }));
    ASSERT_TRUE(registry.post(port, { std::int32_t(4) }));
    ASSERT_TRUE(registry.post(port, { std::int32_t(10) }));
    // Already queued behind the valid type 10, yet missing from the expected list because the pump
    // stops there.
    ASSERT_TRUE(registry.post(port, { std::int32_t(6) }));

    auto pump = std::make_shared<NativeEventPump>(port);
    auto sink = std::make_shared<RecordingSink>();
    pump->attach(sink);
    EXPECT_THROW(pump->attach(sink), StateError);
    settle();
    EXPECT_EQ(sink->seen,
        (QStringList { "event 1", "protocol Unknown native event type: 99 -",
            "protocol Native event type 10 must contain exactly 1 fields; got 2 closed", "event 4",
            "event 10" }));
    EXPECT_TRUE(pump->isClosed());
    EXPECT_FALSE(registry.isOpen(port)) << "the pump closes its port after the session-closed event";
    // Closing does not make the pump reusable: a later attach fails with the same text as a second
    // attach on an open one.
    try {
        pump->attach(sink);
        FAIL() << "a closed pump cannot be attached";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Native event pump is already attached"));
    }
}

TEST(binding_pump, messages_without_a_sink_are_dropped_after_close)
{
    PortRegistry& registry = PortRegistry::instance();
    const std::int64_t port = registry.open();
    auto pump = std::make_shared<NativeEventPump>(port);
    auto sink = std::make_shared<RecordingSink>();
    pump->attach(sink);
    (void)startTask(pump->close());
    // Refused before settle() runs, so close() shuts the port without waiting for the event loop.
    EXPECT_FALSE(registry.post(port, { std::int32_t(4) }));
    settle();
    EXPECT_TRUE(sink->seen.isEmpty());
}

} // namespace termwell
