#pragma once

#include "packages/termwell/lib/native_event.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace termwell {

// Whoever consumes a session's decoded events: the session state.
class NativeEventSink {
public:
    virtual ~NativeEventSink() = default;
    virtual void handleNativeEvent(const NativeEvent& event) = 0;
    // A message could not be decoded; `closedEvent` says whether it claimed to be event 10.
    virtual void handleProtocolError(const QString& message, bool closedEvent) = 0;
};

// Listens on a session's port, decodes each message and hands it to the attached sink, in
// posting order; turns malformed messages into protocol errors and closes itself after the
// session-closed event.
class NativeEventPump : public std::enable_shared_from_this<NativeEventPump> {
public:
    explicit NativeEventPump(std::int64_t port);
    ~NativeEventPump();
    NativeEventPump(const NativeEventPump&) = delete;
    NativeEventPump& operator=(const NativeEventPump&) = delete;

    // Once. Messages posted before it are delivered after it, in order.
    void attach(std::shared_ptr<NativeEventSink> sink);
    // Stops delivery and closes the port; later calls do nothing more.
    QCoro::Task<> close();
    void closeNow();

    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] std::int64_t port() const { return m_port; }

private:
    void handleMessage(NativeMessage&& message);
    std::optional<NativeEvent> parseEvent(const NativeMessage& message);

    std::int64_t m_port;
    std::shared_ptr<NativeEventSink> m_sink;
    bool m_subscribed = false;
    bool m_closed = false;
};

} // namespace termwell
