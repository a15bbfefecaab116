// The session record shared by the exported functions and the session's four threads.
#pragma once

#include "termwell_internal.h"

#include "test_hooks.h"

#include <atomic>
#include <mutex>
#include <pthread.h>

namespace termwell {

enum SessionState : int32_t { starting = 0, running = 1, closing = 2, closed = 3 };

// Everything the session learns from the spawn. Descriptors are -1 once closed; every field
// below the lock is guarded by it.
struct UnixRecord {
    std::mutex lock;
    int master = -1;
    int slave = -1;
    PtyUnixProcess process { -1, -1, -1 };
    bool released = false;
    int wakeRead = -1;
    int wakeWrite = -1;
    pthread_t reactor {};
    pthread_t waiter {};
    pthread_t closeWorker {};
    bool reactorStarted = false;
    bool waiterStarted = false;
    bool reactorFinished = false;
    bool waiterFinished = false;
    bool closeWorkerStarted = false;
    bool closeWorkerFinished = false;
    // The bootstrap takes part in the finish check too, so the closing event can never
    // overtake the bootstrap's own start-up events.
    bool bootstrapFinished = false;
    bool stopRequested = false;
    bool writableWanted = false;
    bool discardOutput = false;
    bool inputHungUp = false;
    bool outputClosedPosted = false;
    bool inputClosedPosted = false;
    bool sessionClosedPosted = false;
    PtyWriteQueue queue {};
};

[[nodiscard]] bool runtimePostingAvailable();

UnixRecord* recordOf(PtySession* session);
void freeSession(PtySession* session);

// Posts unless the session was abandoned; a refused post means the application side is gone
// (see applyFailedPostRule). Returns whether the event was delivered.
template <typename Post> bool postEvent(PtySession* session, Post&& post);
void applyFailedPostRule(PtySession* session);

void wake(UnixRecord* record);
void killProcessTree(PtySession* session);
void releaseProcess(UnixRecord* record);
void finishCheck(PtySession* session);
void postInputClosedOnce(PtySession* session, const PtyError* error);
int startWorker(Worker worker, void* (*main)(void*), void* argument, pthread_t* handle);
void* reactorMain(void* session);
void* waiterMain(void* session);
void* closeWorkerMain(void* session);
void* bootstrapMain(void* argument);

struct BootstrapArgument {
    PtySession* session;
    PtySpawnOptions options;
};

} // namespace termwell

// Global so that it is the type the C header declares.
struct PtySession {
    std::atomic<int32_t> referenceCount { 0 };
    std::atomic<int32_t> state { termwell::starting };
    std::atomic<int32_t> exited { 0 };
    std::atomic<int32_t> outputClosed { 0 };
    std::atomic<int32_t> inputClosed { 0 };
    std::atomic<int32_t> abandoned { 0 };
    int64_t replyPort = 0;
    uint64_t inputWindow = 0;
    uint64_t outputWindow = 0;
    uint64_t outputCredit = 0; // guarded by the record's lock
    std::atomic<termwell::UnixRecord*> unixRecord { nullptr };
    void (*freeHook)(PtySession*) = nullptr;
};

namespace termwell {

template <typename Post> bool postEvent(PtySession* session, Post&& post)
{
    if (pty_session_is_abandoned(session))
        return false;
    if (post())
        return true;
    applyFailedPostRule(session);
    return false;
}

} // namespace termwell
