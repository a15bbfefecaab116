/*
 * Runs a message bus of its own and answers on it as a notification server. The constructor starts
 * dbus-daemon and reads the address it prints, which connect() then uses; an empty address marks a
 * failed start. The fake server exports its slots on such a connection and either records a Notify
 * call or replies with the chosen error.
 */
#include "fake_notification_server.h"

#include <QDBusError>

namespace corvane::test {

PrivateBus::PrivateBus()
{
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"),
        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1") });
    m_daemon.start();
    if (!m_daemon.waitForStarted(10'000))
        return;
    // Ends at a complete line or when the daemon exits; in the second case there may be nothing to
    // read and the address stays empty.
    while (m_daemon.state() == QProcess::Running && !m_daemon.canReadLine())
        m_daemon.waitForReadyRead(10'000);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Qt keeps connections by name for the whole process. One left behind would be handed to the
    // next test that asks for the same name, though its daemon is gone.
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5'000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5'000);
        }
    }
}

QDBusConnection PrivateBus::connect(const QString& name) const
{
    const_cast<QStringList&>(m_connections).append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

bool FakeNotificationServer::serveOn(QDBusConnection connection)
{
    return connection.registerObject(
               QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
        && connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

QStringList FakeNotificationServer::GetCapabilities() { return capabilities; }

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& icon,
    const QString& summary, const QString& body, const QStringList& actions, const QVariantMap& hints,
    int timeout)
{
    if (notifyFailure) {
        // The error is the reply, so the returned 0 is not sent, and the refused notification is
        // not recorded.
        sendErrorReply(QDBusError::Failed, *notifyFailure);
        return 0;
    }
    received.push_back({ appName, replacesId, icon, summary, body, actions, hints, timeout });
    return m_nextId++;
}

} // namespace corvane::test
