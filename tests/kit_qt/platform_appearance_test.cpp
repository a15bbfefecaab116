/*
 * Checks how PlatformAppearance derives its brightness from a desktop portal's color-scheme
 * setting, using a private dbus-daemon instead of the user's session bus. PrivateBus runs that
 * daemon and hands out named connections; FakePortal answers reads on it and sends change signals.
 * PortalSetup joins the two, with one connection for the portal side and one for the application
 * side. Replies arrive asynchronously, so the tests with a live bus wait for portalQueried()
 * before they look at the preference.
 */
#include "packages/tovril/src/foundation/platform_appearance.h"
#include "tests/kit_qt/fake_portal.h"
#include "tests/support/test_support.h"

#include <QDBusConnectionInterface>
#include <QDBusError>

#include <gtest/gtest.h>

namespace tovril {
namespace test {

// If the daemon does not start within ten seconds the address stays unset, so tests assert isUp()
// before they use the bus.
PrivateBus::PrivateBus()
{
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // --nofork keeps the daemon as this QProcess's own child, so the destructor can stop it, and
    // --print-address=1 writes the address to standard output, where readLine() picks it up.
    m_daemon.setArguments(
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    m_daemon.start();
    if (!m_daemon.waitForStarted(10'000))
        return;
    // Waits for a whole line, since reading earlier could give a cut-off address.
    corvane::test::waitUntil([this] { return m_daemon.canReadLine(); });
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

// Qt keeps named connections in a global registry, so they are removed by name before the daemon
// goes away. A daemon that ignores terminate() for five seconds is killed.
PrivateBus::~PrivateBus()
{
    for (const QString& name : m_names)
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5'000)) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

QDBusConnection PrivateBus::connect(const QString& name) const
{
    // The cast lets a const method record the name, which the destructor needs in order to
    // disconnect it.
    const_cast<PrivateBus*>(this)->m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}

void FakePortal::change(const QDBusConnection& bus, uint scheme)
{
    // Stored before the signal goes out, so a read made in response already sees the new value.
    colorScheme = scheme;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(scheme));
    bus.send(signal);
}

void FakePortal::fail(const QDBusMessage& message, const QString& name, const QString& text)
{
    // Stops Qt from also sending the slot's return value; the error below is then the one reply
    // the caller gets.
    message.setDelayedReply(true);
    bus.send(message.createErrorReply(name, text));
}

// In old style this method pretends not to exist, which forces the client to fall back to Read.
QDBusVariant FakePortal::ReadOne(
    const QString& settingsNamespace, const QString& key, const QDBusMessage& message)
{
    if (m_oldStyle) {
        fail(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
            QStringLiteral("No such method"));
        return {};
    }
    return Read(settingsNamespace, key, message);
}

QDBusVariant FakePortal::Read(
    const QString& settingsNamespace, const QString& key, const QDBusMessage& message)
{
    // An empty colorScheme is reported as a missing setting, while 0 is a real value and is
    // returned.
    if (settingsNamespace != QStringLiteral("org.freedesktop.appearance")
        || key != QStringLiteral("color-scheme") || !colorScheme) {
        fail(message, QStringLiteral("org.freedesktop.portal.Error.NotFound"),
            QStringLiteral("Requested setting not found"));
        return {};
    }
    // Old style nests the number in two variants, so the client has to unwrap both layers.
    if (m_oldStyle)
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*colorScheme)));
    return QDBusVariant(*colorScheme);
}

} // namespace test

namespace {

using test::FakePortal;
using test::PrivateBus;

// The bus is declared first and so destroyed last, after the portal and both connections. The
// object is registered before the service name is claimed, so whoever finds the name also finds
// the object.
struct PortalSetup {
    explicit PortalSetup(bool oldStyle, std::optional<uint> scheme)
        : portal(oldStyle)
    {
        portal.colorScheme = scheme;
        if (!bus.isUp())
            return;
        service = bus.connect(QStringLiteral("portal-side"));
        portal.bus = service;
        service.registerObject(
            QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots);
        service.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        client = bus.connect(QStringLiteral("app-side"));
    }
    PrivateBus bus;
    FakePortal portal;
    QDBusConnection service { QString() };
    QDBusConnection client { QString() };
};

// Scheme 1 reads as dark; the signal carrying 2 then turns it light and is announced once.
TEST(PlatformAppearanceTest, ReadsDesktopPreferenceAndFollowsChanges)
{
    PortalSetup setup(false, 1u);
    ASSERT_TRUE(setup.bus.isUp()) << "dbus-daemon did not start";
    PlatformAppearance appearance(setup.client);
    ASSERT_TRUE(corvane::test::waitUntil([&] { return appearance.portalQueried(); }));
    EXPECT_EQ(appearance.brightness(), Brightness::dark);

    std::vector<Brightness> announced;
    QObject::connect(
        &appearance, &PlatformAppearance::brightnessChanged, [&](Brightness b) { announced.push_back(b); });
    setup.portal.change(setup.service, 2);
    ASSERT_TRUE(corvane::test::waitUntil([&] { return !announced.empty(); }));
    EXPECT_EQ(appearance.brightness(), Brightness::light);
    EXPECT_EQ(announced, std::vector { Brightness::light });
}

TEST(PlatformAppearanceTest, OldPortalAnswersThroughRead)
{
    PortalSetup setup(true, 1u);
    ASSERT_TRUE(setup.bus.isUp());
    PlatformAppearance appearance(setup.client);
    ASSERT_TRUE(corvane::test::waitUntil([&] { return appearance.portalQueried(); }));
    EXPECT_EQ(appearance.portalPreference(), Brightness::dark);
}

TEST(PlatformAppearanceTest, MissingSettingOrPortalLeavesThePaletteInCharge)
{
    PortalSetup unset(false, std::nullopt);
    ASSERT_TRUE(unset.bus.isUp());
    PlatformAppearance appearance(unset.client);
    ASSERT_TRUE(corvane::test::waitUntil([&] { return appearance.portalQueried(); }));
    EXPECT_FALSE(appearance.portalPreference().has_value());

    // The object stays registered, but calls addressed to the name no longer reach it; a failed
    // query must still end with portalQueried() true.
    unset.service.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    PlatformAppearance orphan(unset.client);
    ASSERT_TRUE(corvane::test::waitUntil([&] { return orphan.portalQueried(); }));
    EXPECT_FALSE(orphan.portalPreference().has_value());
    EXPECT_EQ(orphan.brightness(), Brightness::light);
}

// Scheme 0 means no preference, so the palette decides. Setting the dark override counts one
// change, repeating it counts none, and clearing it returns to light as the second.
TEST(PlatformAppearanceTest, OverrideWinsAndNoPreferenceFallsBackToPalette)
{
    PortalSetup setup(false, 0u);
    ASSERT_TRUE(setup.bus.isUp());
    PlatformAppearance appearance(setup.client);
    ASSERT_TRUE(corvane::test::waitUntil([&] { return appearance.portalQueried(); }));
    EXPECT_FALSE(appearance.portalPreference().has_value());
    EXPECT_EQ(appearance.brightness(), Brightness::light) << "the offscreen palette is light";

    int changes = 0;
    QObject::connect(&appearance, &PlatformAppearance::brightnessChanged, [&] { ++changes; });
    appearance.setBrightnessOverride(Brightness::dark);
    EXPECT_EQ(appearance.brightness(), Brightness::dark);
    appearance.setBrightnessOverride(Brightness::dark);
    EXPECT_EQ(changes, 1);
    appearance.setBrightnessOverride(std::nullopt);
    EXPECT_EQ(appearance.brightness(), Brightness::light);
    EXPECT_EQ(changes, 2);
}

// A name that was never connected gives a disconnected QDBusConnection, so the query counts as
// finished inside the constructor and no waiting is needed.
TEST(PlatformAppearanceTest, NoBusMeansPaletteAtOnce)
{
    PlatformAppearance appearance(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_TRUE(appearance.portalQueried());
    EXPECT_EQ(appearance.brightness(), Brightness::light);
}

} // namespace
} // namespace tovril
