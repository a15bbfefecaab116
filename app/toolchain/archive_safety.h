#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

// Why an archive member name may not be unpacked (an absolute name, a drive letter, or a ".."
// segment that climbs out of the target folder), or none when it stays inside.
[[nodiscard]] std::optional<QString> unsafeArchiveEntry(const QString& name);

// Checks the folder `top` of a freshly unpacked archive in `folder`, the part that is installed.
// It must be a real folder, not a link or a file; every entry in it must be a folder, a regular
// file or a symbolic link, and every link must lead to a place inside `top` once it is moved
// away from `folder`. A link is followed the way the system would follow it, one name at a time
// from the link's own folder, including the links met on the way; a name that does not exist yet
// counts as written, so a link to a file the tools make later passes only when that file would
// land inside. Set-user and set-group bits are cleared on the way, since nothing of a toolchain
// should run with another identity. Returns why the tree is refused, naming the entry as the
// archive does, or none. A missing `top` is not this check's concern.
[[nodiscard]] std::optional<QString> checkUnpackedTree(const QString& folder, const QString& top);

} // namespace corvane
