#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvane {

// Whether a replaced file's content is flushed to the disk before it takes the old one's place.
// Either way readers and a crash of the program see the old or the new content; only flushed
// content also survives the machine losing power right after the replacement.
enum class FileFlush { toDisk, none };

// Replaces the file at `path` with `bytes` so that readers see the old or the new content,
// never a mix: a temporary file in the same folder, flushed to disk (unless `flush` says none),
// then renamed over it. A symbolic link is followed so the link stays a link; the existing file's
// mode (and owner, when running as root) carries over. Returns an error sentence naming the
// path, or none.
[[nodiscard]] std::optional<QString> writeFileAtomically(
    const QString& path, const QByteArray& bytes, FileFlush flush = FileFlush::toDisk);

} // namespace corvane
