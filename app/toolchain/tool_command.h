#pragma once

#include "app/platform/host_platform.h"
#include "app/util/failure.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// A program and the arguments actually handed to the operating system for one tool run.
struct ToolCommand {
    QString executable;
    QStringList arguments;

    // The words joined with single spaces, unquoted: for logs, not for a shell.
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ToolCommand&, const ToolCommand&) = default;
};

// A batch launcher would receive an argument that cmd.exe does not pass through intact.
class UnsafeBatchArgumentException : public Failure {
public:
    UnsafeBatchArgumentException(QString executable, QString argument);

    [[nodiscard]] const QString& executable() const { return m_executable; }
    [[nodiscard]] const QString& argument() const { return m_argument; }

private:
    QString m_executable;
    QString m_argument;
};

// Every outside tool is started through this. On Windows a launcher written by `dart install`
// is replaced by the .exe it starts, and any other .bat/.cmd may only receive batch-safe
// arguments; elsewhere the launcher and arguments pass unchanged.
[[nodiscard]] ToolCommand resolveToolCommand(
    const QString& executable, const QStringList& arguments, const HostPlatform& host = currentHost());

// The existing .exe that a launcher written by `dart install` starts, if `launcherPath` is one.
[[nodiscard]] std::optional<QString> dartInstallLauncherTarget(const QString& launcherPath);

} // namespace corvane
