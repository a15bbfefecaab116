/*
 * Answers questions about the Windows environment from registry values read through WindowsSystem.
 * Nothing is cached or written, so each call reads the values again and sees changes made since
 * the last one.
 */
#include "app/toolchain/windows_registry.h"

#include <QStringList>

namespace corvane {

std::optional<QString> registryPath(const WindowsSystem& system)
{
    QStringList parts;
    const auto machine = system.readExpandedString(RegistryRoot::localMachine,
        QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"),
        QStringLiteral("Path"));
    // An empty value is dropped as well as an absent one, or the join would leave a stray ";" at
    // one end.
    if (machine && !machine->isEmpty())
        parts.append(*machine);
    const auto user = system.readExpandedString(
        RegistryRoot::currentUser, QStringLiteral("Environment"), QStringLiteral("Path"));
    if (user && !user->isEmpty())
        parts.append(*user);
    if (parts.isEmpty())
        return std::nullopt;
    // The machine's part comes first: "C:\A" for the machine and "C:\B" for the user give
    // "C:\A;C:\B", and one part alone gets no separator.
    return parts.join(QLatin1Char(';'));
}

bool longPathsEnabled(const WindowsSystem& system)
{
    // An absent value does not equal 1, so it counts as disabled.
    return system.readDword(RegistryRoot::localMachine,
               QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
               QStringLiteral("LongPathsEnabled"))
        == 1u;
}

bool developerModeEnabled(const WindowsSystem& system)
{
    return system.readDword(RegistryRoot::localMachine,
               QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppModelUnlock"),
               QStringLiteral("AllowDevelopmentWithoutDevLicense"))
        == 1u;
}

bool developerModeLockedByPolicy(const WindowsSystem& system)
{
    return system.readDword(RegistryRoot::localMachine,
               QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Appx"),
               QStringLiteral("AllowDevelopmentWithoutDevLicense"))
        == 0u;
}

} // namespace corvane
