#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvane {

// Replaces the file at `path` with `bytes` so that readers see the old or the new content,
// never a mix: a temporary file in the same folder, flushed to disk, then renamed over it. A
// symbolic link is followed so the link stays a link; the existing file's mode (and owner,
// when running as root) carries over. Returns an error sentence naming the path, or none.
[[nodiscard]] std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace corvane
