/*
 * Maps the tool, source and wrapper enumerations to their texts and back, and says which hosts
 * need which tool. The lookups in ToolIds walk the list from all() and compare against manifestId
 * or requiredHosts, so those tables have to agree with one another. The functions keep no state
 * beyond constants built on first use.
 */
#include "app/toolchain/tool_id.h"

#include <QRegularExpression>

namespace corvane {

QString manifestId(ToolId tool)
{
    switch (tool) {
    case ToolId::commandLineTools:
        return QStringLiteral("command_line_tools");
    case ToolId::developerMode:
        return QStringLiteral("developer_mode");
    case ToolId::git:
        return QStringLiteral("git");
    case ToolId::flutter:
        return QStringLiteral("flutter");
    case ToolId::vellmarchCli:
        return QStringLiteral("vellmarch_cli");
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler that checks switches over enumerations can point out a tool added without a case.
    return {};
}

QString displayName(ToolId tool)
{
    switch (tool) {
    case ToolId::commandLineTools:
        return QStringLiteral("Apple's command line tools");
    case ToolId::developerMode:
        return QStringLiteral("Developer Mode");
    case ToolId::git:
        return QStringLiteral("Git for Windows");
    case ToolId::flutter:
        return QStringLiteral("Flutter");
    case ToolId::vellmarchCli:
        return QStringLiteral("Vellmarch");
    }
    return {};
}

// Decides what ToolIds::requiredOn returns. For Linux that is flutter and vellmarchCli; for
// Windows it is developerMode, git, flutter and vellmarchCli.
QList<HostOs> requiredHosts(ToolId tool)
{
    switch (tool) {
    case ToolId::commandLineTools:
        return { HostOs::macos };
    case ToolId::developerMode:
    case ToolId::git:
        return { HostOs::windows };
    // Linux needs the SDK and the framework's tool exactly as macOS does; it has no
    // counterpart of Apple's tools.
    case ToolId::flutter:
    case ToolId::vellmarchCli:
        return { HostOs::macos, HostOs::windows, HostOs::linux };
    }
    return {};
}

QString name(ToolId tool)
{
    switch (tool) {
    case ToolId::commandLineTools:
        return QStringLiteral("commandLineTools");
    case ToolId::developerMode:
        return QStringLiteral("developerMode");
    case ToolId::git:
        return QStringLiteral("git");
    case ToolId::flutter:
        return QStringLiteral("flutter");
    case ToolId::vellmarchCli:
        return QStringLiteral("vellmarchCli");
    }
    return {};
}

QString toString(ToolId tool) { return QStringLiteral("ToolId.") + name(tool); }

const QList<ToolId>& ToolIds::all()
{
    // Written out by hand: a tool added to ToolId but not here would be skipped by both
    // fromManifestId and requiredOn.
    static const QList<ToolId> tools { ToolId::commandLineTools, ToolId::developerMode, ToolId::git,
        ToolId::flutter, ToolId::vellmarchCli };
    return tools;
}

std::optional<ToolId> ToolIds::fromManifestId(const QString& id)
{
    for (ToolId tool : all()) {
        if (manifestId(tool) == id)
            return tool;
    }
    return std::nullopt;
}

QList<ToolId> ToolIds::requiredOn(const HostPlatform& host)
{
    QList<ToolId> tools;
    for (ToolId tool : all()) {
        if (requiredHosts(tool).contains(host.os()))
            tools.append(tool);
    }
    return tools;
}

QString label(ToolSource source)
{
    return source == ToolSource::appCorvane ? QStringLiteral("App Corvane") : QStringLiteral("Native");
}

// The identifier form of the source, which differs from label: host gives "host" here and "Native"
// there.
QString name(ToolSource source)
{
    return source == ToolSource::appCorvane ? QStringLiteral("appCorvane") : QStringLiteral("host");
}

QString command(FlutterWrapper wrapper)
{
    return wrapper == FlutterWrapper::fvm ? QStringLiteral("fvm") : QStringLiteral("puro");
}

QString displayName(FlutterWrapper wrapper)
{
    return wrapper == FlutterWrapper::fvm ? QStringLiteral("FVM") : QStringLiteral("Puro");
}

std::optional<FlutterWrapper> flutterWrapperFor(const QString& path)
{
    // Splits at both kinds of slash on every host. Whole segments are compared with case, so
    // /home/a/fvm/versions/x means FVM while /home/a/my-fvm/x gives none.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList segments = path.split(separators);
    // Tested before FVM so that Puro wins for a path that holds both names.
    if (segments.contains(QStringLiteral(".puro")))
        return FlutterWrapper::puro;
    if (segments.contains(QStringLiteral("fvm")) || segments.contains(QStringLiteral(".fvm")))
        return FlutterWrapper::fvm;
    return std::nullopt;
}

} // namespace corvane
