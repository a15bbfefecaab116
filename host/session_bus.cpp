/*
 * Looks up the session bus on a worker thread, discarding the handle.
 */
#include "host/session_bus.h"

#include <QDBusConnection>

namespace corvane::host {

SessionBusConnector::SessionBusConnector()
    : m_thread([] { (void)QDBusConnection::sessionBus(); })
{
}

// Destroying a still-joinable std::thread would call std::terminate.
SessionBusConnector::~SessionBusConnector() { m_thread.join(); }

} // namespace corvane::host
