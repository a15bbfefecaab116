#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace corvane::test {

// A private message bus for one test: its own dbus-daemon, stopped when the object goes.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    [[nodiscard]] bool isRunning() const { return !m_address.isEmpty(); }
    [[nodiscard]] const QString& address() const { return m_address; }
    // A new connection to the bus under `name`.
    [[nodiscard]] QDBusConnection connect(const QString& name) const;

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// A notification server that answers as a desktop's would and records every notification.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notification {
        QString appName;
        uint replacesId;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    QStringList capabilities { QStringLiteral("body"), QStringLiteral("body-markup"),
        QStringLiteral("sound") };
    // When set, Notify answers with this D-Bus error message.
    std::optional<QString> notifyFailure;
    std::vector<Notification> received;

    // Registers on `connection` as org.freedesktop.Notifications.
    bool serveOn(QDBusConnection connection);

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);

private:
    uint m_nextId = 1;
};

} // namespace corvane::test
