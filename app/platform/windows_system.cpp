/*
 * Chooses which WindowsSystem serves a given host and supplies the base class's fallback
 * behaviour. The choice follows the host value first, then a replacement installed by
 * ScopedWindowsHostServices, then what the build offers. The replacement is one process-wide
 * pointer that the scope object sets and puts back.
 */
#include "app/platform/windows_system.h"

#ifdef _WIN32
#include "app/platform/windows_win32_system.h"
#endif

namespace corvane {

QString toString(RegistryRoot root)
{
    return root == RegistryRoot::currentUser ? QStringLiteral("RegistryRoot.currentUser")
                                             : QStringLiteral("RegistryRoot.localMachine");
}

RegistryRead WindowsSystem::readString(
    RegistryRoot root, const QString& subKey, const QString& valueName, RegistryExpansion expansion) const
{
    const std::optional<QString> value = expansion == RegistryExpansion::expanded
        ? readExpandedString(root, subKey, valueName)
        : readRawString(root, subKey, valueName);
    // The two readers give a value or nothing, so an absent value also comes out as failed here,
    // never as notFound.
    return value ? RegistryRead::found(*value) : RegistryRead::failed(0);
}

QCoro::Task<bool> WindowsSystem::buildCertificateChain(QByteArray) { co_return false; }

NoWindowsSystem& NoWindowsSystem::instance()
{
    static NoWindowsSystem system;
    return system;
}

namespace {
WindowsSystem* s_windowsHostServices = nullptr;
} // namespace

WindowsSystem& windowsSystemFor(const HostPlatform& host)
{
    if (!host.isWindows())
        return NoWindowsSystem::instance();
    // Checked only after the host test, so a replacement has no effect for a host that is not
    // Windows.
    if (s_windowsHostServices)
        return *s_windowsHostServices;
#ifdef _WIN32
    static Win32System system;
    return system;
#else
    return NoWindowsSystem::instance();
#endif
}

// Holds only the address, so the services must outlive the scope. Nested scopes must end in
// reverse order, since each one restores the pointer it found.
ScopedWindowsHostServices::ScopedWindowsHostServices(WindowsSystem& services)
    : m_previous(s_windowsHostServices)
{
    s_windowsHostServices = &services;
}

ScopedWindowsHostServices::~ScopedWindowsHostServices() { s_windowsHostServices = m_previous; }

} // namespace corvane
