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
    return value ? RegistryRead::found(*value) : RegistryRead::failed(0);
}

QCoro::Task<bool> WindowsSystem::buildCertificateChain(QByteArray) { co_return false; }

NoWindowsSystem& NoWindowsSystem::instance()
{
    static NoWindowsSystem system;
    return system;
}

WindowsSystem& windowsSystemFor(const HostPlatform& host)
{
#ifdef _WIN32
    if (host.isWindows()) {
        static Win32System system;
        return system;
    }
#else
    (void)host;
#endif
    return NoWindowsSystem::instance();
}

} // namespace corvane
