/*
 * Keeps the list of installed tools as an immutable value and moves it to and from a JSON file.
 * Reading goes from load through decode to decodeEntries, which calls readEntry for each known
 * tool. isReadable uses the same decodeEntries, so save and load agree on which files count as
 * broken. Writing goes from save through encode to the toJson methods. Lookups and ownership
 * checks search the list in order, and changes return a new record that the caller still has to
 * save.
 */
#include "app/toolchain/install_record.h"

#include "app/toolchain/toolchain_json.h"
#include "app/util/atomic_file.h"
#include "app/util/file_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvane {

namespace {

// Read and written with this one value. Changing it makes every record already on disk unreadable:
// load then gives the empty record, and the next save moves the old file aside.
constexpr qint64 kSchemaVersion = 1;

// Thrown inside decoding when a member has the wrong type: the whole record reads as empty.
struct WrongType { };

// A missing member and a JSON null both give none. Any other value that is not a string throws,
// and decodeEntries catches that outside its loop.
std::optional<QString> optionalString(const Json& entry, const char* key)
{
    const Json* member = jsonMember(entry, key);
    if (!member || member->is_null())
        return std::nullopt;
    if (!member->is_string())
        throw WrongType {};
    return fromJsonString(*member);
}

// A value that is not an object costs only this one entry, while a wrongly typed string member
// inside an object makes the whole record unreadable.
std::optional<RecordedInstall> readEntry(ToolId tool, const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> installedAtText = optionalString(value, "installedAt");
    const std::optional<QString> path = optionalString(value, "path");
    const std::optional<QString> version = optionalString(value, "version");
    // A missing or unparsable time does not lose the entry: it gets the zero time, which
    // formatInstallTime writes as 1970-01-01T00:00:00.000Z.
    const InstallTime installedAt
        = installedAtText ? parseInstallTime(*installedAtText).value_or(InstallTime()) : InstallTime();

    QList<RecordedPathLine> lines;
    const Json* pathLines = jsonMember(value, "pathLines");
    // Looser than the string members: a value that is not an array counts as no lines and does not
    // throw.
    if (pathLines && pathLines->is_array()) {
        for (const Json& element : *pathLines) {
            const std::optional<QString> file = jsonString(element, "file");
            const std::optional<QString> line = jsonString(element, "line");
            // Half a pair is dropped, because a removal needs both the place and the exact text.
            if (file && line)
                lines.append(RecordedPathLine { *file, *line });
        }
    }
    return RecordedInstall { tool, path, version, installedAt, lines };
}

// None when the text is broken (the record then reads as empty).
std::optional<QList<RecordedInstall>> decodeEntries(const QByteArray& utf8)
{
    const std::optional<Json> document = parseJson(utf8);
    if (!document || !document->is_object())
        return std::nullopt;
    if (!Internal::jsonNumberEquals(jsonMember(*document, "schemaVersion"), kSchemaVersion))
        return std::nullopt;
    const Json* tools = jsonMember(*document, "tools");
    if (!tools || !tools->is_object())
        return std::nullopt;
    QList<RecordedInstall> entries;
    try {
        for (const auto& [name, value] : tools->items()) {
            // A tool name that is not known here is skipped and the document still counts as
            // readable.
            const std::optional<ToolId> tool = ToolIds::fromManifestId(QString::fromStdString(name));
            if (!tool)
                continue;
            if (std::optional<RecordedInstall> entry = readEntry(*tool, value))
                entries.append(std::move(*entry));
        }
    } catch (const WrongType&) {
        // Entries gathered before the bad one are discarded too, so a caller never gets part of a
        // record.
        return std::nullopt;
    }
    return entries;
}

} // namespace

Json RecordedPathLine::toJson() const
{
    Json object = Json::object();
    object["file"] = corvane::toJson(file);
    object["line"] = corvane::toJson(line);
    return object;
}

// An argument left as none keeps the old value, so this cannot clear the version. A given but
// empty list does clear the path lines.
RecordedInstall RecordedInstall::copyWith(
    std::optional<QString> newVersion, std::optional<QList<RecordedPathLine>> newPathLines) const
{
    RecordedInstall copy = *this;
    if (newVersion)
        copy.version = std::move(newVersion);
    if (newPathLines)
        copy.pathLines = std::move(*newPathLines);
    return copy;
}

// Members without a value are left out instead of written as null. readEntry turns their absence
// back into none or an empty list, so the entry survives the round trip.
Json RecordedInstall::toJson() const
{
    Json object = Json::object();
    if (path)
        object["path"] = corvane::toJson(*path);
    if (version)
        object["version"] = corvane::toJson(*version);
    object["installedAt"] = corvane::toJson(formatInstallTime(installedAt));
    if (!pathLines.isEmpty()) {
        Json lines = Json::array();
        for (const RecordedPathLine& line : pathLines)
            lines.push_back(line.toJson());
        object["pathLines"] = std::move(lines);
    }
    return object;
}

InstallRecord::InstallRecord(QList<RecordedInstall> tools)
    : m_tools(std::move(tools))
{
}

// One shared instance, built on first use. load and decode return copies of it.
const InstallRecord& InstallRecord::empty()
{
    static const InstallRecord record;
    return record;
}

InstallRecord InstallRecord::load(const QString& path)
{
    const std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return empty();
    return decode(*bytes);
}

InstallRecord InstallRecord::decode(const QByteArray& utf8)
{
    std::optional<QList<RecordedInstall>> entries = decodeEntries(utf8);
    if (!entries)
        return empty();
    return InstallRecord(std::move(*entries));
}

bool InstallRecord::isReadable(const QByteArray& utf8) { return decodeEntries(utf8).has_value(); }

QByteArray InstallRecord::encode() const
{
    Json document = Json::object();
    document["schemaVersion"] = kSchemaVersion;
    document["installedBy"] = "App Corvane";
    Json tools = Json::object();
    // Tools are keyed by their manifest id, so a second entry for the same tool would replace the
    // first in the output.
    for (const RecordedInstall& install : m_tools)
        tools[manifestId(install.tool).toStdString()] = install.toJson();
    document["tools"] = std::move(tools);
    return jsonBytes(document, 2);
}

void InstallRecord::save(const QString& path) const
{
    const QFileInfo info(path);
    // This comes before both the delete and the write below, since either one would destroy the
    // old content.
    if (info.exists()) {
        const std::optional<QByteArray> existing = readWholeFile(path);
        if (!existing || !isReadable(*existing)) {
            const QString kept = path + QStringLiteral(".corrupt");
            // QFile::rename does not overwrite an existing file, so an earlier kept copy has to go
            // first. Only the latest unreadable file is therefore kept.
            QFile::remove(kept);
            if (!QFile::rename(path, kept)) {
                throw InstallRecordError(
                    QStringLiteral("Could not keep the unreadable %1 aside as %2.").arg(path, kept));
            }
        }
    }
    if (isEmpty()) {
        // Looks at the path afresh, because the rename above may have moved the file away.
        // exists() follows links and is false for a dangling one, hence the separate link test.
        if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) {
            if (!QFile::remove(path))
                throw InstallRecordError(QStringLiteral("Could not delete %1.").arg(path));
        }
        return;
    }
    if (!QDir().mkpath(info.absolutePath()))
        throw InstallRecordError(QStringLiteral("Could not create the folder %1.").arg(info.absolutePath()));
    if (const std::optional<QString> error = writeFileAtomically(path, encode()))
        throw InstallRecordError(*error);
}

// The pointer leads into this record's own list: it must not outlive the record, so do not call
// this on a temporary and keep the result. It is null when the tool has no entry.
const RecordedInstall* InstallRecord::operator[](ToolId tool) const
{
    for (const RecordedInstall& install : m_tools) {
        if (install.tool == tool)
            return &install;
    }
    return nullptr;
}

InstallRecord InstallRecord::withTool(const RecordedInstall& install) const
{
    // Iterating over the copy by mutable reference detaches it from the shared list data, so this
    // record stays as it was.
    QList<RecordedInstall> tools = m_tools;
    for (RecordedInstall& existing : tools) {
        if (existing.tool == install.tool) {
            existing = install;
            return InstallRecord(std::move(tools));
        }
    }
    tools.append(install);
    return InstallRecord(std::move(tools));
}

// Gives an equal record when the tool has no entry.
InstallRecord InstallRecord::without(ToolId tool) const
{
    QList<RecordedInstall> tools;
    for (const RecordedInstall& install : m_tools) {
        if (install.tool != tool)
            tools.append(install);
    }
    return InstallRecord(std::move(tools));
}

bool InstallRecord::owns(ToolId tool, const std::optional<QString>& path, const HostPlatform& host) const
{
    const RecordedInstall* install = (*this)[tool];
    if (!install)
        return false;
    if (!path || !install->path)
        return true;
    return host.path().equals(*path, *install->path);
}

} // namespace corvane
