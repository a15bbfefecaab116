/*
 * Works out where the toolchain's folders and files belong, as path strings, without checking that
 * they exist. resolve() takes the home folder and variables from the running process and passes
 * them to forHome(), which picks the base folders for the operating system and stores them through
 * the private constructor. The accessors then derive their results from those stored values, so a
 * later change to the environment does not move an existing object's paths.
 */
#include "app/toolchain/toolchain_paths.h"

#include <QDir>

namespace corvane {

namespace {

const QString kAppFolder = QStringLiteral("App Corvane");

// An XDG base variable counts only when it holds an absolute path.
std::optional<QString> xdgFolder(const EnvMap& environment, const QString& name)
{
    const std::optional<QString> value = environment.value(name);
    // A relative value such as "data" counts as unset, so the layout cannot depend on the working
    // directory. POSIX rules suffice because only the Linux branch of forHome() calls this.
    if (!value || value->isEmpty() || !PathContext::posix().isAbsolute(*value))
        return std::nullopt;
    return value;
}

} // namespace

ToolchainPaths::ToolchainPaths(QString home, QString supportDir, QString dartInstallBinDir, HostPlatform host)
    : m_home(std::move(home))
    , m_supportDir(std::move(supportDir))
    , m_dartInstallBinDir(std::move(dartInstallBinDir))
    , m_host(std::move(host))
{
}

ToolchainPaths ToolchainPaths::resolve()
{
    const HostPlatform& host = currentHost();
    const EnvMap environment = EnvMap::fromProcess();
    const QString home = host.homeFrom(environment).value_or(QDir::tempPath());
    return forHome(home, host, environment);
}

ToolchainPaths ToolchainPaths::forHome(
    const QString& home, const HostPlatform& host, const EnvMap& environment)
{
    const PathContext& path = host.path();
    switch (host.os()) {
    case HostOs::windows:
        return ToolchainPaths(home, path.join({ home, "AppData", "Roaming", kAppFolder }),
            path.join({ home, "AppData", "Local", "Dart", "install", "bin" }), host);
    case HostOs::macos:
        return ToolchainPaths(home, path.join({ home, "Library", "Application Support", kAppFolder }),
            path.join({ home, "Library", "Application Support", "Dart", "install", "bin" }), host);
    // Leaves the switch for the XDG lookup below; the other two cases have already returned
    // without reading the environment.
    case HostOs::linux:
        break;
    }
    const QString dataHome = xdgFolder(environment, QStringLiteral("XDG_DATA_HOME"))
                                 .value_or(path.join({ home, ".local", "share" }));
    QString dartDataHome;
    // "Dart" is appended only to the state folder: DART_DATA_HOME=/d gives /d/install/bin, while
    // XDG_STATE_HOME=/s gives /s/Dart/install/bin.
    if (const std::optional<QString> explicitHome
        = xdgFolder(environment, QStringLiteral("DART_DATA_HOME"))) {
        dartDataHome = *explicitHome;
    } else {
        const QString stateHome = xdgFolder(environment, QStringLiteral("XDG_STATE_HOME"))
                                      .value_or(path.join({ home, ".local", "state" }));
        dartDataHome = path.join(stateHome, QStringLiteral("Dart"));
    }
    return ToolchainPaths(
        home, path.join(dataHome, kAppFolder), path.join({ dartDataHome, "install", "bin" }), host);
}

QString ToolchainPaths::join(const QStringList& parts) const { return m_host.path().join(parts); }

// uninstallFlutter() deletes a recorded copy only if it is this folder or inside it, so changing
// the location makes it refuse copies recorded under the old one.
QString ToolchainPaths::flutterInstallDir() const { return join({ m_home, "develop", "flutter" }); }

QString ToolchainPaths::defaultPubCache() const
{
    if (m_host.isWindows())
        return join({ m_home, "AppData", "Local", "Pub", "Cache" });
    return join({ m_home, ".pub-cache" });
}

QString ToolchainPaths::vellmarchStateDir() const { return join({ m_home, ".vellmarch" }); }

QString ToolchainPaths::installRecordFile() const
{
    return join({ vellmarchStateDir(), "app_corvane_installs.json" });
}

QString ToolchainPaths::installScriptEnvFile() const { return join({ vellmarchStateDir(), "env.sh" }); }

QString ToolchainPaths::installScriptFlutterDir() const { return join({ vellmarchStateDir(), "flutter" }); }

QStringList ToolchainPaths::keptOnUninstall() const
{
    // The install record lies in the same state folder but is not on this list.
    return { installScriptFlutterDir(), installScriptEnvFile() };
}

QString ToolchainPaths::downloadsDir() const { return join({ m_supportDir, "downloads" }); }

std::optional<QString> ToolchainPaths::localDataRoot() const
{
    if (!m_host.isWindows())
        return std::nullopt;
    return join({ m_home, "AppData", "Local", kAppFolder });
}

std::optional<QString> ToolchainPaths::preferencesRoot() const
{
    if (!m_host.isWindows())
        return std::nullopt;
    // On Windows this is a sibling branch of the support folder under Roaming, not a part of it.
    return join({ m_home, "AppData", "Roaming", "Vellmarch", kAppFolder });
}

QString ToolchainPaths::legacyToolchainRoot() const { return join({ m_supportDir, "toolchain" }); }

QString ToolchainPaths::legacyShimDir() const { return join({ m_supportDir, "bin" }); }

QStringList ToolchainPaths::legacyPaths() const
{
    if (!m_host.isMacos())
        return {};
    // removeLegacyInstall() deletes each of these recursively, so list nothing still in use. The
    // first two are subfolders of the support folder, which itself stays; the third is its
    // neighbour, spelled without a space.
    return { legacyToolchainRoot(), legacyShimDir(),
        join({ m_host.path().dirname(m_supportDir), "AppCorvane" }) };
}

QStringList ToolchainPaths::legacyShellFiles() const
{
    if (!m_host.isMacos())
        return {};
    return { join({ m_home, ".zshrc" }), join({ m_home, ".bash_profile" }), join({ m_home, ".profile" }) };
}

} // namespace corvane
