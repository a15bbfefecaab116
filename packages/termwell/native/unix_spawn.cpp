// Starting the program: a new pseudo-terminal, three status pipes and a chain of forks that
// leaves a small supervisor between this process and the child. The supervisor reports the
// child's id and its end, and reaps it only when we close the release pipe, so the child's
// process id and group stay reserved for our signals until then.
#include "termwell_internal.h"

#include "test_hooks.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace termwell {
namespace {

// Every terminal opening in the process goes through this lock.
pthread_mutex_t openTerminalLock = PTHREAD_MUTEX_INITIALIZER;

// Resetting the variable to -1 makes a second call do nothing, so the error paths can close some
// descriptors early and still run closeAll afterwards.
void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Reads the flags first so that any other descriptor flag stays set. Returns -1 with errno from
// fcntl on failure.
int setCloseOnExec(int fd)
{
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0)
        return -1;
    return 0;
}

// Keeps the library's descriptors out of the standard stream numbers and of 3, which the
// exec-status pipe's write end takes in the forked processes.
int moveToAtLeast(int& fd, int minimum)
{
    // F_DUPFD_CLOEXEC picks the lowest free number from the minimum upwards. The old number is
    // closed only after the copy exists, so on failure fd still names an open descriptor that the
    // caller has to close.
    if (fd >= minimum)
        return setCloseOnExec(fd);
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, minimum);
    if (moved < 0)
        return -1;
    close(fd);
    fd = moved;
    return 0;
}

// Returns false only for a read error. End of file is a success with a short count, so callers
// must compare *got with length: 0 means the writer closed without sending anything, a value in
// between means a record cut short.
bool readFully(int fd, void* buffer, size_t length, size_t* got)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    *got = 0;
    while (*got < length) {
        ssize_t n = read(fd, bytes + *got, length - *got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        *got += static_cast<size_t>(n);
    }
    return true;
}

// --- Code below this line up to the parent's part runs in forked processes: system calls on
// prepared memory only, never allocation or locks. ---

bool writeFully(int fd, const void* buffer, size_t length)
{
    auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Sends the stage and errno to the waiting parent as one eight-byte record, which is what makes
// pty_unix_spawn report a failure. Leaves through _exit, because exit would run the host's exit
// handlers and flush its stdio buffers a second time from the copied process.
[[noreturn]] void failStage(int execStatusFd, int stage, int error)
{
    PtyUnixStageRecord record { stage, error };
    writeFully(execStatusFd, &record, sizeof record);
    _exit(stage == PTY_STAGE_EXEC ? 127 : 126);
}

// Everything the forked processes read, filled in before the fork. The pointers borrow the
// parent's strings; each forked process sees them in its own copy of the memory, so the parent may
// free its side once fork has returned.
struct ForkPlan {
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* workingDirectory;
    int slave;
    int execStatusWrite;
    int exitStatusWrite;
    int releaseRead;
    int kept[4]; // sorted
    int descriptorLimit;
    sigset_t emptyMask;
    struct sigaction defaultAction;
};

// Closes every descriptor from `from` upwards except the sorted `kept` ones.
void closeAllExcept(int from, const int* kept, int keptCount, int limit)
{
    // Closes the gaps between the kept numbers, then everything above the last. With from 3 and
    // kept {3, 5, 8}, low goes 4, 6, 9 while the ranges 4-4, 6-7 and 9 upwards are closed. The
    // order matters: with kept {7, 5} the first gap, 3-6, would take 5 with it.
    unsigned low = static_cast<unsigned>(from);
    bool rangeWorks = true;
    for (int i = 0; i < keptCount && rangeWorks; ++i) {
        auto fd = static_cast<unsigned>(kept[i]);
        if (fd < low)
            continue;
        if (fd > low && close_range(low, fd - 1, 0) != 0)
            rangeWorks = false;
        low = fd + 1;
    }
    if (rangeWorks && close_range(low, ~0U, 0) == 0)
        return;
    // Kernels without close_range: close every number up to the descriptor limit.
    for (int fd = from; fd < limit; ++fd) {
        if (std::find(kept, kept + keptCount, fd) == kept + keptCount)
            close(fd);
    }
}

// Runs as the supervisor's child and becomes the program. It ends either in execve, which closes
// the status pipe and so tells the parent of success, or in failStage, which writes a record to
// it.
[[noreturn]] void runChild(const ForkPlan& plan)
{
    int status = plan.execStatusWrite;
    // A fresh fork is not a group leader, so setsid can succeed. It makes this process the leader
    // of a new session and group, which TIOCSCTTY requires and which lets killChild address the
    // whole group by this id.
    if (setsid() < 0)
        failStage(status, PTY_STAGE_SESSION, errno);
    if (ioctl(plan.slave, TIOCSCTTY, 0) < 0)
        failStage(status, PTY_STAGE_CONTROLLING_TERMINAL, errno);
    // The copies made by dup2 lack close-on-exec, so the three streams survive execve. The slave
    // and the status pipe were both placed above 2 beforehand, so neither is overwritten here.
    for (int fd = 0; fd <= 2; ++fd) {
        if (dup2(plan.slave, fd) < 0)
            failStage(status, PTY_STAGE_STANDARD_STREAMS, errno);
    }
    if (plan.slave > 2 && plan.slave != status)
        close(plan.slave);
    // Only the exec-status write end survives; it closes itself on exec.
    closeAllExcept(3, &status, 1, plan.descriptorLimit);
    // Done after the descriptors are in place, and reported as its own stage so that the parent
    // can tell a bad folder from a bad program. A null or empty folder keeps the inherited one.
    if (plan.workingDirectory && *plan.workingDirectory && chdir(plan.workingDirectory) < 0)
        failStage(status, PTY_STAGE_WORKING_DIRECTORY, errno);
    // Returns only on failure; ENOENT can also mean that a script's interpreter is missing.
    execve(plan.path, plan.argv, plan.envp);
    failStage(status, PTY_STAGE_EXEC, errno);
}

// Stays between the library and the program: forks the child, sends its id and later its exit
// record through one pipe, then holds the ended child unreaped until the release pipe closes. Its
// own session keeps it apart from the host's terminal signals.
[[noreturn]] void runSupervisor(const ForkPlan& plan)
{
    if (setsid() < 0)
        failStage(plan.execStatusWrite, PTY_STAGE_FORK, errno);
    pid_t child = fork();
    if (child < 0)
        failStage(plan.execStatusWrite, PTY_STAGE_FORK, errno);
    if (child == 0)
        runChild(plan);

    // These copies must go. An open slave would keep the master from seeing a hangup when the
    // program ends, and an open status pipe would keep the parent waiting for end of file after a
    // successful exec.
    close(plan.slave);
    close(plan.execStatusWrite);
    // The standard streams are still the host's here; replacing them stops a long-lived supervisor
    // from holding the host's pipes or terminal open.
    int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        if (devNull > 2)
            close(devNull);
    }
    if (chdir("/") < 0) {
        // Staying in the old folder only keeps it busy; nothing depends on it.
    }
    // Set after the child was forked, because ignored signals stay ignored across execve and the
    // program would inherit them. With SIGPIPE ignored, writing the exit record after the library
    // has closed its end fails with EPIPE instead of killing the supervisor before it reaps.
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    for (int signal : { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE })
        sigaction(signal, &ignore, nullptr);

    // The id goes first on the exit pipe, ahead of the exit record. The parent reads it only after
    // the exec status has settled; four bytes fit the pipe's buffer, so this write need not wait
    // for that.
    int32_t childId = child;
    if (!writeFully(plan.exitStatusWrite, &childId, sizeof childId))
        _exit(126);

    // Wait without reaping: the ended child keeps its id until the library lets go.
    siginfo_t info {};
    for (;;) {
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) == 0)
            break;
        if (errno != EINTR)
            _exit(126);
    }
    PtyUnixExitRecord exit {};
    // An exit with code 3 gives {0, 3}, a death by SIGKILL gives {1, 9}. A death with a core dump
    // has its own si_code and also counts as kind 1.
    exit.kind = info.si_code == CLD_EXITED ? 0 : 1;
    exit.status = info.si_status;
    writeFully(plan.exitStatusWrite, &exit, sizeof exit);

    // Bytes on this pipe mean nothing; end of file is the message. It arrives when the write end
    // closes, which the kernel also does if the host process dies, so the supervisor does not
    // outlive its purpose.
    char byte;
    for (;;) {
        ssize_t n = read(plan.releaseRead, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
    }
    // Reaping frees the child's id for reuse, which is why it comes last.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    _exit(0);
}

// Resets the signal state and the descriptors, forks the supervisor and exits at once. That exit
// lets the parent's waitpid return quickly and hands the supervisor to init or a subreaper, so the
// host has no lasting child of its own to reap.
[[noreturn]] void runFirstChild(const ForkPlan& plan)
{
    // The mask and ignored signals both survive fork and execve, so whatever the host had blocked
    // or ignored would otherwise reach the program.
    if (sigprocmask(SIG_SETMASK, &plan.emptyMask, nullptr) < 0)
        failStage(plan.execStatusWrite, PTY_STAGE_SIGNAL_MASK, errno);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        // EINVAL is tolerated because the C library reserves some real-time signals for itself and
        // refuses changes to them.
        if (sigaction(signal, &plan.defaultAction, nullptr) < 0 && errno != EINVAL)
            failStage(plan.execStatusWrite, PTY_STAGE_SIGNAL_ACTIONS, errno);
    }
    // Also drops the inherited copies of the master, both parent-side read ends and the release
    // write end. If that write end stayed open here, the supervisor would inherit it and could not
    // see end of file on its own release pipe.
    closeAllExcept(3, plan.kept, 4, plan.descriptorLimit);
    pid_t supervisor = fork();
    if (supervisor < 0)
        failStage(plan.execStatusWrite, PTY_STAGE_FORK, errno);
    if (supervisor == 0)
        runSupervisor(plan);
    _exit(0);
}

// --- End of the code that runs in forked processes. ---

// Opens the pair with close-on-exec from the first instant, so a fork elsewhere in the process
// never inherits either side (an inherited slave would keep the terminal's output open).
int openTerminal(const PtySize& size, int* master, int* slave)
{
    // Returns 0 or an errno value, and sets the outputs only on success. Each errno is saved
    // before unlocking and closing can change it.
    pthread_mutex_lock(&openTerminalLock);
    int error = 0;
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    int s = -1;
    if (m < 0) {
        error = errno;
    } else if (grantpt(m) < 0 || unlockpt(m) < 0) {
        error = errno;
    } else {
        // TIOCGPTPEER opens the slave straight from the master, with no path lookup; where it
        // fails, the slave is opened by name instead. O_NOCTTY keeps the terminal from becoming
        // the host's controlling one.
        s = ioctl(m, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (s < 0) {
            char name[128];
            if (ptsname_r(m, name, sizeof name) != 0)
                error = errno;
            else if ((s = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0)
                error = errno;
        }
    }
    if (error == 0) {
        // The size is set before any program runs, so the first query from the child already sees
        // the requested rows and columns.
        struct winsize window { };
        window.ws_row = static_cast<unsigned short>(size.rows);
        window.ws_col = static_cast<unsigned short>(size.columns);
        window.ws_xpixel = static_cast<unsigned short>(size.pixelWidth);
        window.ws_ypixel = static_cast<unsigned short>(size.pixelHeight);
        if (ioctl(s, TIOCSWINSZ, &window) < 0)
            error = errno;
    }
    pthread_mutex_unlock(&openTerminalLock);
    if (error != 0) {
        if (s >= 0)
            close(s);
        if (m >= 0)
            close(m);
        return error;
    }
    *master = m;
    *slave = s;
    return 0;
}

// Every descriptor a spawn opens, with -1 for not open. There is deliberately no closing
// destructor: after a successful spawn the master, slave, exitRead and releaseWrite pass to the
// caller, while each failure goes through closeAll.
struct Descriptors {
    int master = -1;
    int slave = -1;
    int execRead = -1;
    int execWrite = -1;
    int exitRead = -1;
    int exitWrite = -1;
    int releaseRead = -1;
    int releaseWrite = -1;

    void closeAll()
    {
        for (int* fd :
            { &master, &slave, &execRead, &execWrite, &exitRead, &exitWrite, &releaseRead, &releaseWrite })
            closeIfOpen(*fd);
    }
};

int makePipe(int& readEnd, int& writeEnd)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) < 0)
        return -1;
    readEnd = ends[0];
    writeEnd = ends[1];
    return 0;
}

// Keeps a failure from being reported with code 0. Callers clear errno beforehand, so a stale
// value cannot show up as the cause.
int failedErrno() { return errno != 0 ? errno : EIO; }

// The group call reaches the program's descendants in its group, the second call the child itself
// in case it has not made its group yet. The guard matters: with the unset id -1, the second call
// would be kill(-1), which signals every process the host may signal.
void killChild(int32_t pid)
{
    if (pid > 0) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
}

} // namespace
} // namespace termwell

using namespace termwell;

extern "C" {

// Returns 1 for a whole record, 0 when the pipe ended without one, as when the supervisor died
// early, and -1 with errno set otherwise. On the blocking descriptor that pty_unix_spawn hands
// out, it waits until the child ends. The id must have been read from the pipe before, or it would
// be taken for part of the record.
int32_t pty_unix_read_exit(int32_t descriptor, PtyUnixExitRecord* record)
{
    size_t got = 0;
    bool ok = readFully(descriptor, record, sizeof *record, &got);
    if (ok && got == sizeof *record)
        return 1;
    if (ok && got == 0)
        return 0;
    if (ok)
        errno = EIO; // the record ended part way
    return -1;
}

// Closing releaseFd lets the supervisor reap the child, so process->pid must not be signalled
// afterwards: the number may belong to someone else. It does not end a running child; the
// supervisor then still waits for it. A second call does nothing, as both fields are -1 by then.
void pty_unix_release_process(PtyUnixProcess* process)
{
    if (!process)
        return;
    closeIfOpen(process->releaseFd);
    closeIfOpen(process->exitStatusFd);
}

// Returns 1 once execve has succeeded, or 0 with error filled in. Blocks until the exec status
// pipe settles which it is. On success the caller owns the master, the slave and both descriptors
// in process; on failure the outputs stay at -1, so they cannot be mistaken for descriptor 0.
int32_t pty_unix_spawn(
    const PtySpawnOptions* options, int32_t* master, int32_t* slave, PtyUnixProcess* process, PtyError* error)
{
    if (master)
        *master = -1;
    if (slave)
        *slave = -1;
    if (process)
        *process = PtyUnixProcess { -1, -1, -1 };
    if (!options || !master || !slave || !process || !options->program || !*options->program) {
        pty_error_set(
            error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INVALID_ARGUMENT, 22, "invalid Unix spawn options");
        return 0;
    }
    if (!pty_size_is_valid(options->size)) {
        pty_error_set(error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INVALID_ARGUMENT, 22, "invalid Unix PTY size");
        return 0;
    }
    const char* workingDirectory = options->workingDirectory;
    // Checking here gives a clear error before anything is opened. The folder can still vanish
    // before the child enters it, so runChild reports its own chdir failure, which ends up as the
    // same error kind.
    if (workingDirectory && *workingDirectory) {
        struct stat status { };
        if (stat(workingDirectory, &status) < 0) {
            pty_error_set_errno(
                error, PTY_ERROR_WORKING_DIRECTORY_FAILED, errno, "checking working directory failed");
            return 0;
        }
        if (!S_ISDIR(status.st_mode)) {
            pty_error_set_errno(
                error, PTY_ERROR_WORKING_DIRECTORY_FAILED, ENOTDIR, "working directory is not a directory");
            return 0;
        }
    }

    char* path = nullptr;
    if (!pty_unix_resolve_program(options, &path, error))
        return 0;
    char** argv = nullptr;
    char** envp = nullptr;
    // Of the two extra slots one makes room for argument 0 and one keeps the closing NULL. For the
    // single argument "-l" the array starts as {-l, NULL, NULL} and ends as {program, -l, NULL}.
    if (!pty_copy_string_vector(options->arguments, options->argumentCount, 2, &argv, error)) {
        std::free(path);
        return 0;
    }
    // Argument 0 is the program as the caller named it, not the path it resolved to.
    std::memmove(argv + 1, argv, sizeof(char*) * static_cast<size_t>(options->argumentCount));
    argv[0] = strdup(options->program);
    if (!argv[0]) {
        pty_free_string_vector(argv + 1);
        std::free(argv);
        std::free(path);
        pty_error_set(error, PTY_DOMAIN_INTERNAL, PTY_ERROR_OUT_OF_MEMORY, 12, "copying argv[0] failed");
        return 0;
    }
    if (!pty_copy_string_vector(options->environment, options->environmentCount, 1, &envp, error)) {
        pty_free_string_vector(argv);
        std::free(path);
        return 0;
    }
    // Clears the pointers because fail runs this again when something goes wrong after the fork,
    // by which time the memory has already been released.
    auto freeVectors = [&] {
        pty_free_string_vector(argv);
        pty_free_string_vector(envp);
        std::free(path);
        argv = envp = nullptr;
        path = nullptr;
    };

    Descriptors fds;
    // Common exit for failures from here on. The code is passed by value, so an errno given as
    // argument is read before the cleanup can overwrite it. Returns 0 so that callers can return
    // its result directly.
    auto fail = [&](int32_t domain, int32_t kind, int code, const char* message) {
        fds.closeAll();
        freeVectors();
        if (domain == PTY_DOMAIN_POSIX)
            pty_error_set_errno(error, kind, code, message);
        else
            pty_error_set(error, domain, kind, code, message);
        return 0;
    };

    if (int failure = openTerminal(options->size, &fds.master, &fds.slave))
        return fail(PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, failure, "openpty failed");

    struct termios attributes { };
    if (tcgetattr(fds.slave, &attributes) < 0)
        return fail(
            PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, errno, "reading PTY terminal attributes failed");
    // With IUTF8 the kernel's line editing erases a whole multi-byte character per backspace
    // instead of one byte.
    attributes.c_iflag |= IUTF8;
    if (tcsetattr(fds.slave, TCSANOW, &attributes) < 0)
        return fail(
            PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, errno, "setting PTY terminal attributes failed");

    // Cleared for failedErrno, which would otherwise pick up a value left by an earlier call.
    errno = 0;
    if (moveToAtLeast(fds.master, 4) < 0 || moveToAtLeast(fds.slave, 4) < 0)
        return fail(
            PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, failedErrno(), "preparing PTY descriptors failed");

    if (makePipe(fds.execRead, fds.execWrite) < 0)
        return fail(PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, errno, "creating exec status pipe failed");
    if (setCloseOnExec(fds.execRead) < 0 || setCloseOnExec(fds.execWrite) < 0)
        return fail(PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, errno, "configuring exec status pipe failed");
    errno = 0;
    if (moveToAtLeast(fds.execRead, 4) < 0)
        return fail(
            PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, failedErrno(), "moving exec status pipe failed");
    {
        // Takes the lowest free number from 3 upwards, which is another one if 3 is in use. The
        // forked code goes by the number in the plan; what it relies on is that the number is not
        // 0 to 2, where dup2 would overwrite it.
        int placed = fcntl(fds.execWrite, F_DUPFD_CLOEXEC, 3);
        if (placed < 0)
            return fail(PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, errno, "placing exec status pipe failed");
        close(fds.execWrite);
        fds.execWrite = placed;
    }
    // Carries two messages in order: the child's id, read below, and the exit record, read later
    // by pty_unix_read_exit.
    if (makePipe(fds.exitRead, fds.exitWrite) < 0)
        return fail(PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, errno, "creating exit status pipe failed");
    if (moveToAtLeast(fds.exitRead, 4) < 0 || moveToAtLeast(fds.exitWrite, 4) < 0)
        return fail(PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, errno, "placing exit status pipe failed");
    // Carries no data; closing the write end is the signal to reap.
    if (makePipe(fds.releaseRead, fds.releaseWrite) < 0)
        return fail(PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, errno, "creating process release pipe failed");
    if (moveToAtLeast(fds.releaseRead, 4) < 0 || moveToAtLeast(fds.releaseWrite, 4) < 0)
        return fail(PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, errno, "placing process release pipe failed");

    // Everything the forked processes need is prepared here, while allocating is still safe.
    ForkPlan plan {};
    plan.path = path;
    plan.argv = argv;
    plan.envp = envp;
    plan.workingDirectory = workingDirectory;
    plan.slave = fds.slave;
    plan.execStatusWrite = fds.execWrite;
    plan.exitStatusWrite = fds.exitWrite;
    plan.releaseRead = fds.releaseRead;
    plan.kept[0] = fds.execWrite;
    plan.kept[1] = fds.slave;
    plan.kept[2] = fds.exitWrite;
    plan.kept[3] = fds.releaseRead;
    std::sort(plan.kept, plan.kept + 4);
    struct rlimit limit { };
    // Used only when close_range is unavailable. The default covers a failed query or an unlimited
    // setting, and the cap bounds the number of close calls in the fallback loop.
    plan.descriptorLimit = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        plan.descriptorLimit = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1048576));
    sigemptyset(&plan.emptyMask);
    plan.defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&plan.defaultAction.sa_mask);
    plan.defaultAction.sa_flags = 0;

    TERMWELL_HOOK(beforeFork);
    pid_t firstChild = fork();
    if (firstChild < 0)
        return fail(PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, errno, "fork failed");
    if (firstChild == 0)
        runFirstChild(plan);

    // The parent's write ends must be closed before reading. Otherwise its own copy of execWrite
    // would hold off the end of file that means success, and the read below would block forever.
    closeIfOpen(fds.execWrite);
    closeIfOpen(fds.exitWrite);
    closeIfOpen(fds.releaseRead);
    // Collects the short-lived first child. Errors other than EINTR end the loop, for instance
    // ECHILD when the host ignores SIGCHLD.
    while (waitpid(firstChild, nullptr, 0) < 0 && errno == EINTR) { }
    PtyUnixStageRecord stage {};
    size_t got = 0;
    // Waits for the outcome: no bytes means that execve closed the last write end, eight bytes are
    // a failure record from one of the forked processes.
    bool readOk = readFully(fds.execRead, &stage, sizeof stage, &got);
    closeIfOpen(fds.execRead);
    freeVectors();

    // The folder stage is tested first, so EACCES from chdir stays a working directory failure,
    // while EACCES from execve becomes permission denied. Closing the release pipe in fail lets a
    // supervisor that already exists reap the failed child.
    if (readOk && got == sizeof stage) {
        int32_t kind = PTY_ERROR_SPAWN_FAILED;
        if (stage.stage == PTY_STAGE_WORKING_DIRECTORY)
            kind = PTY_ERROR_WORKING_DIRECTORY_FAILED;
        else if (stage.error == EACCES)
            kind = PTY_ERROR_PERMISSION_DENIED;
        else if (stage.error == ENOENT)
            kind = PTY_ERROR_NOT_FOUND;
        return fail(PTY_DOMAIN_POSIX, kind, stage.error, "Unix child setup failed");
    }
    int32_t childId = -1;
    // A failed read or 1 to 7 bytes leaves the outcome unknown, so the spawn counts as failed. The
    // id is fetched because the program may be running all the same.
    if (!readOk || got != 0) {
        size_t idBytes = 0;
        int32_t id = -1;
        if (readFully(fds.exitRead, &id, sizeof id, &idBytes) && idBytes == sizeof id)
            childId = id;
        closeIfOpen(fds.exitRead);
        closeIfOpen(fds.releaseWrite);
        closeIfOpen(fds.master);
        killChild(childId);
        return fail(PTY_DOMAIN_INTERNAL, PTY_ERROR_SPAWN_FAILED, 5, "invalid exec status response");
    }
    // Takes exactly the four id bytes, leaving the exit record as the next thing in the pipe.
    size_t idBytes = 0;
    if (!readFully(fds.exitRead, &childId, sizeof childId, &idBytes) || idBytes != sizeof childId
        || childId < 1)
        return fail(PTY_DOMAIN_INTERNAL, PTY_ERROR_SPAWN_FAILED, 5, "reading the spawned process id failed");

    // Only the master becomes non-blocking. The flag belongs to the open file description and the
    // slave was opened separately, so the program's own streams keep blocking.
    int flags = fcntl(fds.master, F_GETFL);
    if (flags < 0 || fcntl(fds.master, F_SETFL, flags | O_NONBLOCK) < 0) {
        int failure = errno;
        closeIfOpen(fds.master);
        // The release pipe is still open at this point, so the supervisor has not reaped the child
        // and the id cannot have been reused; fail closes the pipe afterwards.
        killChild(childId);
        return fail(PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, failure, "configuring PTY master failed");
    }
    *master = fds.master;
    *slave = fds.slave;
    *process = PtyUnixProcess { childId, fds.exitRead, fds.releaseWrite };
    return 1;
}

} // extern "C"
