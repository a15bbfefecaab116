/*
 * Shuts down a project's leftover PostgreSQL servers through their own pg_ctl rather than by
 * signalling them directly. stop() first resolves the folder trees from which nothing may be run,
 * then hands the data folders to stopOne() one after another. There the pid comes from
 * postmaster.pid and the program from postmaster.opts, and pg_ctl starts only after the wait, the
 * path checks and the process check have passed, in that order. A missing file or a failed check
 * ends the work on that data folder without an error.
 */
#include "app/process/runner_postgres.h"

#include "app/process/process_killer.h"
#include "app/util/clock.h"
#include "app/util/debug_log.h"
#include "app/util/file_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace corvane {

namespace {

constexpr std::chrono::milliseconds kExitWait { 3000 };
// A process that stays alive is asked about at 0, 250, 500 and so on up to 3000 ms, so at most
// about 13 times; slow checks use up the same 3 seconds and leave room for fewer.
constexpr std::chrono::milliseconds kExitPoll { 250 };
// pg_ctl waits up to 10 s itself (-t 10); ours only guards against a tool that hangs.
constexpr std::chrono::milliseconds kToolLimit { 30'000 };

bool isRealFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// Whether `path`, with every link resolved, lies inside one of `trees`.
bool isInsideAny(const QString& resolvedPath, const QStringList& trees)
{
    for (const QString& tree : trees) {
        // A folder that could not be resolved is an empty string here; with the slash added it
        // would become "/" and every absolute path would count as inside.
        if (tree.isEmpty())
            continue;
        // The added slash keeps /work/app2 from counting as inside /work/app.
        if (resolvedPath == tree || resolvedPath.startsWith(tree + QLatin1Char('/')))
            return true;
    }
    return false;
}

// `path` with every link resolved; a file that does not exist is resolved through its folder.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // If /a/link points to /b, the missing file /a/link/x becomes /b/x. The result is empty when
    // the folder does not exist either, and callers must expect that.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + info.fileName();
}

// The Linux answer: /proc/<pid>/exe is the same file as the program.
QCoro::Task<bool> processRunsProgram(qint64 pid, QString programPath)
{
    struct stat running { };
    struct stat program { };
    const QByteArray exe = "/proc/" + QByteArray::number(pid) + "/exe";
    const QByteArray encoded = QFile::encodeName(programPath);
    // Device and inode are compared instead of paths, so differently spelled paths to one file
    // still match. When either stat fails, for instance because the process has ended, the answer
    // is false.
    co_return ::stat(exe.constData(), &running) == 0 && ::stat(encoded.constData(), &program) == 0
        && running.st_dev == program.st_dev&& running.st_ino == program.st_ino;
}

} // namespace

OrphanedPostgresStopper::OrphanedPostgresStopper(HostPlatform hostPlatform)
    : host(std::move(hostPlatform))
{
}

QCoro::Task<bool> OrphanedPostgresStopper::processIsProgram(qint64 pid, QString programPath) const
{
    if (isProcessOfProgram)
        co_return co_await isProcessOfProgram(pid, programPath);
    if (!host.isWindows())
        co_return co_await processRunsProgram(pid, programPath);
    // Windows reports the image name of a pid; it must be the program's file name.
    const std::optional<QString> line = co_await windowsTaskLine(launcher, pid);
    // For C:/pg/bin/postgres.exe the line must start with "postgres.exe", including both quotes
    // and the comma, so a longer image name does not match.
    const QString image = host.path().basename(programPath);
    co_return line && line->startsWith(QStringLiteral("\"%1\",").arg(image), Qt::CaseInsensitive);
}

QStringList OrphanedPostgresStopper::dataFolders(const QString& serverFolder)
{
    QStringList result;
    const QString base = QDir(serverFolder).filePath(QStringLiteral(".vellmarch"));
    if (!isRealFolder(base))
        return result;
    const QFileInfoList entries
        = QDir(base).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString data = QDir(entry.filePath()).filePath(QStringLiteral("pgdata"));
        if (isRealFolder(data) && QFileInfo::exists(QDir(data).filePath(QStringLiteral("postmaster.pid"))))
            result.append(data);
    }
    return result;
}

std::optional<QString> OrphanedPostgresStopper::programFromOpts(const QString& optsText)
{
    // The match is lazy but must end at a space or the end of the text. In
    // /usr/lib/postgresql/16/bin/postgres -D x the first "postgres" is followed by "ql" and is
    // passed over, so the whole path up to bin/postgres is captured.
    static const QRegularExpression pattern(QStringLiteral("^\"?(.+?postgres(?:\\.exe)?)\"?(?:\\s|$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(optsText.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QCoro::Task<> OrphanedPostgresStopper::stop(
    QString serverFolder, LivenessCheck isAlive, std::optional<QString> projectFolder) const
{
    // The trees are resolved because the program paths compared with them are too; otherwise a
    // project opened through a link would not be recognised as containing its own files.
    QStringList trees { resolved(serverFolder), resolved(QFileInfo(serverFolder).absolutePath()) };
    if (projectFolder)
        trees.append(resolved(*projectFolder));
    try {
        for (const QString& data : dataFolders(serverFolder))
            co_await stopOne(data, trees, isAlive);
    } catch (...) {
        // Best effort, as every clean-up step.
    }
}

QCoro::Task<> OrphanedPostgresStopper::stopOne(
    QString dataFolder, QStringList projectTrees, LivenessCheck isAlive) const
{
    const std::optional<QByteArray> pidText
        = readWholeFile(QDir(dataFolder).filePath(QStringLiteral("postmaster.pid")));
    if (!pidText)
        co_return;
    bool ok = false;
    const qint64 pid = pidText->left(pidText->indexOf('\n')).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        co_return;

    // The postmaster often ends on its own shortly after its runner.
    Clock& clock = Clock::instance();
    const Clock::TimePoint firstTest = clock.now();
    bool alive = co_await isAlive(pid);
    while (alive && clock.now() - firstTest < kExitWait) {
        co_await clock.sleep(kExitPoll);
        alive = co_await isAlive(pid);
    }
    if (!alive)
        co_return;

    const std::optional<QByteArray> opts
        = readWholeFile(QDir(dataFolder).filePath(QStringLiteral("postmaster.opts")));
    if (!opts)
        co_return;
    const std::optional<QString> program = programFromOpts(QString::fromUtf8(opts->left(64 * 1024)));
    if (!program)
        co_return;
    const QString programPath = resolved(*program);
    if (programPath.isEmpty() || isInsideAny(programPath, projectTrees)) {
        debugLog(
            QStringLiteral("OrphanedPostgresStopper: not running a database tool from inside the project: %1")
                .arg(*program));
        co_return;
    }
    const bool windowsTool = program->endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive);
    // pg_ctl is looked for beside the path as postmaster.opts spells it, before links are
    // followed, and is then resolved and checked on its own.
    const QString tool = QFileInfo(*program).dir().filePath(
        windowsTool ? QStringLiteral("pg_ctl.exe") : QStringLiteral("pg_ctl"));
    const QString toolPath = resolved(tool);
    if (toolPath.isEmpty() || !QFileInfo(toolPath).isFile() || isInsideAny(toolPath, projectTrees))
        co_return;
    // postmaster.pid can outlive its server and the system can give the number to another process.
    // pg_ctl signals whatever pid that file names, so the match must be confirmed before it
    // starts.
    if (!co_await processIsProgram(pid, programPath)) {
        debugLog(QStringLiteral("OrphanedPostgresStopper: process %1 is not %2; left alone")
                     .arg(pid)
                     .arg(programPath));
        co_return;
    }

    ProcessSpec spec;
    // The resolved path is run, so it is the same one that was checked against the project trees.
    spec.program = toolPath;
    spec.arguments = { QStringLiteral("stop"), QStringLiteral("-D"), dataFolder, QStringLiteral("-m"),
        QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("10") };
    spec.timeout = kToolLimit;
    co_await launcher(std::move(spec));
}

QCoro::Task<> stopOrphanedPostgres(QString serverFolder, LivenessCheck isAlive)
{
    // stop() uses this object across its suspensions, so the task is awaited here; returning it
    // directly would destroy the stopper first.
    const OrphanedPostgresStopper stopper;
    co_await stopper.stop(std::move(serverFolder), std::move(isAlive));
}

} // namespace corvane
