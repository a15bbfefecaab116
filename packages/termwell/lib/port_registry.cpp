#include "packages/termwell/lib/port_registry.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

namespace termwell {

namespace {

// A drain hands over at most this many messages before it lets the event loop run other work;
// a flooding child must not starve timers and painting.
constexpr int kMessagesPerTurn = 256;

} // namespace

PortRegistry& PortRegistry::instance()
{
    static auto* registry = new PortRegistry; // never destroyed: native threads may outlive statics
    return *registry;
}

std::int64_t PortRegistry::open()
{
    auto port = std::make_unique<Port>();
    port->receiver = new QObject;
    std::lock_guard lock(m_mutex);
    const std::int64_t id = m_nextId++;
    m_ports.emplace(id, std::move(port));
    return id;
}

void PortRegistry::attach(std::int64_t id, Listener listener)
{
    std::lock_guard lock(m_mutex);
    auto found = m_ports.find(id);
    if (found == m_ports.end())
        return;
    Port& port = *found->second;
    port.listener = std::make_shared<Listener>(std::move(listener));
    if (!port.queue.empty())
        scheduleLocked(id, port);
}

void PortRegistry::close(std::int64_t id)
{
    std::unique_ptr<Port> port;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_ports.find(id);
        if (found == m_ports.end())
            return;
        port = std::move(found->second);
        m_ports.erase(found);
    }
    // Deferred, because close() may run inside the receiver's own drain; a drain still queued
    // for it finds the port gone and does nothing.
    port->receiver->deleteLater();
}

bool PortRegistry::post(std::int64_t id, NativeMessage message)
{
    if (QCoreApplication::instance() == nullptr || QCoreApplication::closingDown())
        return false;
    std::lock_guard lock(m_mutex);
    auto found = m_ports.find(id);
    if (found == m_ports.end())
        return false;
    Port& port = *found->second;
    port.queue.push_back(std::move(message));
    if (port.listener)
        scheduleLocked(id, port);
    return true;
}

bool PortRegistry::isOpen(std::int64_t id) const
{
    std::lock_guard lock(m_mutex);
    return m_ports.contains(id);
}

std::size_t PortRegistry::openPortCount() const
{
    std::lock_guard lock(m_mutex);
    return m_ports.size();
}

void PortRegistry::scheduleLocked(std::int64_t id, Port& port)
{
    if (port.scheduled)
        return;
    port.scheduled = true;
    QMetaObject::invokeMethod(
        port.receiver, [this, id] { drain(id); }, Qt::QueuedConnection);
}

void PortRegistry::drain(std::int64_t id)
{
    for (int delivered = 0;; ++delivered) {
        NativeMessage message;
        std::shared_ptr<Listener> listener;
        {
            std::lock_guard lock(m_mutex);
            auto found = m_ports.find(id);
            if (found == m_ports.end())
                return;
            Port& port = *found->second;
            if (port.queue.empty() || !port.listener) {
                port.scheduled = false;
                return;
            }
            if (delivered == kMessagesPerTurn) {
                QMetaObject::invokeMethod(
                    port.receiver, [this, id] { drain(id); }, Qt::QueuedConnection);
                return;
            }
            message = std::move(port.queue.front());
            port.queue.pop_front();
            // Held here so that a listener closing its own port does not destroy itself mid-call.
            listener = port.listener;
        }
        (*listener)(std::move(message));
    }
}

} // namespace termwell
