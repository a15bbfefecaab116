#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>

#include <optional>

namespace tovril::test {

// A private message bus for one test: a real dbus-daemon started for the test and stopped
// with this object.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    [[nodiscard]] bool isUp() const { return !m_address.isEmpty(); }
    // A fresh connection to the bus under `name`.
    [[nodiscard]] QDBusConnection connect(const QString& name) const;

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

// The desktop portal's settings interface with one appearance value. The current portal
// answers ReadOne; an old one knows only Read, which wraps the value in a second variant.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(bool oldStyle)
        : m_oldStyle(oldStyle)
    {
    }
    std::optional<uint> colorScheme;
    // The connection replies go out on (for error replies).
    QDBusConnection bus { QString() };

    // Publishes a new value the way the portal announces changes.
    void change(const QDBusConnection& bus, uint scheme);

public slots:
    QDBusVariant ReadOne(const QString& settingsNamespace, const QString& key, const QDBusMessage& message);
    QDBusVariant Read(const QString& settingsNamespace, const QString& key, const QDBusMessage& message);

private:
    void fail(const QDBusMessage& message, const QString& name, const QString& text);
    bool m_oldStyle;
};

} // namespace tovril::test
