/*
 * Reads the Path variable and a few Windows settings from the registry through the WindowsSystem
 * the caller passes in. The functions do not depend on each other, write nothing and keep no
 * result between calls. Path has two readers: one joins the expanded machine and user values, the
 * other returns the user's stored text for an edit.
 */
#include "app/platform/windows_registry.h"

#include <QStringList>

namespace corvane {

namespace {

const QString kAllowDevelopment = QStringLiteral("AllowDevelopmentWithoutDevLicense");

} // namespace

std::optional<QString> registryPath(const WindowsSystem& system)
{
    QStringList parts;
    for (const auto& [root, key] : { std::pair { RegistryRoot::localMachine, kMachineEnvironmentKey },
             std::pair { RegistryRoot::currentUser, kUserEnvironmentKey } }) {
        // The order of the list fixes the order of the result: a machine value of C:\a and a user
        // value of C:\b give C:\a;C:\b. With an empty user value the result is C:\a, with no
        // trailing separator.
        const std::optional<QString> value = system.readExpandedString(root, key, kPathValue);
        if (value && !value->isEmpty())
            parts.append(*value);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(';'));
}

std::optional<QString> userPathForEdit(const WindowsSystem& system)
{
    // Goes through readString because its outcome keeps an absent value apart from an unreadable
    // one, which a plain optional cannot do.
    const RegistryRead read = system.readString(
        RegistryRoot::currentUser, kUserEnvironmentKey, kPathValue, RegistryExpansion::raw);
    switch (read.outcome) {
    case RegistryRead::Outcome::found:
        return read.text;
    case RegistryRead::Outcome::notFound:
        return QString();
    case RegistryRead::Outcome::failed:
        break;
    }
    return std::nullopt;
}

bool longPathsEnabled(const WindowsSystem& system)
{
    return system.readDword(RegistryRoot::localMachine,
               QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
               QStringLiteral("LongPathsEnabled"))
        == 1u;
}

bool developerModeEnabled(const WindowsSystem& system)
{
    return system.readDword(RegistryRoot::localMachine,
               QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppModelUnlock"),
               kAllowDevelopment)
        == 1u;
}

bool developerModeLockedByPolicy(const WindowsSystem& system)
{
    // Same value name as in developerModeEnabled, but under the policy key and with the opposite
    // test: 0 gives true here and 1 gives false.
    return system.readDword(RegistryRoot::localMachine,
               QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Appx"), kAllowDevelopment)
        == 0u;
}

} // namespace corvane
