#pragma once
// The pseudo-terminal throughput benchmarks share one stream: this program, run with --child,
// writes a fixed byte pattern under a pseudo-terminal, and every reader checks each byte in
// order. The native reader here consumes the library's events inside its posting entry, the
// smallest consumer there is. Plain C++: the library's own benchmark has no Qt.

#include "packages/termwell/native/termwell.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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

// What several runs of one side add up to: each run's MB/s, and the bytes lost or out of place
// over all of them; the first error, if a run failed.
struct StreamTotals {
    std::vector<double> megabytesPerSecond;
    std::uint64_t lost = 0;
    std::uint64_t misplaced = 0;
    std::string error;
};

[[nodiscard]] inline StreamTotals tally(const std::vector<StreamResult>& runs, std::uint64_t total)
{
    StreamTotals totals;
    for (const StreamResult& run : runs) {
        if (totals.error.empty())
            totals.error = run.error;
        totals.megabytesPerSecond.push_back(run.rate() / 1e6);
        totals.lost += total - std::min(total, run.bytes);
        totals.misplaced += run.mismatches;
    }
    return totals;
}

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

// The reader runs inside the library's posting entry: it checks each output chunk where it is,
// without a copy, and gives the credit back at once from the same thread (the library posts
// outside its locks). Only the closing events wake the waiting thread, so the figure is the
// library's own cost with nothing of a consumer's added.
struct NativeReader {
    std::mutex mutex;
    std::condition_variable closed;
    bool outputClosed = false;
    bool sessionClosed = false;
    decltype(&::pty_session_ack_output) acknowledge = nullptr;
    std::atomic<::PtySession*> session { nullptr };
    // Credit for output that arrived before the session handle was known.
    std::atomic<std::uint64_t> owed { 0 };
    // Fed by the library's reader thread only; read once the output has closed.
    PatternChecker checker;

    void giveBack(std::uint64_t bytes)
    {
        if (::PtySession* known = session.load()) {
            acknowledge(known, bytes + owed.exchange(0));
            return;
        }
        owed.fetch_add(bytes);
        // The handle may have been published between the two steps, after the starting thread
        // collected what was owed: then this credit is ours to give, or the stream would stall.
        if (::PtySession* known = session.load())
            if (const std::uint64_t late = owed.exchange(0))
                acknowledge(known, late);
    }
};

inline NativeReader& nativeReader()
{
    static NativeReader reader;
    return reader;
}

inline std::int32_t postToReader(std::int64_t, const ::PtyArrayMessage* message)
{
    NativeReader& reader = nativeReader();
    const std::int32_t code = message->values[0].value.int32Value;
    if (code == PTY_EVENT_OUTPUT) {
        const auto& bytes = message->values[1].value.bytes;
        reader.checker.feed(bytes.data, bytes.length);
        reader.giveBack(bytes.length);
    } else if (code == PTY_EVENT_OUTPUT_CLOSED || code == PTY_EVENT_SESSION_CLOSED) {
        std::lock_guard lock(reader.mutex);
        (code == PTY_EVENT_OUTPUT_CLOSED ? reader.outputClosed : reader.sessionClosed) = true;
        reader.closed.notify_all();
    }
    return 1;
}

} // namespace Internal

// Streams `total` bytes from `self --child` through a native session and checks them.
inline StreamResult streamNativeSession(const NativeStreamCalls& calls, const std::string& self,
    std::uint64_t total, std::uint32_t inputWindow, std::uint32_t outputWindow)
{
    static ::PtyRuntimeEntry entries[]
        = { { PTY_RUNTIME_POST_ARRAY, reinterpret_cast<void*>(&Internal::postToReader) } };
    static ::PtyRuntimeApi runtime { PTY_RUNTIME_API_MAJOR, 0, 1, entries };
    calls.initializeRuntimeApi(&runtime);
    Internal::NativeReader& reader = Internal::nativeReader();
    {
        std::lock_guard lock(reader.mutex);
        reader.outputClosed = reader.sessionClosed = false;
        reader.acknowledge = calls.sessionAckOutput;
        reader.session.store(nullptr);
        reader.owed.store(0);
        reader.checker = PatternChecker {};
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
    reader.session.store(session);
    if (const std::uint64_t early = reader.owed.exchange(0))
        calls.sessionAckOutput(session, early);
    {
        std::unique_lock lock(reader.mutex);
        reader.closed.wait(lock, [&] { return reader.outputClosed; });
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    calls.sessionBeginClose(session);
    {
        std::unique_lock lock(reader.mutex);
        reader.closed.wait(lock, [&] { return reader.sessionClosed; });
    }
    reader.session.store(nullptr);
    calls.sessionRelease(session);
    result.bytes = reader.checker.bytes;
    result.mismatches = reader.checker.mismatches;
    return result;
}

} // namespace corvane::bench
