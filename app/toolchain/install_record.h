#pragma once

#include "app/platform/host_platform.h"
#include "app/toolchain/install_time.h"
#include "app/toolchain/tool_id.h"
#include "app/util/failure.h"
#include "app/util/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvane {

// One PATH line the program added: the startup file (or the registry marker on Windows) and
// the exact line (or, on Windows, the folder added to the user's Path).
struct RecordedPathLine {
    QString file;
    QString line;

    [[nodiscard]] Json toJson() const;
    friend bool operator==(const RecordedPathLine&, const RecordedPathLine&) = default;
};

// What the program installed for one tool.
struct RecordedInstall {
    ToolId tool;
    // The SDK folder, the Git folder or the framework tool's launcher; none for tools without a
    // location of their own.
    std::optional<QString> path;
    std::optional<QString> version;
    InstallTime installedAt;
    QList<RecordedPathLine> pathLines;

    // Same tool, path and time; each given argument replaces its field.
    [[nodiscard]] RecordedInstall copyWith(std::optional<QString> newVersion = std::nullopt,
        std::optional<QList<RecordedPathLine>> newPathLines = std::nullopt) const;
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const RecordedInstall&, const RecordedInstall&) = default;
};

class InstallRecordError : public Failure {
public:
    using Failure::Failure;
};

// What this program itself installed, so it can update its own copies, tell them from the
// user's, remove exactly the PATH lines it added and uninstall its tools. Immutable; every
// change makes a new record. The empty record is stored as no file at all.
class InstallRecord {
public:
    [[nodiscard]] static const InstallRecord& empty();

    // Never fails: a missing, unreadable, malformed, wrong-version or wrongly typed file reads
    // as the empty record.
    [[nodiscard]] static InstallRecord load(const QString& path);
    [[nodiscard]] static InstallRecord decode(const QByteArray& utf8);
    [[nodiscard]] static InstallRecord decode(const QString& text) { return decode(text.toUtf8()); }
    // False when the text would read as the empty record because it is broken rather than
    // because it records nothing.
    [[nodiscard]] static bool isReadable(const QByteArray& utf8);

    // Two-space indented JSON with a fixed member order and no final line feed.
    [[nodiscard]] QByteArray encode() const;
    // Writes the record atomically, or deletes the file when the record is empty. A file that
    // is there but unreadable is first kept beside it as "<path>.corrupt", so that a record
    // this version cannot read is never silently lost. Throws InstallRecordError.
    void save(const QString& path) const;

    [[nodiscard]] const QList<RecordedInstall>& tools() const { return m_tools; }
    [[nodiscard]] const RecordedInstall* operator[](ToolId tool) const;
    [[nodiscard]] bool isEmpty() const { return m_tools.isEmpty(); }

    // Replaces the tool's entry in place, or adds it at the end.
    [[nodiscard]] InstallRecord withTool(const RecordedInstall& install) const;
    [[nodiscard]] InstallRecord without(ToolId tool) const;
    // The record has an entry for the tool and, when a path is given, the entry has no path or
    // names the same location by the host's path rules (the file system is not consulted).
    [[nodiscard]] bool owns(ToolId tool, const std::optional<QString>& path = std::nullopt,
        const HostPlatform& host = currentHost()) const;

    friend bool operator==(const InstallRecord&, const InstallRecord&) = default;

private:
    InstallRecord() = default;
    explicit InstallRecord(QList<RecordedInstall> tools);

    QList<RecordedInstall> m_tools;
};

} // namespace corvane
