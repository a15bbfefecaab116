// Fault injection for the paths a real system almost never takes (a thread that cannot start,
// an allocation that fails, a folder removed between the check and the fork). Compiled only
// into the test build of the library (TERMWELL_TESTING); the shipped library has no hooks.
#pragma once

#include <atomic>

namespace termwell {

enum class Worker { reactor = 0, waiter = 2, closeWorker = 3, bootstrap = 5 };

#ifdef TERMWELL_TESTING
struct TestHooks {
    // Returns an errno to make starting that worker fail, 0 to start it.
    std::atomic<int (*)(Worker)> threadStartError { nullptr };
    // Returns an errno to make setting up the session record after the spawn fail.
    std::atomic<int (*)()> recordSetupError { nullptr };
    // Runs in the spawner right before the first fork.
    std::atomic<void (*)()> beforeFork { nullptr };
    // Run on the bootstrap thread: once the session record is published, and right before the
    // session moves from starting to running.
    std::atomic<void (*)()> recordPublished { nullptr };
    std::atomic<void (*)()> beforeRunning { nullptr };
};
extern "C" __attribute__((visibility("default"))) TestHooks pty_test_hooks;

inline int injectedThreadError(Worker worker)
{
    auto hook = pty_test_hooks.threadStartError.load();
    return hook ? hook(worker) : 0;
}
inline int injectedRecordSetupError()
{
    auto hook = pty_test_hooks.recordSetupError.load();
    return hook ? hook() : 0;
}
inline void runHook(const std::atomic<void (*)()>& hook)
{
    if (auto function = hook.load())
        function();
}
#define TERMWELL_HOOK(name) ::termwell::runHook(pty_test_hooks.name)
#else
inline int injectedThreadError(Worker) { return 0; }
inline int injectedRecordSetupError() { return 0; }
#define TERMWELL_HOOK(name) ((void)0)
#endif

} // namespace termwell
