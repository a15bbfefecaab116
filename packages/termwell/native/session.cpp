// The exported session functions and the primitives the session's threads share. Every
// function here takes the record lock only for the instant it needs it and never blocks on I/O.
#include "session_state.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace termwell {
namespace {

using Lock = std::lock_guard<std::mutex>;

void setClosed(PtyError* error)
{
    pty_error_set(error, PTY_DOMAIN_INTERNAL, PTY_ERROR_CLOSED, 32, "PTY session is closed");
}

bool optionsAreValid(const PtySpawnOptions* options, PtySession** session)
{
    // The null tests come first because the later ones dereference. An output window of 0 must be
    // refused: the credit would start at 0 and an acknowledgement could not raise it, so the
    // reactor would never read.
    return options && session && options->program && *options->program && options->argumentCount >= 0
        && options->environmentCount >= 0 && options->inputWindow != 0 && options->outputWindow != 0
        && pty_size_is_valid(options->size);
}

// Takes the descriptor by reference and leaves -1, so a second call does nothing.
void closeDescriptor(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

} // namespace

// Null until the bootstrap publishes the record, and for good if the spawn or the record set-up
// failed. Callers must handle null.
UnixRecord* recordOf(PtySession* session)
{
    return session ? session->unixRecord.load(std::memory_order_acquire) : nullptr;
}

// Runs from the last pty_session_release, so no other thread can hold the record and no lock is
// taken. Descriptors that a thread closed earlier are already -1.
void freeSession(PtySession* session)
{
    if (UnixRecord* record = recordOf(session)) {
        closeDescriptor(record->master);
        closeDescriptor(record->slave);
        pty_unix_release_process(&record->process);
        // The wake pipe is closed nowhere else once the record is published, which is what lets
        // wake() use wakeWrite without the lock.
        closeDescriptor(record->wakeRead);
        closeDescriptor(record->wakeWrite);
        pty_write_queue_dispose(&record->queue);
        delete record;
    }
    delete session;
}

void applyFailedPostRule(PtySession* session)
{
    // Only the first caller to mark the session gets past this test, so the owner's reference is
    // dropped once even if pty_session_abandon also runs. The calling thread needs a reference of
    // its own, because the session is used afterwards.
    if (pty_session_mark_abandoned(session)) {
        pty_session_begin_close(session);
        pty_session_release(session);
    }
}

void wake(UnixRecord* record)
{
    if (!record || record->wakeWrite < 0)
        return;
    // The value does not matter; drainWake throws the bytes away.
    const char byte = 1;
    // A full pipe is fine: the reactor is then already due to wake.
    while (write(record->wakeWrite, &byte, 1) < 0 && errno == EINTR) { }
}

void killProcessTree(PtySession* session)
{
    UnixRecord* record = recordOf(session);
    if (!record)
        return;
    // Held across the kills: exited and released are set under this lock, so the ids cannot be
    // given up between the test and the signal.
    Lock lock(record->lock);
    pid_t pid = record->process.pid;
    // Once the child's end was seen, or the supervisor may have reaped it, its ids are no
    // longer ours to signal.
    if (pid <= 0 || record->released || session->exited.load(std::memory_order_acquire))
        return;
    if (record->master >= 0) {
        // A foreground job can have its own process group. With a shell of pid 500 running a job
        // in group 620, the signals go to group 620, then to group 500, then to process 500.
        pid_t foreground = tcgetpgrp(record->master);
        if (foreground > 0)
            kill(-foreground, SIGKILL);
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

void releaseProcess(UnixRecord* record)
{
    // The pid is not taken over: it stays in the record, so pty_session_pid still reports it after
    // the release.
    PtyUnixProcess taken { -1, -1, -1 };
    {
        Lock lock(record->lock);
        taken.exitStatusFd = record->process.exitStatusFd;
        taken.releaseFd = record->process.releaseFd;
        // Taking the descriptors out under the lock makes a repeated call harmless, as it finds -1
        // in both fields.
        record->process.exitStatusFd = -1;
        record->process.releaseFd = -1;
        record->released = true;
    }
    pty_unix_release_process(&taken);
}

// Each worker and the bootstrap call this after setting their own flag, so whichever finishes last
// posts the closing event. Callers must not hold record->lock and must still hold a reference.
void finishCheck(PtySession* session)
{
    UnixRecord* record = recordOf(session);
    if (!record)
        return;
    {
        Lock lock(record->lock);
        if (!record->stopRequested || !record->reactorFinished || !record->waiterFinished
            || !record->closeWorkerFinished || !record->bootstrapFinished || record->sessionClosedPosted)
            return;
        // Set in the same locked step as the test, so two threads finishing together cannot both
        // post.
        record->sessionClosedPosted = true;
    }
    pty_session_mark_closed(session);
    postEvent(session, [&] { return pty_post_simple_event(session->replyPort, PTY_EVENT_SESSION_CLOSED); });
}

void postInputClosedOnce(PtySession* session, const PtyError* error)
{
    UnixRecord* record = recordOf(session);
    {
        Lock lock(record->lock);
        if (record->inputClosedPosted)
            return;
        // try_write tests this flag under the same lock, so no input is accepted once it is set.
        record->inputClosedPosted = true;
        session->inputClosed.store(1, std::memory_order_release);
    }
    PtyError fallback;
    // The reactor passes null for an ordinary end of input; the receiver then gets a closed error
    // with EPIPE. The fallback is declared outside the branch because the post below still points
    // to it.
    if (!error) {
        pty_error_set_errno(&fallback, PTY_ERROR_CLOSED, EPIPE, "PTY input closed");
        error = &fallback;
    }
    postEvent(session, [&] { return pty_post_input_closed(session->replyPort, error); });
}

int startWorker(Worker worker, void* (*main)(void*), void* argument, pthread_t* handle)
{
    if (int injected = injectedThreadError(worker))
        return injected;
    pthread_t thread;
    // pthread_create returns its error number and does not set errno, so the value goes straight
    // to the caller.
    if (int failure = pthread_create(&thread, nullptr, main, argument))
        return failure;
    // Nobody joins these threads. Their end is tracked by the finish flags in the record, and each
    // one's session reference keeps the memory alive.
    pthread_detach(thread);
    if (handle)
        *handle = thread;
    return 0;
}

void* closeWorkerMain(void* argument)
{
    auto* session = static_cast<PtySession*>(argument);
    UnixRecord* record = recordOf(session);
    {
        Lock lock(record->lock);
        // Set before the kill and the wake, so the woken reactor finds the stop request and does
        // not go back to poll.
        record->stopRequested = true;
    }
    killProcessTree(session);
    wake(record);
    {
        Lock lock(record->lock);
        record->closeWorkerFinished = true;
    }
    pty_debug_worker_finished(static_cast<int32_t>(Worker::closeWorker));
    // Before the release, because finishCheck still uses the session and its record.
    finishCheck(session);
    pty_session_release(session);
    return nullptr;
}

} // namespace termwell

using namespace termwell;

extern "C" {

void pty_session_init(PtySession* session)
{
    if (!session)
        return;
    // The first reference belongs to the owner; pty_session_abandon or applyFailedPostRule gives
    // it back.
    session->referenceCount.store(1, std::memory_order_relaxed);
    session->state.store(starting, std::memory_order_relaxed);
    session->exited.store(0, std::memory_order_relaxed);
    session->outputClosed.store(0, std::memory_order_relaxed);
    session->inputClosed.store(0, std::memory_order_relaxed);
    session->abandoned.store(0, std::memory_order_relaxed);
    session->replyPort = 0;
    session->inputWindow = session->outputWindow = session->outputCredit = 0;
    session->unixRecord.store(nullptr, std::memory_order_relaxed);
    session->freeHook = nullptr;
    pty_debug_session_started();
}

void pty_session_retain(PtySession* session)
{
    if (session)
        session->referenceCount.fetch_add(1, std::memory_order_acq_rel);
}

void pty_session_release(PtySession* session)
{
    if (!session)
        return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release order makes the other threads' writes visible before the memory is freed.
    if (session->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    pty_debug_session_finished();
    // The hook takes over the whole release, including deleting the session. Without a hook the
    // session must have been allocated with new.
    if (session->freeHook)
        session->freeHook(session);
    else
        delete session;
}

int32_t pty_session_mark_abandoned(PtySession* session)
{
    // The exchange returns the old value, so only the first call yields 1, and that caller takes
    // on dropping the owner's reference.
    return session && session->abandoned.exchange(1, std::memory_order_acq_rel) == 0 ? 1 : 0;
}

int32_t pty_session_is_abandoned(PtySession* session)
{
    // A null session counts as abandoned.
    return !session || session->abandoned.load(std::memory_order_acquire) != 0 ? 1 : 0;
}

void pty_session_mark_closing(PtySession* session)
{
    if (session)
        session->state.store(closing, std::memory_order_release);
}

void pty_session_mark_closed(PtySession* session)
{
    if (session)
        session->state.store(closed, std::memory_order_release);
}

int32_t pty_session_start(const PtySpawnOptions* options, PtySession** session, PtyError* error)
{
    pty_error_clear(error);
    // Cleared before any check, so the caller finds null after each failure.
    if (session)
        *session = nullptr;
    if (!runtimePostingAvailable()) {
        pty_error_set(
            error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INTERNAL, 0, "PTY runtime messaging API is unavailable");
        return 0;
    }
    if (!optionsAreValid(options, session)) {
        pty_error_set(
            error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INVALID_ARGUMENT, 22, "invalid PTY session options");
        return 0;
    }
    auto* created = new (std::nothrow) PtySession();
    if (!created) {
        pty_error_set(
            error, PTY_DOMAIN_INTERNAL, PTY_ERROR_OUT_OF_MEMORY, 12, "allocating PTY session failed");
        return 0;
    }
    pty_session_init(created);
    created->replyPort = options->replyPort;
    created->inputWindow = options->inputWindow;
    created->outputWindow = options->outputWindow;
    // The reactor may post a full window of output before the first acknowledgement.
    created->outputCredit = options->outputWindow;
    created->freeHook = freeSession;

    auto* argument = static_cast<BootstrapArgument*>(std::calloc(1, sizeof(BootstrapArgument)));
    if (!argument) {
        pty_session_release(created);
        pty_error_set(
            error, PTY_DOMAIN_INTERNAL, PTY_ERROR_OUT_OF_MEMORY, 12, "allocating PTY bootstrap failed");
        return 0;
    }
    argument->session = created;
    // The bootstrap thread reads the options after this function may have returned, so it needs
    // its own copy.
    if (!pty_unix_clone_options(options, &argument->options, error)) {
        std::free(argument);
        pty_session_release(created);
        return 0;
    }
    // The bootstrap thread's reference, taken before it starts because it may release it before
    // startWorker returns.
    pty_session_retain(created);
    if (int failure = startWorker(Worker::bootstrap, bootstrapMain, argument, nullptr)) {
        pty_unix_free_options(&argument->options);
        std::free(argument);
        // The thread never ran, so both references are dropped here: the first release takes the
        // count from 2 to 1, the second frees the session.
        pty_session_release(created);
        pty_session_release(created);
        pty_error_set_errno(error, PTY_ERROR_INTERNAL, failure, "starting PTY bootstrap failed");
        return 0;
    }
    *session = created;
    return 1;
}

int64_t pty_session_pid(PtySession* session)
{
    UnixRecord* record = recordOf(session);
    if (!record)
        return -1;
    Lock lock(record->lock);
    // The pid remains after the child has ended, so a positive value does not mean that it is
    // still running.
    return record->process.pid > 0 ? record->process.pid : -1;
}

int32_t pty_session_try_write(
    PtySession* session, uint64_t token, const uint8_t* data, uint64_t length, PtyError* error)
{
    pty_error_clear(error);
    if (!session || !data || length == 0) {
        pty_error_set(error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INVALID_ARGUMENT, 22, "invalid PTY input write");
        return PTY_WRITE_ERROR;
    }
    UnixRecord* record = recordOf(session);
    if (!record)
        return PTY_WRITE_CLOSED;
    int32_t result;
    {
        Lock lock(record->lock);
        // Tested in the same locked step as the enqueue. hangUp sets inputHungUp under this lock
        // before it empties the queue, so no chunk can slip in afterwards and be left there.
        if (session->state.load(std::memory_order_acquire) != running || record->stopRequested
            || record->inputClosedPosted || record->inputHungUp || record->master < 0)
            return PTY_WRITE_CLOSED;
        result = pty_write_queue_try_enqueue(&record->queue, data, length, token);
        // Noted under the lock, so the reactor cannot miss the request. It posts the writable
        // event once pending input is at most half the window: with a window of 1000, at 500 bytes
        // or fewer.
        if (result == PTY_WRITE_BACKPRESSURED)
            record->writableWanted = true;
    }
    if (result == PTY_WRITE_ERROR) {
        pty_error_set(error, PTY_DOMAIN_INTERNAL, PTY_ERROR_OUT_OF_MEMORY, 12, "queueing PTY input failed");
        return PTY_WRITE_ERROR;
    }
    // With an empty queue the reactor does not poll for writing, so it must be told about the new
    // chunk.
    if (result == PTY_WRITE_ACCEPTED)
        wake(record);
    return result;
}

void pty_session_ack_output(PtySession* session, uint64_t bytes)
{
    UnixRecord* record = recordOf(session);
    if (!record)
        return;
    bool hadCredit;
    {
        Lock lock(record->lock);
        hadCredit = session->outputCredit > 0;
        uint64_t room = session->outputWindow > session->outputCredit
            ? session->outputWindow - session->outputCredit
            : 0;
        // The credit never exceeds the window. With a window of 100 and a credit of 30 the room is
        // 70: acknowledging 20 gives 50, acknowledging 80 gives 100. Comparing with the room first
        // avoids an overflow in the sum.
        session->outputCredit = bytes >= room ? session->outputWindow : session->outputCredit + bytes;
    }
    // With credit left the reactor is already waiting for output; only running out of credit
    // changes what it waits for. Waking it on every acknowledgement halved the throughput.
    if (!hadCredit)
        wake(record);
}

int32_t pty_session_resize(PtySession* session, PtySize size, PtyError* error)
{
    pty_error_clear(error);
    if (!pty_size_is_valid(size)) {
        pty_error_set(error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INVALID_ARGUMENT, 22, "invalid Unix PTY size");
        return 0;
    }
    UnixRecord* record = recordOf(session);
    if (!record) {
        setClosed(error);
        return 0;
    }
    // Held across the ioctl, because the reactor sets master to -1 under this lock before closing
    // it; the descriptor therefore stays open during the call.
    Lock lock(record->lock);
    if (record->master < 0) {
        setClosed(error);
        return 0;
    }
    struct winsize window { };
    // The size check above limits each value to what an unsigned short holds, so the casts lose
    // nothing.
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_col = static_cast<unsigned short>(size.columns);
    window.ws_xpixel = static_cast<unsigned short>(size.pixelWidth);
    window.ws_ypixel = static_cast<unsigned short>(size.pixelHeight);
    if (ioctl(record->master, TIOCSWINSZ, &window) < 0) {
        pty_error_set_errno(error, PTY_ERROR_IO, errno, "resizing PTY failed");
        return 0;
    }
    return 1;
}

int32_t pty_session_kill(PtySession* session, PtyError* error)
{
    pty_error_clear(error);
    UnixRecord* record = recordOf(session);
    // pty_session_pid takes the lock itself, so it must be called without it. Since the pid
    // outlives the child, killing an ended process still returns 1, and killProcessTree then sends
    // nothing.
    if (!record || pty_session_pid(session) <= 0) {
        setClosed(error);
        return 0;
    }
    killProcessTree(session);
    wake(record);
    return 1;
}

int32_t pty_session_send_signal(PtySession* session, int32_t signal, int32_t target, PtyError* error)
{
    pty_error_clear(error);
    if (signal < 1 || signal > 64 || target < 0 || target > 2) {
        pty_error_set(
            error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INVALID_ARGUMENT, 22, "invalid POSIX signal target");
        return 0;
    }
    UnixRecord* record = recordOf(session);
    if (!record || pty_session_pid(session) <= 0) {
        setClosed(error);
        return 0;
    }
    Lock lock(record->lock);
    // A child that has already ended counts as success, and its pid is not signalled, as it may
    // belong to another process by now.
    if (record->released || session->exited.load(std::memory_order_acquire))
        return 1;
    pid_t pid = record->process.pid;
    // Target 0 is the child alone, 1 its process group, and 2 the terminal's foreground group,
    // looked up below. For pid 500, target 0 gives 500 and target 1 gives -500.
    pid_t destination = target == 0 ? pid : -pid;
    if (target == 2) {
        if (record->master < 0) {
            setClosed(error);
            return 0;
        }
        pid_t foreground = tcgetpgrp(record->master);
        if (foreground < 0) {
            pty_error_set_errno(error, PTY_ERROR_IO, errno, "finding foreground process group failed");
            return 0;
        }
        // The master answers 0 once no foreground group is left (the child ended or let go of
        // its terminal): the target no longer exists, so nothing is sent.
        if (foreground == 0)
            return 1;
        destination = -foreground;
    }
    // ESRCH means the target vanished before the signal arrived; like the ended child above, that
    // is no error.
    if (kill(destination, signal) < 0 && errno != ESRCH) {
        pty_error_set_errno(error, PTY_ERROR_IO, errno, "sending POSIX signal failed");
        return 0;
    }
    return 1;
}

void pty_session_discard_output(PtySession* session)
{
    UnixRecord* record = recordOf(session);
    if (!record)
        return;
    {
        Lock lock(record->lock);
        record->discardOutput = true;
    }
    // A reactor without credit does not poll for output. The wake makes it see the flag, after
    // which it reads and drops output regardless of credit.
    wake(record);
}

// May be called repeatedly and from several threads. It only starts the shutdown; the closing
// event comes later, from the finish check.
void pty_session_begin_close(PtySession* session)
{
    if (!session)
        return;
    for (;;) {
        int32_t state = session->state.load(std::memory_order_acquire);
        if (state == closed)
            return;
        if (state == starting) {
            // The bootstrap notices the closing state and ends the session itself.
            if (session->state.compare_exchange_weak(state, closing, std::memory_order_acq_rel))
                return;
            continue;
        }
        if (state == running
            && !session->state.compare_exchange_weak(state, closing, std::memory_order_acq_rel))
            continue;
        // Reached from running, now closing, or when the state was closing already. In the second
        // case a close worker is still started if the record exists and has none.
        break;
    }
    UnixRecord* record = recordOf(session);
    if (!record)
        return;
    {
        Lock lock(record->lock);
        if (record->closeWorkerStarted || record->closeWorkerFinished)
            return;
        // Claimed under the lock, so concurrent calls start one worker between them.
        record->closeWorkerStarted = true;
    }
    pty_debug_worker_started(static_cast<int32_t>(Worker::closeWorker));
    pty_session_retain(session);
    pthread_t thread {};
    if (startWorker(Worker::closeWorker, closeWorkerMain, session, &thread) == 0) {
        Lock lock(record->lock);
        record->closeWorker = thread;
        return;
    }
    // No thread could be started, so the caller does the close worker's steps itself; none of them
    // waits for another thread.
    pty_debug_worker_finished(static_cast<int32_t>(Worker::closeWorker));
    pty_session_release(session);
    {
        Lock lock(record->lock);
        record->closeWorkerFinished = true;
        record->stopRequested = true;
    }
    killProcessTree(session);
    wake(record);
    finishCheck(session);
}

void pty_session_abandon(void* session)
{
    auto* typed = static_cast<PtySession*>(session);
    // A null or already abandoned session gives 0 and nothing happens. Otherwise the close begins
    // while the owner's reference is still held, and that reference is dropped last.
    if (pty_session_mark_abandoned(typed)) {
        pty_session_begin_close(typed);
        pty_session_release(typed);
    }
}

} // extern "C"
