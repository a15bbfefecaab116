/*
 * Turns a requested program and its arguments into the pair that is really started, with extra
 * care for Windows batch launchers. resolveToolCommand first asks dartInstallLauncherTarget for
 * the .exe behind such a launcher, and checks the arguments against batchSafeArgument when there
 * is none. An argument that fails the check ends in an UnsafeBatchArgumentException instead of a
 * command.
 */
#include "app/toolchain/tool_command.h"

#include "app/util/output_lines.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace corvane {

namespace {

// The pattern needs at least one character, so an empty argument fails, as does one holding a
// space, a quote, a percent sign or an ampersand.
const QRegularExpression& batchSafeArgument()
{
    // Anchored to the very end: a plain "$" also matches before a final line end, and cmd.exe
    // runs whatever follows a line end as a command of its own.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([A-Za-z0-9_\-.:/\\@+=,]+)")));
    return pattern;
}

// Captures the program path of a whole launcher line: "C:\t\a.exe" %* gives C:\t\a.exe.
const QRegularExpression& launcherLine()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re(^"([^"]+\.exe)"\s+%\*$)re"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

QString ToolCommand::toString() const
{
    QStringList words { executable };
    words.append(arguments);
    return words.join(QLatin1Char(' '));
}

UnsafeBatchArgumentException::UnsafeBatchArgumentException(QString executable, QString argument)
    : Failure(QStringLiteral("Refusing to pass \"%1\" to %2: cmd.exe would not hand it over intact.")
                  .arg(argument, executable))
    , m_executable(std::move(executable))
    , m_argument(std::move(argument))
{
}

ToolCommand resolveToolCommand(
    const QString& executable, const QStringList& arguments, const HostPlatform& host)
{
    if (!host.isWindows())
        return { executable, arguments };
    // Lowercased so that TOOL.BAT counts as a batch file too.
    const QString extension = host.path().extension(executable).toLower();
    if (extension != QLatin1String(".bat") && extension != QLatin1String(".cmd"))
        return { executable, arguments };
    // The .exe behind a dart-install launcher receives its arguments without cmd.exe.
    if (const std::optional<QString> target = dartInstallLauncherTarget(executable))
        return { *target, arguments };
    // One bad argument rejects the whole command; nothing is quoted or escaped to make it pass.
    for (const QString& argument : arguments) {
        if (!batchSafeArgument().match(argument).hasMatch())
            throw UnsafeBatchArgumentException(executable, argument);
    }
    return { executable, arguments };
}

std::optional<QString> dartInstallLauncherTarget(const QString& launcherPath)
{
    QFile file(launcherPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = splitLines(QString::fromUtf8(file.readAll()));
    qsizetype marker = -1;
    // The first marker line decides, and the launcher line must come directly after it.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(QLatin1String("target_file_path_marker"))) {
            marker = i;
            break;
        }
    }
    if (marker < 0 || marker + 1 >= lines.size())
        return std::nullopt;
    const QRegularExpressionMatch match = launcherLine().match(lines[marker + 1].trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString target = match.captured(1);
    // When the .exe is gone the result is none, so resolveToolCommand falls back to checking the
    // arguments.
    if (!QFileInfo(target).isFile())
        return std::nullopt;
    return target;
}

} // namespace corvane
