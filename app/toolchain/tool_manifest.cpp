/*
 * Reads the tool manifest from JSON and reduces it to what one host needs. loadBaked fetches the
 * text through an AssetLoader and passes it to ToolManifest::tryParse, which checks the document
 * and hands its entries to ToolSpec::tryParse. Faults travel two ways: a none drops an entry or
 * the document, while a ManifestTypeError passes through all of these functions to the caller.
 */
#include "app/toolchain/tool_manifest.h"

#include "app/toolchain/toolchain_json.h"

#include <QFile>

namespace corvane {

namespace {

QString jsonTypeName(const Json& value) { return QString::fromLatin1(value.type_name()); }

// A member that must be a text when present: none when absent or null.
std::optional<QString> textMember(const Json& entry, const char* key)
{
    const Json* member = jsonMember(entry, key);
    if (!member || member->is_null())
        return std::nullopt;
    if (!member->is_string()) {
        throw ManifestTypeError(QStringLiteral("The tool manifest's \"%1\" must be a text, not a %2.")
                                    .arg(QLatin1String(key), jsonTypeName(*member)));
    }
    return fromJsonString(*member);
}

// The key of a host's avoid list: the operating system's value name.
std::string osName(HostOs os)
{
    switch (os) {
    case HostOs::macos:
        return "macos";
    case HostOs::windows:
        return "windows";
    case HostOs::linux:
        return "linux";
    }
    return {};
}

} // namespace

// The order of checks matters: an entry with an unknown id returns before its other members are
// read, so a wrongly typed "accepts" in it does not throw.
std::optional<ToolSpec> ToolSpec::tryParse(const Json& entry, const HostPlatform& host)
{
    const std::optional<QString> idText = textMember(entry, "id");
    if (!idText)
        return std::nullopt;
    const std::optional<ToolId> id = ToolIds::fromManifestId(*idText);
    if (!id)
        return std::nullopt;

    // An absent or null range becomes "*", whereas a range that is present but does not parse
    // drops the entry.
    const std::optional<VersionRange> accepts
        = VersionRange::tryParse(textMember(entry, "accepts").value_or(QStringLiteral("*")));
    if (!accepts)
        return std::nullopt;

    QSet<ToolVersion> avoid;
    const Json* avoidMember = jsonMember(entry, "avoid");
    if (avoidMember && !avoidMember->is_null()) {
        if (!avoidMember->is_object())
            return std::nullopt;
        // Taken before the loop, whose own osName variable hides the function of that name.
        const std::string hostKey = osName(host.os());
        // Every host's list is checked, so a mistake under any key shows up on every host.
        for (const auto& [osName, versions] : avoidMember->items()) {
            if (!versions.is_array())
                return std::nullopt;
            for (const Json& element : versions) {
                if (!element.is_string())
                    return std::nullopt;
                const std::optional<ToolVersion> version = ToolVersion::tryParse(fromJsonString(element));
                if (!version)
                    return std::nullopt;
                // Versions for other hosts have been checked by now but are not kept.
                if (osName == hostKey)
                    avoid.insert(*version);
            }
        }
    }

    // The corvane:: prefix is needed because plain displayName would find the struct's member
    // here. The description is read just for its type: a number there throws, and a text is
    // discarded.
    const QString name = textMember(entry, "displayName").value_or(corvane::displayName(*id));
    (void)textMember(entry, "description");
    return ToolSpec { *id, name, *accepts, avoid };
}

AssetLoader bundledAssetLoader()
{
    // The coroutine takes the path by value, so it owns its copy. The cache flag is ignored, and
    // each call reads the resource again.
    return [](QString assetPath, bool) -> QCoro::Task<QString> {
        QFile file(QStringLiteral(":/") + assetPath);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Unable to load asset: \"%1\".").arg(assetPath));
        co_return QString::fromUtf8(file.readAll());
    };
}

ToolManifest::ToolManifest(QList<ToolSpec> tools)
    : m_tools(std::move(tools))
{
}

std::optional<ToolManifest> ToolManifest::tryParse(const QString& text, const HostPlatform& host)
{
    return tryParse(text.toUtf8(), host);
}

std::optional<ToolManifest> ToolManifest::tryParse(const QByteArray& utf8, const HostPlatform& host)
{
    const QList<ToolId> required = ToolIds::requiredOn(host);
    const std::optional<Json> document = parseJson(utf8);
    if (!document || !document->is_object())
        return std::nullopt;
    const Json* schema = jsonMember(*document, "schemaVersion");
    if (!Internal::jsonNumberEquals(schema, 2))
        return std::nullopt;

    QList<ToolSpec> specs;
    const Json* tools = jsonMember(*document, "tools");
    if (tools && tools->is_array()) {
        for (const Json& entry : *tools) {
            if (!entry.is_object())
                continue;
            // Parsed before the check against the required tools, so a wrongly typed member fails
            // the load even in an entry this host does not need. An entry that yields none leaves
            // an earlier valid one for the same tool in place.
            std::optional<ToolSpec> spec = ToolSpec::tryParse(entry, host);
            if (!spec || !required.contains(spec->id))
                continue;
            // A later entry for the same tool wins but keeps the first one's place.
            auto existing = std::find_if(
                specs.begin(), specs.end(), [&](const ToolSpec& s) { return s.id == spec->id; });
            if (existing != specs.end())
                *existing = std::move(*spec);
            else
                specs.append(std::move(*spec));
        }
    }
    // Also catches a missing or non-array "tools" member, since specs is then empty.
    for (ToolId tool : required) {
        if (std::none_of(specs.begin(), specs.end(), [&](const ToolSpec& s) { return s.id == tool; }))
            return std::nullopt;
    }
    return ToolManifest(std::move(specs));
}

// The parameters are values because a coroutine can outlive the caller's arguments while it is
// suspended.
QCoro::Task<ToolManifest> ToolManifest::loadBaked(AssetLoader loadString, HostPlatform host)
{
    const QString text = co_await loadString(QString::fromLatin1(kAssetPath), true);
    std::optional<ToolManifest> manifest = tryParse(text, host);
    if (!manifest) {
        throw Failure(QStringLiteral("Bundled %1 is not a valid manifest").arg(QLatin1String(kAssetPath)));
    }
    co_return std::move(*manifest);
}

QList<ToolId> ToolManifest::ids() const
{
    QList<ToolId> ids;
    for (const ToolSpec& spec : m_tools)
        ids.append(spec.id);
    return ids;
}

// The pointer leads into m_tools, so it is good only while this manifest lives and is not assigned
// to.
const ToolSpec* ToolManifest::operator[](ToolId id) const
{
    for (const ToolSpec& spec : m_tools) {
        if (spec.id == id)
            return &spec;
    }
    return nullptr;
}

} // namespace corvane
