/*
 * Works out whether the desktop is light or dark from three sources in order: the override, the
 * portal's answer, then the application palette. The constructor subscribes to portal changes and
 * sends an asynchronous query, so brightness() answers from the palette until a reply arrives.
 * Replies and change signals both end in setPortalValue(). Each setter takes the brightness before
 * its change and passes it to announceIfChanged(), which emits only when the effective result
 * differs.
 */
#include "packages/tovril/src/foundation/platform_appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace tovril {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The older Read method wraps the value in a second variant; unwrap however deep it goes.
QVariant unwrap(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PlatformAppearance::PlatformAppearance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected()) {
        m_queried = true;
        return;
    }
    // QtDBus resolves the slot's argument types by name; with Qt 6.4 the name of QDBusVariant
    // is unknown until the type has been registered once (measured: the connection fails).
    qRegisterMetaType<QDBusVariant>();
    // Subscribing before the query means a change made while the reply is under way is still
    // heard.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    query(true);
}

PlatformAppearance::~PlatformAppearance() = default;

PlatformAppearance& PlatformAppearance::instance()
{
    // Allocated once and never deleted, so its destructor does not run during static teardown,
    // after the application object may have gone.
    static PlatformAppearance* appearance = new PlatformAppearance();
    return *appearance;
}

Brightness PlatformAppearance::brightness() const
{
    if (m_override)
        return *m_override;
    if (m_portal)
        return *m_portal;
    return paletteBrightness();
}

Brightness PlatformAppearance::paletteBrightness()
{
    // A palette exists only with a QGuiApplication; under a plain QCoreApplication the answer is
    // light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Brightness::light;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

void PlatformAppearance::setBrightnessOverride(std::optional<Brightness> brightness)
{
    const Brightness before = this->brightness();
    m_override = brightness;
    announceIfChanged(before);
}

void PlatformAppearance::query(bool useReadOne)
{
    // ReadOne is the portal's current method; portals older than version 2 only have Read.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, kInterface, useReadOne ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
    call << kNamespace << kKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, useReadOne] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // Set before the value is stored, so a slot run by brightnessChanged already sees
            // portalQueried() as true.
            m_queried = true;
            setPortalValue(reply.arguments().constFirst());
            return;
        }
        // The retry passes false, so this branch cannot be taken twice and the fallback happens at
        // most once.
        if (useReadOne && reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
            query(false);
            return;
        }
        // No portal, or no such setting: the palette decides.
        m_queried = true;
    });
}

void PlatformAppearance::onSettingChanged(
    const QString& settingsNamespace, const QString& key, const QDBusVariant& value)
{
    // The signal reports every setting of the portal, so others are filtered out here. The value
    // goes on still wrapped, since setPortalValue() unwraps it.
    if (settingsNamespace == kNamespace && key == kKey)
        setPortalValue(QVariant::fromValue(value));
}

void PlatformAppearance::setPortalValue(const QVariant& raw)
{
    // Taken before m_portal changes. While an override is set, both readings return it, so the new
    // preference is stored silently and shows once the override is cleared.
    const Brightness before = brightness();
    const QVariant value = unwrap(raw);
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that is no number, or one other than 1 or 2, clears the preference: going from 1 to
    // 0 drops dark and lets the palette decide.
    if (!ok)
        m_portal.reset();
    else if (scheme == 1)
        m_portal = Brightness::dark;
    else if (scheme == 2)
        m_portal = Brightness::light;
    else
        m_portal.reset();
    announceIfChanged(before);
}

void PlatformAppearance::announceIfChanged(Brightness before)
{
    const Brightness now = brightness();
    if (now != before)
        emit brightnessChanged(now);
}

} // namespace tovril
