/*
 * Replaces a file by writing the new bytes to a temporary sibling and renaming it over the target.
 * Links are resolved first, so both names lie in the folder of the real file. Until the rename
 * succeeds the old file is untouched, and the error paths after the temporary file is opened try
 * to remove it.
 */
#include "app/util/atomic_file.h"

#include "app/util/file_read.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// Follows links (also chains) to the file that really holds the content; a dangling link is
// written through to its target.
QString resolveTarget(const QString& path)
{
    QString current = path;
    // The limit ends the walk when links form a loop.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        QString target = info.symLinkTarget();
        if (target.isEmpty())
            return current;
        current = target;
    }
    return current;
}

} // namespace

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes, FileFlush flush)
{
    const QString target = resolveTarget(path);
    const QByteArray targetBytes = QFile::encodeName(target);
    struct stat existing { };
    const bool exists = ::stat(targetBytes.constData(), &existing) == 0;

    // Process id and random number keep writers apart: process 123 drawing 42 gets the suffix
    // .tmp-123-0000002a. Should the name exist anyway, O_EXCL makes the open fail instead of
    // overwriting it.
    const QString tempPath = target
        + QStringLiteral(".tmp-%1-%2")
              .arg(::getpid())
              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QByteArray tempBytes = QFile::encodeName(tempPath);
    const int fd = ::open(tempBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return QStringLiteral("Could not write %1: %2").arg(target, errnoText(errno));

    // Takes the error by value because close and unlink may change errno.
    auto fail = [&](int error) -> std::optional<QString> {
        ::close(fd);
        ::unlink(tempBytes.constData());
        return QStringLiteral("Could not write %1: %2").arg(target, errnoText(error));
    };

    if (exists) {
        // fchmod is not subject to the umask, which has already narrowed the 0666 given to open.
        if (::fchmod(fd, existing.st_mode & 07777) != 0)
            return fail(errno);
        if (::geteuid() == 0 && ::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            return fail(errno);
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n
            = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        // write may accept fewer bytes than offered, so the loop continues from where it stopped.
        written += n;
    }
    if (flush == FileFlush::toDisk && ::fsync(fd) != 0)
        return fail(errno);
    // Does not use fail(), which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempBytes.constData());
        return QStringLiteral("Could not write %1: %2").arg(target, errnoText(error));
    }
    if (::rename(tempBytes.constData(), targetBytes.constData()) != 0) {
        const int error = errno;
        ::unlink(tempBytes.constData());
        return QStringLiteral("Could not write %1: %2").arg(target, errnoText(error));
    }
    return std::nullopt;
}

} // namespace corvane
