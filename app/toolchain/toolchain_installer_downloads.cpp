// The download, verification and unpacking machinery the installers share.
#include "app/toolchain/toolchain_installer.h"

#include "app/toolchain/archive_safety.h"
#include "app/util/clock.h"
#include "app/util/completer.h"
#include "app/util/format.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace corvane {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const QString kUnpackSentence = QStringLiteral("Could not unpack Flutter.");
// collectGarbage finds leftovers beside the Flutter folder by these two prefixes alone, so a
// folder named any other way is never cleaned up.
const QString kUnpackFolderPrefix = QStringLiteral(".flutter-install-");
const QString kAsideFolderPrefix = QStringLiteral(".flutter-old-");

fs::path nativePath(const QString& path) { return fs::path(path.toStdString()); }

// Lets the event loop run between long stretches of work on the UI thread.
QCoro::Task<> yieldToEventLoop()
{
    // The completion is queued behind events already waiting, so the coroutine resumes only after
    // the loop has taken a turn. This needs a running QCoreApplication.
    Completer<> turn;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [turn]() mutable { turn.complete(); }, Qt::QueuedConnection);
    co_await turn;
}

QString outputText(const QByteArray& bytes) { return QString::fromLocal8Bit(bytes); }

} // namespace

// Parameters are taken by value because the coroutine outlives the call expression, and references
// could dangle across a co_await. Each attempt goes through downloadOnce with the same part file,
// so a later attempt continues where the previous one stopped.
QCoro::Task<> ToolchainInstaller::download(
    CancelToken token, qint64 expectedSize, DownloadProgress onProgress, QString file, QUrl url)
{
    const QString partFile = file + QStringLiteral(".part");
    QString lastError;
    for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
        token.throwIfCancelled();
        try {
            co_await downloadOnce(token, expectedSize, onProgress, partFile, file, url);
            co_return;
        } catch (const InstallCancelled&) {
            // Cancels and local file errors leave the loop at once: another attempt would not
            // honour the cancel or make the disk writable. Every other failure is kept as text and
            // retried.
            throw;
        } catch (const LocalFileError&) {
            throw;
        } catch (...) {
            lastError = failureText(std::current_exception());
        }
        // The wait stands outside the handler because C++ does not allow co_await inside a catch
        // block. Attempt 1 is followed by 1 second, attempt 2 by 3 seconds, and attempt 3 goes
        // straight to the final error, which carries only the last failure's text.
        if (attempt < kDownloadAttempts)
            co_await waitUnlessCancelled(token, attempt == 1 ? 1s : 3s);
    }
    throw ToolInstallException(
        QStringLiteral("Download failed. Check your internet connection and try again."), lastError);
}

QCoro::Task<> ToolchainInstaller::downloadOnce(CancelToken token, qint64 expectedSize,
    DownloadProgress onProgress, QString partFile, QString file, QUrl url)
{
    const QFileInfo partInfo(partFile);
    // The size of the part file is the only resume state, so it must hold nothing but the leading
    // bytes of the file. With 5000 bytes on disk the request asks for "bytes=5000-"; with none, no
    // Range header is sent.
    qint64 offset = partInfo.exists() ? partInfo.size() : 0;

    HttpRequest request;
    request.url = url;
    // The body must arrive as the bytes of the file, or offset + length would not add up.
    request.headers.append({ QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity") });
    if (offset > 0)
        request.headers.append({ QByteArrayLiteral("Range"), "bytes=" + QByteArray::number(offset) + "-" });
    request.inactivityLimit = downloadInactivityLimit;
    // A cancel stops the exchange at once, while it waits for the headers as while it reads.
    request.cancellation = token;
    std::unique_ptr<HttpResponse> response;
    try {
        response = co_await m_client->send(std::move(request));
    } catch (...) {
        // A cancelled exchange can surface as some other exception. Turning it into
        // InstallCancelled keeps download() from counting it as a failed attempt and retrying.
        if (token.isCancelled())
            throw InstallCancelled();
        throw;
    }

    const int status = response->statusCode();
    // The server cannot satisfy a range that starts at or past the end, for instance when the part
    // file already has the full length. Deleting it makes the next attempt start from byte 0, at
    // the cost of one attempt.
    if (status == 416) {
        deleteQuietly(partFile);
        throw ToolInstallException(QStringLiteral("Stale partial download; retrying."));
    }
    // A 200 carries the whole file even if a range was asked for. Resetting the offset makes the
    // open below truncate; appending would duplicate the leading bytes.
    if (status == 200)
        offset = 0;
    else if (status != 206)
        throw ToolInstallException(QStringLiteral("Unexpected status %1.").arg(status));

    const std::optional<qint64> length = response->contentLength();
    // The length of a 206 covers only the remainder: offset 5000 plus a length of 3000 gives a
    // total of 8000. The total only feeds the progress reports; verify() judges the content.
    const qint64 total = length ? offset + *length : expectedSize;

    QFile out(partFile);
    // Unbuffered: what was received is on disk, ready to be resumed, whenever the attempt ends.
    const QIODevice::OpenMode mode = QIODevice::Unbuffered
        | (offset > 0 ? (QIODevice::WriteOnly | QIODevice::Append)
                      : (QIODevice::WriteOnly | QIODevice::Truncate));
    if (!out.open(mode))
        throw LocalFileError(QStringLiteral("Could not write %1: %2").arg(partFile, out.errorString()));

    qint64 received = offset;
    qint64 reportedBytes = offset;
    Clock::TimePoint reportedAt = Clock::instance().now();
    try {
        while (std::optional<QByteArray> chunk = co_await response->readChunk()) {
            // Checked before the write, so a chunk that arrives after a cancel is dropped and the
            // part file ends on the last chunk written.
            token.throwIfCancelled();
            if (out.write(*chunk) != chunk->size())
                throw LocalFileError(
                    QStringLiteral("Could not write %1: %2").arg(partFile, out.errorString()));
            received += chunk->size();
            const Clock::TimePoint now = Clock::instance().now();
            // Both limits must be passed: 5 MiB within 40 ms is not reported yet, and a slow
            // transfer reports only after each further 1 MiB. The call after the loop gives the
            // final count regardless.
            if (now - reportedAt >= kProgressInterval && received - reportedBytes >= kProgressBytes) {
                reportedAt = now;
                reportedBytes = received;
                if (onProgress)
                    onProgress(received, total);
            }
        }
    } catch (...) {
        // Closing here keeps the bytes received so far for the next attempt. A cancel wins over
        // whatever else failed at the same moment.
        out.close();
        if (token.isCancelled())
            throw InstallCancelled();
        throw;
    }
    if (!out.flush())
        throw LocalFileError(QStringLiteral("Could not write %1: %2").arg(partFile, out.errorString()));
    out.close();
    if (onProgress)
        onProgress(received, total);
    // The final name is given only after the body was read to its end and flushed, so an
    // interrupted transfer stays under the ".part" name. A failed delete is ignored here; if it
    // matters, the rename reports it.
    deleteQuietly(file);
    std::error_code error;
    fs::rename(nativePath(partFile), nativePath(file), error);
    if (error) {
        throw LocalFileError(QStringLiteral("Could not move %1 to %2: %3")
                                 .arg(partFile, file, QString::fromStdString(error.message())));
    }
}

QCoro::Task<> ToolchainInstaller::verify(QString file, QString sha256)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw ToolInstallException(QStringLiteral("Could not read %1: %2").arg(file, in.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashing runs on the calling thread, so it yields after every 32 MiB: a 100 MiB file yields
    // three times, after 32, 64 and 96 MiB.
    constexpr qint64 kSliceBytes = 32 * 1024 * 1024;
    qint64 sinceYield = 0;
    QByteArray buffer;
    for (;;) {
        buffer = in.read(1024 * 1024);
        if (buffer.isEmpty())
            break;
        hash.addData(buffer);
        sinceYield += buffer.size();
        if (sinceYield >= kSliceBytes) {
            sinceYield = 0;
            co_await yieldToEventLoop();
        }
    }
    // read() returns an empty array both at the end and on an error, so only error() tells a short
    // read from a finished one. It is asked before close(), and the file is closed before deletion
    // because Windows may refuse to delete an open file.
    const bool readFailed = in.error() != QFileDevice::NoError;
    in.close();
    if (readFailed || QString::fromLatin1(hash.result().toHex()) != sha256.toLower()) {
        deleteQuietly(file);
        throw ToolInstallException(QStringLiteral(
            "The download was corrupted. Try again — if it keeps failing, check for a proxy that modifies "
            "downloads."));
    }
}

QCoro::Task<> ToolchainInstaller::checkDiskSpace(QString path, qint64 bytes)
{
    if (bytes <= 0)
        co_return;
    // Unknown free space lets the install go on; only a known shortage stops it. For 1,000,000,000
    // bytes with 2,500,000,000 free, the message says "needs 3000 MB, 2500 MB free".
    const std::optional<qint64> free = co_await freeBytes(path);
    if (free && *free < 3 * bytes) {
        throw ToolInstallException(
            QStringLiteral("Not enough disk space: needs %1, %2 free.").arg(mb(3 * bytes), mb(*free)));
    }
}

QCoro::Task<std::optional<qint64>> ToolchainInstaller::freeBytes(QString path)
{
    ProcessSpec spec;
    spec.program = dfProgram;
    spec.arguments = { QStringLiteral("-k"), path };
    ProcessResult result;
    try {
        result = co_await launch(std::move(spec));
    } catch (...) {
        co_return std::nullopt;
    }
    if (!result.succeeded())
        co_return std::nullopt;
    // The first line is the column header and the second the disk holding the path. Its fourth
    // field is the available space in 1024-byte blocks: "/dev/disk1 1000 400 600 40% /" gives 600
    // * 1024 = 614400 bytes.
    const QStringList lines = outputText(result.standardOutput).trimmed().split(QLatin1Char('\n'));
    if (lines.size() < 2)
        co_return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList fields = lines[1].trimmed().split(blanks, Qt::SkipEmptyParts);
    if (fields.size() < 4)
        co_return std::nullopt;
    bool ok = false;
    const qint64 blocks = fields[3].toLongLong(&ok);
    if (!ok)
        co_return std::nullopt;
    co_return blocks * 1024;
}

QString ToolchainInstaller::mb(qint64 bytes)
{
    // Decimal megabytes, rounded to the nearest: 1,499,999 bytes give "1 MB" and 1,500,000 give "2
    // MB".
    return QString::number(std::llround(static_cast<double>(bytes) / 1'000'000.0)) + QStringLiteral(" MB");
}

void ToolchainInstaller::checkTarget(const QString& folder, const RecordedInstall* previousRecord) const
{
    std::error_code error;
    // symlink_status looks at the name itself, so a link counts as present even when its target is
    // missing, and a link to an empty folder is refused rather than taken for an empty folder.
    const fs::file_status status = fs::symlink_status(nativePath(folder), error);
    if (!fs::exists(status))
        return;
    if (previousRecord && previousRecord->path && host().pathEquals(*previousRecord->path, folder))
        return;
    const bool emptyFolder = fs::is_directory(status) && fs::is_empty(nativePath(folder), error) && !error;
    if (!emptyFolder) {
        throw ToolInstallException(QStringLiteral(
            "%1 already exists, and App Corvane did not put it there. Move it somewhere else and "
            "try again.")
                                       .arg(pretty(folder)));
    }
    // Frees the name of the empty folder. fs::remove is not recursive, so a file that appears in
    // it after the check makes the removal fail instead of being lost.
    fs::remove(nativePath(folder), error);
}

void ToolchainInstaller::makeFolder(const QString& folder) const
{
    std::error_code error;
    // A folder that already exists is no error, so repeated calls are harmless.
    fs::create_directories(nativePath(folder), error);
    if (error) {
        throw LocalFileError(QStringLiteral("Could not create %1: %2.")
                                 .arg(pretty(folder), QString::fromStdString(error.message())));
    }
}

QString ToolchainInstaller::pretty(const QString& path) const { return prettyPath(path, m_paths.home()); }

// Works in four steps whose order matters: list the names, check them, extract, then check the
// tree on disk. The names must pass before anything is written, while links and special files can
// only be judged afterwards. A refusal throws and leaves whatever was unpacked in `folder`.
QCoro::Task<> ToolchainInstaller::unpack(QString archive, QString folder, QString top)
{
    std::error_code error;
    fs::create_directories(nativePath(folder), error);
    if (error) {
        throw ToolInstallException(
            kUnpackSentence, QStringLiteral("%1: %2").arg(folder, QString::fromStdString(error.message())));
    }
    const bool zip = archive.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
    ProcessSpec list;
    ProcessSpec extract;
    // Windows' own tar recognises the archive format by itself, so one pair of commands serves
    // both kinds there. Elsewhere the file extension picks the tool.
    if (host().isWindows()) {
        const QString systemRoot
            = environment.value(QStringLiteral("SystemRoot")).value_or(QStringLiteral("C:\\Windows"));
        list.program = extract.program = systemRoot + QStringLiteral("\\System32\\tar.exe");
        list.arguments = { QStringLiteral("-tf"), archive };
        extract.arguments = { QStringLiteral("-xf"), archive, QStringLiteral("-C"), folder };
    } else if (zip) {
        list.program = extract.program = unzipProgram;
        // "-Z1" prints bare names, one per line, which is the form the check below reads. "-o"
        // overwrites without asking, so unzip does not stop at a prompt.
        list.arguments = { QStringLiteral("-Z1"), archive };
        extract.arguments
            = { QStringLiteral("-q"), QStringLiteral("-o"), archive, QStringLiteral("-d"), folder };
    } else {
        list.program = extract.program = tarProgram;
        // Listing shows every name as stored, so the check sees what extraction would write.
        list.arguments = { QStringLiteral("-tJf"), archive };
        // Files belong to the user who installs, whatever owner the archive names.
        extract.arguments = { QStringLiteral("-xJf"), archive, QStringLiteral("-C"), folder,
            QStringLiteral("--no-same-owner") };
    }

    const ProcessResult listed = co_await launch(std::move(list));
    if (!listed.succeeded()) {
        throw ToolInstallException::fromOutput(
            kUnpackSentence, listed.started ? outputText(listed.standardError) : listed.errorText);
    }
    for (const QString& name :
        outputText(listed.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Trimming also removes the carriage return that stays on each name when the tool ends its
        // lines with CR LF. The first bad name refuses the whole archive.
        if (const std::optional<QString> reason = unsafeArchiveEntry(name.trimmed()))
            throw ToolInstallException(kUnpackSentence, *reason);
    }

    const ProcessResult extracted = co_await launch(std::move(extract));
    if (!extracted.succeeded()) {
        throw ToolInstallException::fromOutput(
            kUnpackSentence, extracted.started ? outputText(extracted.standardError) : extracted.errorText);
    }
    if (const std::optional<QString> problem = checkUnpackedTree(folder, top))
        throw ToolInstallException(kUnpackSentence, *problem);
}

QCoro::Task<> ToolchainInstaller::renameWithRetry(QString folder, QString newPath)
{
    for (int attempt = 1;; ++attempt) {
        std::error_code error;
        fs::rename(nativePath(folder), nativePath(newPath), error);
        if (!error)
            co_return;
        // Up to five tries on Windows, with the attempt number as the pause in seconds, so a
        // folder that stays locked fails after 1 + 2 + 3 + 4 = 10 seconds. Other hosts fail on the
        // first error.
        if (!host().isWindows() || attempt >= 5) {
            throw ToolInstallException(QStringLiteral("Could not move %1 to %2: %3")
                                           .arg(folder, newPath, QString::fromStdString(error.message())));
        }
        co_await Clock::instance().sleep(std::chrono::seconds(attempt));
    }
}

QString ToolchainInstaller::stamp()
{
    // Microseconds since the clock's epoch, as decimal digits; two calls within the same
    // microsecond give the same text.
    const auto since
        = std::chrono::duration_cast<std::chrono::microseconds>(Clock::instance().now().time_since_epoch());
    return QString::number(since.count());
}

std::optional<QString> ToolchainInstaller::deleteTree(const QString& path)
{
    std::error_code error;
    // remove_all removes a link itself, never what it points to, but only when the link is the
    // last name: a trailing "/" or "/." would resolve through it and empty its target.
    fs::path target = nativePath(path).lexically_normal();
    // "/a/link/." normalises to "/a/link/", which has no last name, so its parent path "/a/link"
    // is used and the link itself is removed. A path that does not exist counts as deleted, while
    // an error can leave part of the tree behind.
    if (!target.has_filename() && target.has_relative_path())
        target = target.parent_path();
    fs::remove_all(target, error);
    if (!error)
        return std::nullopt;
    return QString::fromStdString(error.message());
}

void ToolchainInstaller::deleteQuietly(const QString& path) { (void)deleteTree(path); }

void ToolchainInstaller::collectGarbage()
{
    auto listing = [](const fs::path& folder) {
        std::error_code error;
        // All entries are collected before the caller deletes any, because changing a folder
        // during its iteration leaves it unspecified what the iterator still sees. An error
        // opening the folder and one while walking it both end the loop and are thrown below.
        QList<fs::directory_entry> entries;
        fs::directory_iterator walk(folder, error);
        for (; !error && walk != fs::directory_iterator(); walk.increment(error))
            entries.append(*walk);
        if (error) {
            throw Failure(
                QStringLiteral("Could not list %1: %2")
                    .arg(QString::fromStdString(folder.string()), QString::fromStdString(error.message())));
        }
        return entries;
    };

    const fs::path install = nativePath(m_paths.flutterInstallDir());
    const fs::path parent = install.parent_path();
    std::error_code error;
    if (fs::is_directory(parent, error)) {
        const bool installed = fs::exists(install, error);
        for (const fs::directory_entry& entry : listing(parent)) {
            const QString name = QString::fromStdString(entry.path().filename().string());
            // is_directory follows links, so links need their own test; they are left alone even
            // when the name matches.
            if (!entry.is_directory(error) || entry.is_symlink(error))
                continue;
            // An SDK moved aside is only garbage once a newer one stands in its place.
            if (name.startsWith(kUnpackFolderPrefix) || (installed && name.startsWith(kAsideFolderPrefix)))
                deleteQuietly(QString::fromStdString(entry.path().string()));
        }
    }

    const fs::path downloads = nativePath(m_paths.downloadsDir());
    if (fs::is_directory(downloads, error)) {
        // The limit is 168 hours by modification time, and a file exactly that old stays. Part
        // files count too, so an interrupted download can be resumed until then.
        const Clock::TimePoint oldest = Clock::instance().now() - kStaleDownloadAge;
        for (const fs::directory_entry& entry : listing(downloads)) {
            std::error_code entryError;
            if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError))
                continue;
            const QDateTime modified
                = QFileInfo(QString::fromStdString(entry.path().string())).lastModified();
            // Qt counts milliseconds from the Unix epoch, so the comparison relies on Clock using
            // the same epoch. A file without a valid time is kept.
            const Clock::TimePoint when { std::chrono::milliseconds(modified.toMSecsSinceEpoch()) };
            if (modified.isValid() && when < oldest)
                fs::remove(entry.path(), entryError);
        }
    }
}

} // namespace corvane
