#pragma once
// Reading a whole file that someone else may have put in our way: a project folder, a runner's
// folder or a settings file can hold a pipe, a device or a link to one, or a file that never
// ends. Such a file reads as unreadable, at once and without blocking; every read has a size
// bound.

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvane {

// Far above any manifest, pubspec, package list or record the application reads, far below what
// would hurt to hold in memory.
inline constexpr qint64 kMaxReadFileBytes = 16 * 1024 * 1024;

struct FileRead {
    // The content, when the file was read.
    std::optional<QByteArray> bytes;
    // There is no such file (or a folder on its way is missing).
    bool missing = false;
    // Why it could not be read, naming the path; empty when it was read.
    QString error;
};

// Reads the regular file at `path` (links followed) when it holds at most `maxBytes` bytes.
[[nodiscard]] FileRead readFileBounded(const QString& path, qint64 maxBytes = kMaxReadFileBytes);

// The content, or none when the file is missing or unreadable.
[[nodiscard]] std::optional<QByteArray> readWholeFile(
    const QString& path, qint64 maxBytes = kMaxReadFileBytes);

// Reads what the open descriptor `fd` holds when it is a regular file of at most `maxBytes`
// bytes; the caller opened it (with O_NONBLOCK, so a pipe did not wait) and closes it. `path`
// names it in the error.
[[nodiscard]] FileRead readOpenedFile(int fd, const QString& path, qint64 maxBytes = kMaxReadFileBytes);

// The system's words for an errno value, for error texts that name the failing path.
[[nodiscard]] QString errnoText(int error);

} // namespace corvane
