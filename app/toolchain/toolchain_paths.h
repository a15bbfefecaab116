#pragma once

#include "app/platform/host_platform.h"
#include "app/util/env_map.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// Where the toolchain lives on disk for one home folder and one host. Every location the
// probes, installers and uninstaller use comes from here. All paths are joined with the host's
// path context, so a Windows layout uses backslashes on any machine.
//
// Linux follows the XDG base directories: the program's folder under $XDG_DATA_HOME (default
// ~/.local/share) and the Dart installer's launchers under its data home, $DART_DATA_HOME or
// $XDG_STATE_HOME/Dart (default ~/.local/state/Dart).
class ToolchainPaths {
public:
    // The running process's layout. Without a home folder everything lives under the system's
    // temporary folder.
    [[nodiscard]] static ToolchainPaths resolve();
    // `environment` supplies the XDG variables on Linux and is ignored elsewhere.
    [[nodiscard]] static ToolchainPaths forHome(
        const QString& home, const HostPlatform& host, const EnvMap& environment = EnvMap());

    [[nodiscard]] const QString& home() const { return m_home; }
    [[nodiscard]] const QString& supportDir() const { return m_supportDir; }
    [[nodiscard]] const HostPlatform& host() const { return m_host; }

    [[nodiscard]] QString flutterInstallDir() const;
    [[nodiscard]] const QString& dartInstallBinDir() const { return m_dartInstallBinDir; }
    [[nodiscard]] QString defaultPubCache() const;
    [[nodiscard]] QString vellmarchStateDir() const;
    [[nodiscard]] QString installRecordFile() const;
    [[nodiscard]] QString installScriptEnvFile() const;
    [[nodiscard]] QString installScriptFlutterDir() const;
    // What the framework's own install script owns inside vellmarchStateDir.
    [[nodiscard]] QStringList keptOnUninstall() const;
    [[nodiscard]] QString downloadsDir() const;
    // Windows only: the setup log and the browser cache.
    [[nodiscard]] std::optional<QString> localDataRoot() const;
    // Windows only: where the preferences store keeps its data.
    [[nodiscard]] std::optional<QString> preferencesRoot() const;
    [[nodiscard]] QString legacyToolchainRoot() const;
    [[nodiscard]] QString legacyShimDir() const;
    [[nodiscard]] QStringList legacyPaths() const;
    [[nodiscard]] QStringList legacyShellFiles() const;

private:
    ToolchainPaths(QString home, QString supportDir, QString dartInstallBinDir, HostPlatform host);

    [[nodiscard]] QString join(const QStringList& parts) const;

    QString m_home;
    QString m_supportDir;
    QString m_dartInstallBinDir;
    HostPlatform m_host;
};

} // namespace corvane
