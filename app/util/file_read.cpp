#include "app/util/file_read.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

namespace {

QString unreadable(const QString& path, const QString& reason)
{
    return QStringLiteral("Could not read %1: %2").arg(path, reason);
}

QString notRegular(const QString& path)
{
    return unreadable(path, QStringLiteral("it is not a regular file"));
}

QString tooLarge(const QString& path, qint64 maxBytes)
{
    return unreadable(path, QStringLiteral("it is larger than %1 bytes").arg(maxBytes));
}

} // namespace

FileRead readOpenedFile(int fd, const QString& path, qint64 maxBytes)
{
    FileRead result;
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        result.error = unreadable(path, errnoText(errno));
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = notRegular(path);
        return result;
    }
    if (info.st_size > maxBytes) {
        result.error = tooLarge(path, maxBytes);
        return result;
    }
    // The size is a hint only: the file may grow while it is read, and some files report none.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(std::min<qint64>(info.st_size, maxBytes)) + 1);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = unreadable(path, errnoText(errno));
            return result;
        }
        if (n == 0)
            break;
        if (bytes.size() + n > maxBytes) {
            result.error = tooLarge(path, maxBytes);
            return result;
        }
        bytes.append(buffer, n);
    }
    result.bytes = std::move(bytes);
    return result;
}

FileRead readFileBounded(const QString& path, qint64 maxBytes)
{
    FileRead result;
    const QByteArray encoded = QFile::encodeName(path);
    // Looked at before it is opened: opening a device can have effects of its own.
    struct stat info { };
    if (::stat(encoded.constData(), &info) != 0) {
        const int error = errno;
        result.missing = error == ENOENT || error == ENOTDIR;
        result.error = unreadable(path, errnoText(error));
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = notRegular(path);
        return result;
    }
    // O_NONBLOCK: should the file have been swapped for a pipe meanwhile, opening it does not
    // wait for a writer; the check on the open file then refuses it.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        result.missing = error == ENOENT || error == ENOTDIR;
        result.error = unreadable(path, errnoText(error));
        return result;
    }
    result = readOpenedFile(fd, path, maxBytes);
    ::close(fd);
    return result;
}

std::optional<QByteArray> readWholeFile(const QString& path, qint64 maxBytes)
{
    return readFileBounded(path, maxBytes).bytes;
}

} // namespace corvane
