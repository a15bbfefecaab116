#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// Why an archive member name may not be unpacked (an absolute name, a drive letter, or a ".."
// segment that climbs out of the target folder), or none when it stays inside.
[[nodiscard]] std::optional<QString> unsafeArchiveEntry(const QString& name);

// Checks a freshly unpacked tree: every symbolic link must resolve inside `root` and every
// entry must be a folder, a regular file or such a link. Set-user and set-group bits are
// cleared on the way, since nothing of a toolchain should run with another identity. Returns
// why the tree is refused, naming the entry, or none.
[[nodiscard]] std::optional<QString> checkUnpackedTree(const QString& root);

} // namespace corvane
