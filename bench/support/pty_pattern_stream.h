#pragma once
// The pseudo-terminal throughput benchmarks share one stream: this program, run with --child,
// writes a fixed byte pattern under a pseudo-terminal, and every reader checks each byte in
// order. The native reader here takes the library's events on its posting entry and consumes
// them on this thread, the smallest consumer there is. Plain C++: the library's own benchmark
// has no Qt.

#include "packages/termwell/native/termwell.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace corvane::bench {

// The pattern repeats every 251 bytes, so a lost or repeated byte shows up as out of place.
inline std::uint8_t patternByte(unsigned phase) { return static_cast<std::uint8_t>((phase * 31 + 7) % 251); }

struct PatternChecker {
    std::uint64_t bytes = 0;
    std::uint64_t mismatches = 0;
    unsigned phase = 0;

    void feed(const void* data, std::size_t length)
    {
        const auto* bytesIn = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < length; ++i) {
            if (bytesIn[i] != patternByte(phase))
                ++mismatches;
            if (++phase == 251)
                phase = 0;
        }
        bytes += length;
    }
};

// The child's side: `total` bytes of the pattern on standard output, in raw mode so the terminal
// changes nothing.
inline int runPatternChild(std::uint64_t total)
{
    termios attributes {};
    if (tcgetattr(1, &attributes) == 0) {
        cfmakeraw(&attributes);
        tcsetattr(1, TCSANOW, &attributes);
    }
    // One spare period at the end lets every write start at the pattern's current phase.
    std::vector<std::uint8_t> block(251 * 262);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = patternByte(static_cast<unsigned>(i % 251));
    std::uint64_t sent = 0;
    while (sent < total) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(251 * 261, total - sent));
        const ssize_t n = write(1, block.data() + sent % 251, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        sent += static_cast<std::uint64_t>(n);
    }
    return 0;
}

struct StreamResult {
    std::uint64_t bytes = 0;
    std::uint64_t mismatches = 0;
    double seconds = 0;
    std::string error;
    [[nodiscard]] double rate() const { return seconds > 0 ? static_cast<double>(bytes) / seconds : 0; }
};

// The library's entry points the native reader calls: linked directly, or resolved from the
// loaded library.
struct NativeStreamCalls {
    decltype(&::pty_initialize_runtime_api) initializeRuntimeApi = nullptr;
    decltype(&::pty_session_start) sessionStart = nullptr;
    decltype(&::pty_session_ack_output) sessionAckOutput = nullptr;
    decltype(&::pty_session_begin_close) sessionBeginClose = nullptr;
    decltype(&::pty_session_release) sessionRelease = nullptr;
};

namespace Internal {

struct NativeQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::vector<std::uint8_t>> chunks;
    bool outputClosed = false;
    bool sessionClosed = false;
};

inline NativeQueue& nativeQueue()
{
    static NativeQueue queue;
    return queue;
}

// The posting entry copies each output chunk and hands it to the consuming thread, as the
// application's port does.
inline std::int32_t postToQueue(std::int64_t, const ::PtyArrayMessage* message)
{
    NativeQueue& queue = nativeQueue();
    const std::int32_t code = message->values[0].value.int32Value;
    std::lock_guard lock(queue.mutex);
    if (code == PTY_EVENT_OUTPUT) {
        const auto& bytes = message->values[1].value.bytes;
        queue.chunks.emplace_back(bytes.data, bytes.data + bytes.length);
    } else if (code == PTY_EVENT_OUTPUT_CLOSED) {
        queue.outputClosed = true;
    } else if (code == PTY_EVENT_SESSION_CLOSED) {
        queue.sessionClosed = true;
    }
    queue.arrived.notify_all();
    return 1;
}

} // namespace Internal

// Streams `total` bytes from `self --child` through a native session and checks them.
inline StreamResult streamNativeSession(const NativeStreamCalls& calls, const std::string& self,
    std::uint64_t total, std::uint32_t inputWindow, std::uint32_t outputWindow)
{
    static ::PtyRuntimeEntry entries[]
        = { { PTY_RUNTIME_POST_ARRAY, reinterpret_cast<void*>(&Internal::postToQueue) } };
    static ::PtyRuntimeApi runtime { PTY_RUNTIME_API_MAJOR, 0, 1, entries };
    calls.initializeRuntimeApi(&runtime);
    Internal::NativeQueue& queue = Internal::nativeQueue();
    {
        std::lock_guard lock(queue.mutex);
        queue.chunks.clear();
        queue.outputClosed = queue.sessionClosed = false;
    }
    const std::string count = std::to_string(total);
    const char* arguments[] = { "--child", count.c_str(), nullptr };
    ::PtySpawnOptions options {};
    options.program = self.c_str();
    options.arguments = arguments;
    options.argumentCount = 2;
    options.size = ::PtySize { 24, 80, 0, 0 };
    options.inputWindow = inputWindow;
    options.outputWindow = outputWindow;
    options.replyPort = 1;
    ::PtySession* session = nullptr;
    ::PtyError error {};
    StreamResult result;
    const auto start = std::chrono::steady_clock::now();
    if (!calls.sessionStart(&options, &session, &error)) {
        result.error = error.message;
        return result;
    }
    PatternChecker checker;
    for (;;) {
        std::vector<std::uint8_t> chunk;
        {
            std::unique_lock lock(queue.mutex);
            queue.arrived.wait(lock, [&] { return !queue.chunks.empty() || queue.outputClosed; });
            if (queue.chunks.empty())
                break;
            chunk = std::move(queue.chunks.front());
            queue.chunks.pop_front();
        }
        checker.feed(chunk.data(), chunk.size());
        calls.sessionAckOutput(session, chunk.size());
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    calls.sessionBeginClose(session);
    {
        std::unique_lock lock(queue.mutex);
        queue.arrived.wait(lock, [&] { return queue.sessionClosed; });
    }
    calls.sessionRelease(session);
    result.bytes = checker.bytes;
    result.mismatches = checker.mismatches;
    return result;
}

} // namespace corvane::bench
