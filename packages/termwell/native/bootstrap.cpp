// The bootstrap thread (spawn, set up the record, start the reactor and the waiter) and the
// waiter thread (the supervisor's exit record). Every start-up failure ends with the closing
// event as the session's last event: the bootstrap counts in the finish check, so no other
// thread can post it before the bootstrap's own events are out.
#include "session_state.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace termwell {
namespace {

using Lock = std::lock_guard<std::mutex>;

void postSpawnFailed(PtySession* session, const PtyError& error)
{
    postEvent(session, [&] { return pty_post_spawn_failed(session->replyPort, &error); });
}

// Used only where the reactor will not post this event itself: a failed spawn, a stop before the
// reactor starts, or a reactor that could not be started.
void postOutputClosed(PtySession* session)
{
    // Stored before the post, so a receiver that reacts to the event already finds the flag set.
    session->outputClosed.store(1, std::memory_order_release);
    postEvent(session, [&] { return pty_post_simple_event(session->replyPort, PTY_EVENT_OUTPUT_CLOSED); });
}

// Failure paths before a record exists: no other thread can post, so the events go out here.
void endWithoutRecord(PtySession* session, const PtyError& error, bool postOutputClosedEvent)
{
    postSpawnFailed(session, error);
    if (postOutputClosedEvent)
        postOutputClosed(session);
    pty_session_mark_closing(session);
    pty_session_mark_closed(session);
    postEvent(session, [&] { return pty_post_simple_event(session->replyPort, PTY_EVENT_SESSION_CLOSED); });
}

void finishBootstrap(PtySession* session, UnixRecord* record)
{
    {
        Lock lock(record->lock);
        record->bootstrapFinished = true;
    }
    // finishCheck takes record->lock itself and std::mutex is not recursive, so the scope above
    // must end first.
    finishCheck(session);
}

void closedDuringStartup(PtyError* error)
{
    pty_error_set(error, PTY_DOMAIN_INTERNAL, PTY_ERROR_CLOSED, 32, "PTY session closed during startup");
}

// Allocates the record with its lock, wake pipe and input queue; returns an errno on failure.
int createRecord(UnixRecord** created, int& slave, uint64_t inputWindow)
{
    if (int injected = injectedRecordSetupError())
        return injected;
    auto* record = new (std::nothrow) UnixRecord();
    if (!record)
        return ENOMEM;
    int wakeEnds[2];
    // drainWake reads until the pipe is empty and wake() may meet a full one; both would hang on a
    // blocking pipe.
    if (pipe2(wakeEnds, O_NONBLOCK | O_CLOEXEC) < 0) {
        // Saved at once, because later calls may overwrite errno.
        int failure = errno;
        delete record;
        return failure;
    }
    // Takes the lowest free descriptor from 4 up. The original slave stays open until nothing else
    // can fail, so after an error the caller still closes a valid number.
    int moved = fcntl(slave, F_DUPFD_CLOEXEC, 4);
    if (moved < 0 || !pty_write_queue_init(&record->queue, inputWindow)) {
        // When fcntl fails the queue is never initialised, so errno is still fcntl's. A failed
        // queue is reported as ENOMEM.
        int failure = moved < 0 ? errno : ENOMEM;
        if (moved >= 0)
            close(moved);
        close(wakeEnds[0]);
        close(wakeEnds[1]);
        delete record;
        return failure;
    }
    close(slave);
    // slave is a reference: the caller now holds the moved descriptor. Only one copy may stay
    // open, or the master would not report the end after closeSlaveCopy.
    slave = moved;
    record->wakeRead = wakeEnds[0];
    record->wakeWrite = wakeEnds[1];
    *created = record;
    return 0;
}

void runBootstrap(PtySession* session, const PtySpawnOptions& options)
{
    PtyError error;
    pty_error_clear(&error);
    int master = -1;
    int slave = -1;
    PtyUnixProcess process { -1, -1, -1 };
    if (!pty_unix_spawn(&options, &master, &slave, &process, &error)) {
        endWithoutRecord(session, error, true);
        return;
    }

    UnixRecord* record = nullptr;
    if (int failure = createRecord(&record, slave, session->inputWindow)) {
        close(master);
        close(slave);
        // The child already runs at this point. The negative pid signals its process group and the
        // positive one the child itself, in case it does not lead that group.
        if (process.pid > 0) {
            kill(-process.pid, SIGKILL);
            kill(process.pid, SIGKILL);
        }
        pty_unix_release_process(&process);
        pty_error_set_errno(&error, PTY_ERROR_OUT_OF_MEMORY, failure, "allocating Unix PTY session failed");
        endWithoutRecord(session, error, false);
        return;
    }
    record->master = master;
    record->slave = slave;
    record->process = process;
    // The fields are filled in first. This release store pairs with the acquire load in recordOf,
    // so a thread that sees the pointer also sees the descriptors and the process.
    session->unixRecord.store(record, std::memory_order_release);
    TERMWELL_HOOK(recordPublished);

    bool stopNow;
    {
        Lock lock(record->lock);
        // A close during start-up only moves the state to closing and leaves the rest to this
        // thread. One that came before this check ends here; a later one makes the exchange to
        // running fail further down.
        stopNow = record->stopRequested || session->state.load(std::memory_order_acquire) == closing;
    }
    if (stopNow) {
        // Must come before releaseProcess, which sets released and so turns killProcessTree into a
        // no-op.
        killProcessTree(session);
        {
            // The descriptors are taken out under the lock, so resize and the signal functions see
            // -1 and never use a number that is already closed.
            Lock lock(record->lock);
            master = record->master;
            slave = record->slave;
            record->master = record->slave = -1;
            // Neither thread will be started, so their finish flags are set here; finishCheck
            // would otherwise wait for them forever.
            record->reactorFinished = record->waiterFinished = true;
            record->stopRequested = true;
            record->outputClosedPosted = true;
            // A second begin_close finds the state at closing and, with the record published,
            // starts a close worker. If that happened, its own finish flag must be awaited. If
            // not, setting both flags keeps a later call from starting one.
            if (!record->closeWorkerStarted)
                record->closeWorkerStarted = record->closeWorkerFinished = true;
        }
        close(master);
        close(slave);
        releaseProcess(record);
        closedDuringStartup(&error);
        postSpawnFailed(session, error);
        postOutputClosed(session);
        finishBootstrap(session, record);
        return;
    }

    // Counted and retained before the thread exists, because reactorMain may run to its end and
    // undo both before startWorker returns.
    pty_debug_worker_started(static_cast<int32_t>(Worker::reactor));
    pty_session_retain(session);
    pthread_t thread {};
    if (int failure = startWorker(Worker::reactor, reactorMain, session, &thread)) {
        pty_debug_worker_finished(static_cast<int32_t>(Worker::reactor));
        // Gives back only the reference meant for the thread; the bootstrap still holds its own,
        // so the session stays valid below.
        pty_session_release(session);
        pty_session_mark_closing(session);
        killProcessTree(session);
        releaseProcess(record);
        {
            // The master and slave stay in the record on this path and are closed by freeSession
            // with the last reference.
            Lock lock(record->lock);
            record->stopRequested = true;
            record->reactorFinished = record->waiterFinished = true;
            record->outputClosedPosted = true;
            if (!record->closeWorkerStarted)
                record->closeWorkerStarted = record->closeWorkerFinished = true;
        }
        pty_error_set_errno(&error, PTY_ERROR_INTERNAL, failure, "starting PTY reactor failed");
        postSpawnFailed(session, error);
        postOutputClosed(session);
        finishBootstrap(session, record);
        return;
    }
    {
        Lock lock(record->lock);
        record->reactor = thread;
        record->reactorStarted = true;
    }

    pty_debug_worker_started(static_cast<int32_t>(Worker::waiter));
    pty_session_retain(session);
    if (int failure = startWorker(Worker::waiter, waiterMain, session, &thread)) {
        pty_debug_worker_finished(static_cast<int32_t>(Worker::waiter));
        pty_session_release(session);
        {
            Lock lock(record->lock);
            record->stopRequested = true;
            // The reactor is already running, so its finish flag and the output-closed event are
            // left to it. The session closes once it has stopped as well.
            record->waiterFinished = true;
            if (!record->closeWorkerStarted)
                record->closeWorkerStarted = record->closeWorkerFinished = true;
        }
        killProcessTree(session);
        // The reactor may be blocked in poll; the byte makes it look at stopRequested, which is
        // why that was set first.
        wake(record);
        releaseProcess(record);
        pty_session_mark_closing(session);
        pty_error_set_errno(&error, PTY_ERROR_INTERNAL, failure, "starting PTY waiter failed");
        postSpawnFailed(session, error);
        finishBootstrap(session, record);
        return;
    }
    {
        Lock lock(record->lock);
        record->waiter = thread;
        record->waiterStarted = true;
    }

    TERMWELL_HOOK(beforeRunning);
    int32_t expected = starting;
    // Succeeds only from starting. If a close got in first the state is closing, and the start is
    // reported as failed. The state is running before the spawned event goes out, so a write made
    // in answer to it is not refused.
    if (session->state.compare_exchange_strong(expected, running, std::memory_order_acq_rel)) {
        postEvent(
            session, [&] { return pty_post_spawned(session->replyPort, static_cast<int64_t>(process.pid)); });
    } else {
        {
            // Both threads run and set their own finish flags, so only the close worker's part is
            // settled here.
            Lock lock(record->lock);
            record->stopRequested = true;
            if (!record->closeWorkerStarted)
                record->closeWorkerStarted = record->closeWorkerFinished = true;
        }
        killProcessTree(session);
        wake(record);
        closedDuringStartup(&error);
        postSpawnFailed(session, error);
    }
    finishBootstrap(session, record);
}

} // namespace

void* bootstrapMain(void* raw)
{
    auto* argument = static_cast<BootstrapArgument*>(raw);
    // Copied out because the argument is freed before the reference is released.
    PtySession* session = argument->session;
    runBootstrap(session, argument->options);
    // This thread owns the argument and one session reference. The cloned options go first, since
    // they live inside the calloc'd block freed next.
    pty_unix_free_options(&argument->options);
    std::free(argument);
    pty_session_release(session);
    return nullptr;
}

void* waiterMain(void* raw)
{
    auto* session = static_cast<PtySession*>(raw);
    UnixRecord* record = recordOf(session);
    int descriptor;
    {
        Lock lock(record->lock);
        descriptor = record->process.exitStatusFd;
    }
    // Only this thread releases the process while it runs, so the descriptor stays open.
    PtyUnixExitRecord exit {};
    int result = descriptor >= 0 ? pty_unix_read_exit(descriptor, &exit) : 0;
    // Kept now, since the kill and the release below can change errno before the error is built.
    int readError = errno;
    // Without an exit record the child may still be alive. The kill must precede the store to
    // exited, after which killProcessTree does nothing.
    if (result != 1)
        killProcessTree(session);
    {
        Lock lock(record->lock);
        // Stored under the lock although it is atomic: the signalling functions test it and send
        // under the same lock, so no signal follows once the exit is recorded.
        session->exited.store(1, std::memory_order_release);
    }
    releaseProcess(record);
    // The reactor's own slave copy keeps the terminal open, so it could sit in poll after the
    // child's end. Woken, it sees exited, reads what is left and closes the copy.
    wake(record);
    if (result == 1) {
        postEvent(session,
            [&] { return pty_post_process_exit(session->replyPort, exit.kind == 0 ? 0 : 1, exit.status); });
    } else {
        PtyError error;
        // A result of 0, which also stands for a missing descriptor, is reported as EPIPE; other
        // failures carry the saved errno.
        pty_error_set_errno(
            &error, PTY_ERROR_IO, result == 0 ? EPIPE : readError, "waiting for PTY process failed");
        postEvent(session, [&] { return pty_post_error(session->replyPort, &error); });
    }
    {
        Lock lock(record->lock);
        // Set after the event above, so the session's closing event cannot overtake it.
        record->waiterFinished = true;
    }
    pty_debug_worker_finished(static_cast<int32_t>(Worker::waiter));
    finishCheck(session);
    pty_session_release(session);
    return nullptr;
}

} // namespace termwell
