/*
 * Carries messages from one port to one sink: a callback registered with the port registry parses
 * each message and passes on either an event or a protocol error. Closing is final, so a closed
 * pump cannot be attached again. A shared_ptr must own the pump, because the callback and the
 * handler take references from it.
 */
#include "packages/termwell/lib/event_pump.h"

#include "embedder/async.h"
#include "packages/termwell/lib/pty_exception.h"

namespace termwell {

NativeEventPump::NativeEventPump(std::int64_t port)
    : m_port(port)
{
}

NativeEventPump::~NativeEventPump() { closeNow(); }

void NativeEventPump::attach(std::shared_ptr<NativeEventSink> sink)
{
    if (m_subscribed || m_closed)
        throw StateError(QStringLiteral("Native event pump is already attached"));
    m_sink = std::move(sink);
    m_subscribed = true;
    // The weak reference keeps the registration from prolonging the pump's life. The sink is
    // already set, so a message delivered during this call finds it.
    PortRegistry::instance().attach(m_port, [weak = weak_from_this()](NativeMessage&& message) {
        if (auto pump = weak.lock())
            pump->handleMessage(std::move(message));
    });
}

QCoro::Task<> NativeEventPump::close()
{
    closeNow();
    co_return;
}

void NativeEventPump::closeNow()
{
    if (m_closed)
        return;
    m_closed = true;
    m_subscribed = false;
    m_sink.reset();
    PortRegistry::instance().close(m_port);
}

void NativeEventPump::handleMessage(NativeMessage&& message)
{
    auto self = shared_from_this(); // the sink may close or drop the pump while it handles the event
    std::optional<NativeEvent> event = parseEvent(message);
    // Read after parsing, since a protocol error handler may have closed the pump.
    std::shared_ptr<NativeEventSink> sink = m_sink;
    if (!sink || !event)
        return;
    sink->handleNativeEvent(*event);
    // Closing follows delivery because it drops the sink.
    if (event->as<NativeSessionClosed>() != nullptr)
        embedder::startWithoutWaiting(close(), QStringLiteral("NativeEventPump"));
}

std::optional<NativeEvent> NativeEventPump::parseEvent(const NativeMessage& message)
{
    try {
        return NativeEvent::parse(message);
    } catch (const NativeEventFormatError& error) {
        if (std::shared_ptr<NativeEventSink> sink = m_sink)
            sink->handleProtocolError(error.message(), isSessionClosedMessage(message));
        return std::nullopt;
    }
}

} // namespace termwell
