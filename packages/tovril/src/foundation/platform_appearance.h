#pragma once

#include "packages/tovril/src/foundation/brightness.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusVariant;

namespace tovril {

// The desktop's light or dark preference, for the theme mode "system". Qt 6.4 has no API for
// it, so it is read from the desktop portal's appearance setting over D-Bus
// (org.freedesktop.appearance color-scheme: 1 prefers dark, 2 prefers light) and followed
// through the portal's change signal. Without a portal, or with no preference, the
// application palette decides: a dark window colour means dark.
class PlatformAppearance final : public QObject {
    Q_OBJECT
public:
    // Watches the portal on `bus` (the session bus by default).
    explicit PlatformAppearance(
        const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~PlatformAppearance() override;

    // The process's instance, created on first use.
    [[nodiscard]] static PlatformAppearance& instance();

    [[nodiscard]] Brightness brightness() const;
    // The portal's answer, when it gave a preference.
    [[nodiscard]] std::optional<Brightness> portalPreference() const { return m_portal; }
    // Whether the first read of the portal has completed (with or without an answer).
    [[nodiscard]] bool portalQueried() const { return m_queried; }

    // Forces a brightness (tests, or a debugging switch); nullopt returns to the desktop's.
    void setBrightnessOverride(std::optional<Brightness> brightness);

signals:
    void brightnessChanged(tovril::Brightness brightness);

private slots:
    void onSettingChanged(const QString& settingsNamespace, const QString& key, const QDBusVariant& value);

private:
    void query(bool useReadOne);
    void setPortalValue(const QVariant& value);
    void announceIfChanged(Brightness before);
    [[nodiscard]] static Brightness paletteBrightness();

    QDBusConnection m_bus;
    std::optional<Brightness> m_override;
    std::optional<Brightness> m_portal;
    bool m_queried = false;
};

} // namespace tovril
