#include "app/process/runtime_markers.h"

#include "app/util/file_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

std::optional<QString> RuntimeMarkers::s_override;

namespace {

const QString kFolderName = QStringLiteral("app-corvane");
// Markers hold a pid, a start time and a folder path; anything larger is not ours.
constexpr qint64 kMaxMarkerSize = 64 * 1024;

// An open descriptor of the markers folder; closing it on scope exit.
class FolderHandle {
public:
    explicit FolderHandle(int fd)
        : m_fd(fd)
    {
    }
    ~FolderHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    [[nodiscard]] int fd() const { return m_fd; }
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Opens `path` as a folder without following a link at its last step, and accepts it only when
// it is ours and nobody else may enter it. A folder of ours with wider rights is narrowed.
int openPrivateFolder(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A base folder (the runtime or cache folder) is usable when it is an absolute folder of ours.
bool isOwnFolder(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    struct stat info { };
    const QByteArray encoded = QFile::encodeName(path);
    return ::stat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

std::optional<QString> privateFolderBelow(const QString& base)
{
    if (!isOwnFolder(base))
        return std::nullopt;
    const QString path = base + QLatin1Char('/') + kFolderName;
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    const int fd = openPrivateFolder(path);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    return path;
}

bool isPlainMarkerName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

// The markers folder, checked again on every use, for a marker called `name`; closed when the
// name could step out of the folder or there is no private folder.
FolderHandle openFolderFor(const QString& name)
{
    if (!isPlainMarkerName(name))
        return FolderHandle(-1);
    const std::optional<QString> folder = RuntimeMarkers::folder();
    return FolderHandle(folder ? openPrivateFolder(*folder) : -1);
}

} // namespace

std::optional<QString> RuntimeMarkers::folder()
{
    if (s_override)
        return s_override;
    return defaultFolder();
}

std::optional<QString> RuntimeMarkers::defaultFolder()
{
    if (auto runtime = privateFolderBelow(qEnvironmentVariable("XDG_RUNTIME_DIR")))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache) && !QFileInfo::exists(cache)) {
        const QByteArray encoded = QFile::encodeName(cache);
        QDir().mkpath(QFileInfo(cache).path());
        ::mkdir(encoded.constData(), 0700);
    }
    return privateFolderBelow(cache);
}

std::optional<QString> RuntimeMarkers::pathOf(const QString& name)
{
    const std::optional<QString> base = folder();
    if (!base || !isPlainMarkerName(name))
        return std::nullopt;
    return *base + QLatin1Char('/') + name;
}

std::optional<QByteArray> RuntimeMarkers::read(const QString& name)
{
    const FolderHandle dir = openFolderFor(name);
    if (!dir.isOpen())
        return std::nullopt;
    const QByteArray encoded = QFile::encodeName(name);
    // O_NONBLOCK: a planted pipe must not hang start-up; it is refused below anyway.
    const int fd = ::openat(dir.fd(), encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info { };
    std::optional<QByteArray> result;
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && info.st_nlink == 1)
        result = readOpenedFile(fd, name, kMaxMarkerSize).bytes;
    ::close(fd);
    return result;
}

bool RuntimeMarkers::write(const QString& name, const QByteArray& bytes)
{
    const FolderHandle dir = openFolderFor(name);
    if (!dir.isOpen())
        return false;
    const QByteArray target = QFile::encodeName(name);
    const QByteArray temp = target + ".tmp-" + QByteArray::number(::getpid()) + '-'
        + QByteArray::number(QRandomGenerator::global()->generate(), 16);
    const int fd
        = ::openat(dir.fd(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    bool ok = true;
    while (written < bytes.size()) {
        const ssize_t n
            = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += n;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // The rename replaces whatever entry holds the name, a link included, and never writes
    // through it.
    if (!ok || ::renameat(dir.fd(), temp.constData(), dir.fd(), target.constData()) != 0) {
        ::unlinkat(dir.fd(), temp.constData(), 0);
        return false;
    }
    return true;
}

bool RuntimeMarkers::remove(const QString& name)
{
    const FolderHandle dir = openFolderFor(name);
    if (!dir.isOpen())
        return false;
    const QByteArray encoded = QFile::encodeName(name);
    return ::unlinkat(dir.fd(), encoded.constData(), 0) == 0;
}

bool RuntimeMarkers::exists(const QString& name)
{
    const FolderHandle dir = openFolderFor(name);
    if (!dir.isOpen())
        return false;
    struct stat info { };
    const QByteArray encoded = QFile::encodeName(name);
    return ::fstatat(dir.fd(), encoded.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<ProcessIdentity> RuntimeMarkers::currentOwner() { return ProcessIdentity::of(::getpid()); }

bool RuntimeMarkers::isAnotherLiveRun(const std::optional<ProcessIdentity>& owner)
{
    return owner && owner->pid != ::getpid() && owner->isCurrent();
}

ScopedRuntimeMarkers::ScopedRuntimeMarkers(const QString& folder)
    : m_previous(RuntimeMarkers::s_override)
{
    RuntimeMarkers::s_override = folder;
}

ScopedRuntimeMarkers::~ScopedRuntimeMarkers() { RuntimeMarkers::s_override = m_previous; }

} // namespace corvane
