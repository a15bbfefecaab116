/*
 * Reads processes from /proc and ties each pid to a start time and a boot, so that a reused pid is
 * noticed. Every lookup goes through readProcessStat, which reads one stat file and lets parseStat
 * take it apart; the identities, the process list, the descendant walk and the group test build on
 * it. An entry that is missing or malformed counts as no process, not as an error. The results are
 * snapshots, and a process may end right after it was read.
 */
#include "app/process/process_identity.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace corvane {

namespace {

// A small /proc file in one read; /proc files report no size, so QFile::readAll is avoided.
std::optional<QByteArray> readProcFile(const char* path)
{
    // O_CLOEXEC keeps the descriptor out of programs that another thread may start meanwhile.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both end the loop. If nothing was read, the empty text has
        // no ')' and parseStat turns it down.
        if (n <= 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > 64 * 1024)
            break;
    }
    ::close(fd);
    return bytes;
}

std::optional<ProcessStat> parseStat(qint64 pid, const QByteArray& text)
{
    // The command name sits in parentheses and may itself hold spaces and parentheses, so the
    // fields are counted from the last ')'.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Field n of the stat line sits at index n - 3, so field 22 is fields[19] and at least 20
    // entries are needed. For "7 (a) b) S 1 7 7 ..." the cut after the last ')' leaves "S 1 7 7
    // ...", which makes the parent 1 and the group 7.
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    // fields[0] is field 3 (state); the start time is field 22.
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    ProcessStat stat;
    stat.pid = pid;
    stat.state = fields[0].at(0);
    bool ok = true;
    stat.parentPid = fields[1].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    stat.groupId = fields[2].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    stat.sessionId = fields[3].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    stat.startTime = fields[19].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return stat;
}

} // namespace

std::optional<ProcessStat> readProcessStat(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    const std::optional<QByteArray> text = readProcFile(path.constData());
    if (!text)
        return std::nullopt;
    return parseStat(pid, *text);
}

QString currentBootId()
{
    // Read once and kept, as the boot cannot change while this program runs. An empty answer is
    // kept as well.
    static const QString bootId = [] {
        const std::optional<QByteArray> text = readProcFile("/proc/sys/kernel/random/boot_id");
        return text ? QString::fromLatin1(text->trimmed()) : QString();
    }();
    return bootId;
}

std::optional<ProcessIdentity> ProcessIdentity::of(qint64 pid)
{
    const std::optional<ProcessStat> stat = readProcessStat(pid);
    if (!stat || stat->hasEnded())
        return std::nullopt;
    return ProcessIdentity { pid, stat->startTime, currentBootId() };
}

bool ProcessIdentity::isCurrent() const
{
    if (pid <= 0)
        return false;
    const std::optional<ProcessIdentity> now = of(pid);
    return now && *now == *this;
}

std::vector<ProcessStat> listProcesses()
{
    std::vector<ProcessStat> result;
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr)
        return result;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long long pid = std::strtoll(entry->d_name, &end, 10);
        // Accepts only names that are a number to the last character: "self" gives no digits, and
        // "12ab" stops at 'a'.
        if (pid <= 0 || end == entry->d_name || *end != '\0')
            continue;
        if (std::optional<ProcessStat> stat = readProcessStat(pid))
            result.push_back(*stat);
    }
    ::closedir(dir);
    return result;
}

std::vector<ProcessStat> liveDescendantsOf(qint64 pid)
{
    // The children table holds pointers into this vector, so it must stay unchanged until the walk
    // is done.
    const std::vector<ProcessStat> all = listProcesses();
    QHash<qint64, QList<const ProcessStat*>> children;
    for (const ProcessStat& stat : all)
        children[stat.parentPid].append(&stat);
    std::vector<ProcessStat> result;
    QList<qint64> pending { pid };
    // /proc is read one process at a time while processes come and go; a seen set keeps a
    // torn reading from looping.
    QSet<qint64> seen { pid };
    while (!pending.isEmpty()) {
        // Taking from the front and appending at the back walks the tree level by level, which
        // puts parents before their children.
        const qint64 parent = pending.takeFirst();
        for (const ProcessStat* child : children.value(parent)) {
            if (seen.contains(child->pid))
                continue;
            seen.insert(child->pid);
            // An ended process is left out of the result, but its own children are still looked
            // up.
            if (!child->hasEnded())
                result.push_back(*child);
            pending.append(child->pid);
        }
    }
    return result;
}

bool groupHasLiveMembers(qint64 groupId)
{
    if (groupId <= 0)
        return false;
    for (const ProcessStat& stat : listProcesses()) {
        if (stat.groupId == groupId && !stat.hasEnded())
            return true;
    }
    return false;
}

} // namespace corvane
