/*
 * Answers platform questions (home folder, path comparison, environment, executable names) from
 * the HostOs value an object holds, not from the machine it runs on. Path work goes through
 * path(), and environment work through maps whose key rule fits the host. The free functions at
 * the end apply the same answers to the running process through currentHost.
 */
#include "app/platform/host_platform.h"

#include "app/util/clock.h"
#include "app/util/format.h"

#include <QDir>

namespace corvane {

QString toString(HostOs os)
{
    switch (os) {
    case HostOs::macos:
        return QStringLiteral("HostOs.macos");
    case HostOs::windows:
        return QStringLiteral("HostOs.windows");
    case HostOs::linux:
        return QStringLiteral("HostOs.linux");
    }
    return {};
}

HostPlatform::HostPlatform(HostOs os, std::shared_ptr<const PathContext> pathContext)
    : m_os(os)
    , m_pathContext(std::move(pathContext))
{
}

// A context given to the constructor wins, whatever the OS value; the shared defaults serve only
// when none was given.
const PathContext& HostPlatform::path() const
{
    if (m_pathContext)
        return *m_pathContext;
    return isWindows() ? PathContext::windows() : PathContext::posix();
}

// On Windows HOME is consulted only when USERPROFILE is missing. An empty value counts as no home,
// so callers never receive an empty path.
std::optional<QString> HostPlatform::homeFrom(const EnvMap& environment) const
{
    std::optional<QString> home;
    if (isWindows()) {
        home = environment.value(QStringLiteral("USERPROFILE"));
        if (!home)
            home = environment.value(QStringLiteral("HOME"));
    } else {
        home = environment.value(QStringLiteral("HOME"));
    }
    if (!home || home->isEmpty())
        return std::nullopt;
    return home;
}

QString HostPlatform::pathListSeparator() const
{
    return isWindows() ? QStringLiteral(";") : QStringLiteral(":");
}

// Compares text after normalizing, so "/a/./b/" equals "/a/b". Relative paths are not resolved:
// "b" and "/a/b" differ even when the current folder is "/a".
bool HostPlatform::pathEquals(const QString& a, const QString& b) const
{
    QString left = path().normalize(a);
    QString right = path().normalize(b);
    if (isWindows()) {
        left = left.toLower();
        right = right.toLower();
    }
    return left == right;
}

// Rebuilds the map under this host's key rule, which may differ from the rule of the map passed
// in.
EnvMap HostPlatform::copyEnvironment(const EnvMap& environment) const
{
    EnvMap copy(isWindows() ? EnvMap::Keys::CaseInsensitive : EnvMap::Keys::CaseSensitive);
    for (const auto& [name, value] : environment.entries())
        copy.set(name, value);
    return copy;
}

// Picks the listed variables that are set and skips the others. PATH is not in the list, and a
// host other than Windows gets an empty map.
EnvMap HostPlatform::essentialEnvironment(const EnvMap& environment) const
{
    if (!isWindows())
        return EnvMap();
    static const char* const kNames[] = { "SystemRoot", "windir", "ComSpec", "PATHEXT", "TEMP", "TMP",
        "USERPROFILE", "LOCALAPPDATA", "APPDATA", "ProgramData", "ProgramFiles", "ProgramFiles(x86)",
        "NUMBER_OF_PROCESSORS", "PROCESSOR_ARCHITECTURE" };
    // Copied first so that the lookups below ignore case: "SystemRoot" also finds an entry spelled
    // "SYSTEMROOT".
    const EnvMap source = copyEnvironment(environment);
    EnvMap result(EnvMap::Keys::CaseInsensitive);
    for (const char* name : kNames) {
        const QString key = QString::fromLatin1(name);
        if (const std::optional<QString> value = source.value(key))
            result.set(key, *value);
    }
    return result;
}

// Gives the file names to try, in the order of the extension list. On Windows "git" with
// ".EXE;;.CMD" gives "git.exe" and "git.cmd"; a name that already has an extension, such as
// "tool.exe", is returned alone.
QStringList HostPlatform::executableNames(const QString& name, const std::optional<QString>& pathExt) const
{
    if (!isWindows() || !path().extension(name).isEmpty())
        return { name };
    QString extensions = pathExt.value_or(QString());
    if (extensions.isEmpty())
        extensions = QStringLiteral(".COM;.EXE;.BAT;.CMD");
    QStringList result;
    const QStringList pieces = extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces)
        result.append(name + piece.toLower());
    return result;
}

QString HostPlatform::installedExecutableName() const
{
    return isWindows() ? QStringLiteral("vellmarch.bat") : QStringLiteral("vellmarch");
}

QString HostPlatform::dartExecutableName() const
{
    return isWindows() ? QStringLiteral("dart.exe") : QStringLiteral("dart");
}

QString HostPlatform::flutterLauncherName() const
{
    return isWindows() ? QStringLiteral("flutter.bat") : QStringLiteral("flutter");
}

QString HostPlatform::toString() const
{
    // Cuts the "HostOs." prefix, so "HostOs.linux" gives "HostPlatform(linux)". The namespace is
    // spelled out because this member hides the free function of the same name.
    const QString name = corvane::toString(m_os).mid(QStringLiteral("HostOs.").size());
    return QStringLiteral("HostPlatform(%1)").arg(name);
}

const HostPlatform& currentHost()
{
    // Built on the first call and kept: a later change of the process's current folder does not
    // reach this path context.
    static const HostPlatform host(
        HostOs::linux, std::make_shared<const PathContext>(PathContext::Style::Posix, QDir::currentPath()));
    return host;
}

std::optional<QString> homeDirectory() { return currentHost().homeFrom(EnvMap::fromProcess()); }

QString prettyPath(const QString& path) { return prettyPath(path, homeDirectory()); }

QCoro::Task<> settleAfUnixSockets()
{
    if (currentHost().isWindows())
        co_await Clock::instance().sleep(std::chrono::milliseconds(500));
}

} // namespace corvane
