/*
 * Keeps a project's chosen coding tools in a JSON file inside its own folder and falls back to
 * guessing them from the tools' configuration files. Loading parses the file into a set, or looks
 * for known files on disk when no JSON object can be read. Saving goes the other way, creating the
 * folder first and then replacing the file atomically. One constant table ties each enum value to
 * its id, label and revealing file, and both directions rely on it.
 */
#include "app/session/project_settings.h"

#include "app/util/atomic_file.h"
#include "app/util/file_read.h"

#include <QDir>
#include <QFileInfo>

namespace corvane {

namespace {

struct IntegrationInfo {
    IdeIntegration value;
    const char* id;
    const char* label;
    // The tool's own configuration file that reveals it was set up; none for a tool whose
    // file may exist for other reasons.
    const char* configFile;
};

// The rows must stay in the enum's order, because info() uses the enum value as an index: codex is
// 3 and has to be the fourth row.
constexpr std::array<IntegrationInfo, 6> kIntegrations { {
    // opencode.json is also written by people who never chose the integration.
    { IdeIntegration::opencode, "opencode", "OpenCode", nullptr },
    { IdeIntegration::antigravity, "antigravity", "Antigravity",
        ".agents/plugins/vellmarch-local/mcp_config.json" },
    { IdeIntegration::claude, "claude", "Claude Code", ".mcp.json" },
    { IdeIntegration::codex, "codex", "Codex", ".codex/config.toml" },
    { IdeIntegration::cursor, "cursor", "Cursor", ".cursor/mcp.json" },
    { IdeIntegration::vscode, "vscode", "VS Code", ".vscode/mcp.json" },
} };

const IntegrationInfo& info(IdeIntegration integration)
{
    return kIntegrations[static_cast<size_t>(integration)];
}

const QString kSettingsFolder = QStringLiteral(".appcorvane");

} // namespace

const std::array<IdeIntegration, 6>& allIdeIntegrations()
{
    static const std::array<IdeIntegration, 6> values { IdeIntegration::opencode, IdeIntegration::antigravity,
        IdeIntegration::claude, IdeIntegration::codex, IdeIntegration::cursor, IdeIntegration::vscode };
    return values;
}

QString ideIntegrationId(IdeIntegration integration) { return QString::fromLatin1(info(integration).id); }

QString ideIntegrationLabel(IdeIntegration integration)
{
    return QString::fromLatin1(info(integration).label);
}

// The comparison is exact and case-sensitive; an id without a row gives none, which lets fromJson
// skip it.
std::optional<IdeIntegration> ideIntegrationById(const QString& id)
{
    for (const IntegrationInfo& entry : kIntegrations) {
        if (id == QLatin1String(entry.id))
            return entry.value;
    }
    return std::nullopt;
}

std::vector<IdeIntegration> configuredIdes(const std::set<IdeIntegration>& chosen)
{
    // The set is ordered by the enum, which is the declaration order.
    return { chosen.begin(), chosen.end() };
}

QString ProjectSettings::fileIn(const QString& projectFolder)
{
    return QDir(projectFolder).filePath(kSettingsFolder + QStringLiteral("/settings.json"));
}

QCoro::Task<ProjectSettings> ProjectSettings::load(QString projectFolder)
{
    const QString file = fileIn(projectFolder);
    if (QFileInfo(file).isFile()) {
        if (const std::optional<QByteArray> bytes = readWholeFile(file)) {
            if (const std::optional<Json> parsed = parseJson(*bytes); parsed && parsed->is_object())
                co_return fromJson(*parsed);
        }
    }
    // Reached when the file is absent, unreadable, not JSON or not an object. An object without
    // usable editors has already returned an empty set above, so an explicit empty choice is not
    // overridden by guessing.
    co_return inferFromIdeConfig(projectFolder);
}

QCoro::Task<> ProjectSettings::save(QString projectFolder) const
{
    const QString folder = QDir(projectFolder).filePath(kSettingsFolder);
    if (!QDir().mkpath(folder))
        throw ProjectSettingsWriteException(QStringLiteral("Could not create the folder %1.").arg(folder));
    QByteArray bytes = jsonBytes(toJson(), 2);
    bytes.append('\n');
    if (const std::optional<QString> error = writeFileAtomically(fileIn(projectFolder), bytes))
        throw ProjectSettingsWriteException(*error);
    // Makes the function a coroutine, so the exceptions thrown above travel through the task to
    // whoever awaits it.
    co_return;
}

Json ProjectSettings::toJson() const
{
    Json ids = Json::array();
    // Ids are written in enum order whatever the order of choosing: a set of cursor and codex
    // becomes ["codex", "cursor"].
    for (IdeIntegration integration : configuredIdes(editors))
        ids.push_back(info(integration).id);
    Json object = Json::object();
    object["version"] = 1;
    object["editors"] = std::move(ids);
    return object;
}

// Lenient on purpose of loading: a missing or non-array "editors" gives an empty set, non-string
// elements and unknown ids are skipped, and duplicates collapse in the set.
ProjectSettings ProjectSettings::fromJson(const Json& object)
{
    ProjectSettings settings;
    const Json* editors = jsonMember(object, "editors");
    if (editors == nullptr || !editors->is_array())
        return settings;
    for (const Json& element : *editors) {
        if (!element.is_string())
            continue;
        if (const auto integration = ideIntegrationById(fromJsonString(element)))
            settings.editors.insert(*integration);
    }
    return settings;
}

ProjectSettings ProjectSettings::inferFromIdeConfig(const QString& projectFolder)
{
    ProjectSettings settings;
    const QDir folder(projectFolder);
    for (const IntegrationInfo& entry : kIntegrations) {
        // An entry without a configuration file is never inferred, so opencode can only come from
        // the settings file.
        if (entry.configFile != nullptr
            && QFileInfo::exists(folder.filePath(QString::fromLatin1(entry.configFile))))
            settings.editors.insert(entry.value);
    }
    return settings;
}

} // namespace corvane
