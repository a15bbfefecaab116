#pragma once

#include "app/platform/path_context.h"
#include "app/util/env_map.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// GNU dialects and moc predefine `linux` as a macro, which would turn the enumerator below
// into a number; nothing in this code base tests that macro (it uses __linux__).
#ifdef linux
#undef linux
#endif

namespace corvane {

enum class HostOs { macos, windows, linux };

[[nodiscard]] QString toString(HostOs os);

// What kind of machine a decision is made for. Every operation computes the Windows or the
// POSIX answer for whichever value it is given, on any machine, so Windows behaviour is
// testable here by passing a windows value.
class HostPlatform {
public:
    explicit HostPlatform(HostOs os, std::shared_ptr<const PathContext> pathContext = nullptr);

    [[nodiscard]] HostOs os() const { return m_os; }
    [[nodiscard]] bool isWindows() const { return m_os == HostOs::windows; }
    [[nodiscard]] bool isMacos() const { return m_os == HostOs::macos; }
    [[nodiscard]] bool isLinux() const { return m_os == HostOs::linux; }

    [[nodiscard]] const PathContext& path() const;
    [[nodiscard]] std::optional<QString> homeFrom(const EnvMap& environment) const;
    [[nodiscard]] QString pathListSeparator() const;
    [[nodiscard]] bool pathEquals(const QString& a, const QString& b) const;
    [[nodiscard]] EnvMap copyEnvironment(const EnvMap& environment) const;
    [[nodiscard]] EnvMap essentialEnvironment(const EnvMap& environment) const;
    [[nodiscard]] QStringList executableNames(
        const QString& name, const std::optional<QString>& pathExt) const;
    [[nodiscard]] QString installedExecutableName() const;
    [[nodiscard]] QString dartExecutableName() const;
    [[nodiscard]] QString flutterLauncherName() const;

    [[nodiscard]] QString toString() const;

    // The path context takes no part: two hosts of one kind are the same host.
    friend bool operator==(const HostPlatform& a, const HostPlatform& b) { return a.m_os == b.m_os; }

private:
    HostOs m_os;
    std::shared_ptr<const PathContext> m_pathContext;
};

// The running process's host: Linux, with the native POSIX context at the real current folder.
[[nodiscard]] const HostPlatform& currentHost();

// The user's home folder from the process environment, as the running host reads it.
[[nodiscard]] std::optional<QString> homeDirectory();

// `path` with the running user's home folder shortened to "~".
[[nodiscard]] QString prettyPath(const QString& path);

// The short wait the exit and relaunch paths take after stopping servers they reach over
// Unix-domain sockets; only Windows needs it.
QCoro::Task<> settleAfUnixSockets();

} // namespace corvane
