#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

class QObject;

namespace termwell {

// One element of a posted array: 32- or 64-bit integer, text, or bytes.
using NativeValue = std::variant<std::int32_t, std::int64_t, QString, QByteArray>;
using NativeMessage = std::vector<NativeValue>;

// Receives the native library's event arrays from any thread and hands them, in posting order,
// to the port's listener on the thread that opened the port.
//
// What the native side relies on:
// - post() never blocks on the event loop, never runs application code on the caller's thread
//   and never calls back into the native library; it copies the message before returning;
// - it refuses (returns false) exactly when the port is unknown or closed, which the native
//   side takes to mean that the application is gone;
// - ids are never reused, so a late post for a finished session cannot reach a new one;
// - the registry itself is never destroyed: detached native threads may still post while the
//   process exits; once the application object is gone every post is refused.
// A port must be closed only when no further post can come for it, or after the native session
// was released or abandoned, or a refused post would drop a reference the binding still holds.
class PortRegistry {
public:
    using Listener = std::function<void(NativeMessage&&)>;

    static PortRegistry& instance();

    // Opens a port owned by the calling thread; messages posted before attach() wait for it.
    [[nodiscard]] std::int64_t open();
    // Sets the port's listener; messages already waiting are delivered after this returns.
    void attach(std::int64_t port, Listener listener);
    // Drops the port and everything still queued for it; may run inside its own listener.
    void close(std::int64_t port);
    // Safe from any thread. False when the port is unknown or closed.
    bool post(std::int64_t port, NativeMessage message);

    [[nodiscard]] bool isOpen(std::int64_t port) const;
    [[nodiscard]] std::size_t openPortCount() const;

private:
    struct Port {
        QObject* receiver = nullptr;
        std::deque<NativeMessage> queue;
        std::shared_ptr<Listener> listener;
        bool scheduled = false;
    };

    PortRegistry() = default;
    void scheduleLocked(std::int64_t id, Port& port);
    void drain(std::int64_t id);

    mutable std::mutex m_mutex;
    std::unordered_map<std::int64_t, std::unique_ptr<Port>> m_ports;
    std::int64_t m_nextId = 1;
};

} // namespace termwell
