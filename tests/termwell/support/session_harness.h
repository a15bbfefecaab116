// Starting sessions in tests, reading their events, and checking that nothing stays behind.
#pragma once

#include "support/test_runtime.h"
#include "termwell_internal.h"
#include "test_hooks.h"

#include <optional>
#include <string>
#include <vector>

namespace termwell::test {

[[nodiscard]] std::string testChild();

struct SpawnSpec {
    std::string program;
    std::vector<std::string> arguments;
    // Defaults to a small fixed environment with PATH.
    std::optional<std::vector<std::string>> environment;
    std::string workingDirectory;
    PtySize size { 24, 80, 0, 0 };
    uint64_t inputWindow = 1 << 20;
    uint64_t outputWindow = 256 * 1024;
};

[[nodiscard]] std::vector<std::string> defaultEnvironment();

// One session and its port. The destructor closes and releases a session the test left open.
class SessionRun {
public:
    SessionRun();
    ~SessionRun();
    SessionRun(const SessionRun&) = delete;
    SessionRun& operator=(const SessionRun&) = delete;

    bool start(const SpawnSpec& spec);

    [[nodiscard]] std::vector<Event> events() const;
    [[nodiscard]] std::vector<int32_t> codes() const;
    [[nodiscard]] std::vector<int32_t> codesWithoutOutput() const;
    [[nodiscard]] std::optional<Event> first(int32_t code) const;
    [[nodiscard]] std::string output() const;
    [[nodiscard]] uint64_t outputBytes() const;
    bool waitForCode(int32_t code) const;
    bool waitForOutput(const std::string& text) const;
    bool waitForOutputBytes(uint64_t bytes) const;
    bool waitForWriteComplete(uint64_t token) const;

    // begin_close, wait for the closing event, release.
    bool closeAndRelease();
    // The library dropped the reference itself (a refused post, or abandon).
    void forgetSession() { session = nullptr; }

    int64_t port;
    PtySession* session = nullptr;
    PtyError startError {};
};

struct Resources {
    int descriptors = 0;
    int threads = 0;
};

[[nodiscard]] Resources currentResources();
// Waits until every session, worker, input chunk, thread, descriptor and child process made
// since `before` is gone; returns what is left over, empty when nothing is.
[[nodiscard]] std::string leftOverSince(const Resources& before);
[[nodiscard]] bool processExists(int64_t pid);
[[nodiscard]] bool waitUntilGone(int64_t pid);

} // namespace termwell::test
