// Output throughput of a session against a bare pseudo-terminal read loop. The same child (this
// program with --child) writes a fixed byte pattern; both readers check every byte in order.
// Prints MB/s for both, their ratio, and the bytes lost or out of place.
#include "termwell.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The pattern repeats every 251 bytes, so a reader checks its position without a division.
struct PatternChecker {
    uint64_t bytes = 0;
    uint64_t mismatches = 0;
    unsigned phase = 0;

    void feed(const uint8_t* data, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            if (data[i] != static_cast<uint8_t>((phase * 31 + 7) % 251))
                ++mismatches;
            if (++phase == 251)
                phase = 0;
        }
        bytes += length;
    }
};

int runChild(uint64_t total)
{
    termios attributes {};
    if (tcgetattr(1, &attributes) == 0) {
        cfmakeraw(&attributes);
        tcsetattr(1, TCSANOW, &attributes);
    }
    // One spare period at the end lets every write start at the pattern's current phase.
    std::vector<uint8_t> block(251 * 262);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(((i % 251) * 31 + 7) % 251);
    uint64_t sent = 0;
    while (sent < total) {
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(251 * 261, total - sent));
        ssize_t n = write(1, block.data() + sent % 251, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        sent += static_cast<uint64_t>(n);
    }
    return 0;
}

struct Result {
    uint64_t bytes;
    uint64_t mismatches;
    double seconds;
};

Result bareLoop(const std::string& self, uint64_t total)
{
    int master = -1;
    int slave = -1;
    winsize size { 24, 80, 0, 0 };
    if (openpty(&master, &slave, nullptr, nullptr, &size) < 0) {
        std::perror("openpty");
        std::exit(1);
    }
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        if (slave > 2)
            close(slave);
        std::string count = std::to_string(total);
        execl(self.c_str(), self.c_str(), "--child", count.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    PatternChecker checker;
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        ssize_t n = read(master, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EIO once the child is gone
        checker.feed(buffer.data(), static_cast<size_t>(n));
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(master);
    waitpid(pid, nullptr, 0);
    return { checker.bytes, checker.mismatches, seconds };
}

std::mutex mutex;
std::condition_variable arrived;
std::deque<std::vector<uint8_t>> chunks;
bool outputClosed = false;
bool sessionClosed = false;

// The runtime copies each output chunk and hands it to the consuming thread, as the
// application's port does.
int32_t postArray(int64_t, const PtyArrayMessage* message)
{
    int32_t code = message->values[0].value.int32Value;
    std::lock_guard lock(mutex);
    if (code == PTY_EVENT_OUTPUT) {
        const auto& bytes = message->values[1].value.bytes;
        chunks.emplace_back(bytes.data, bytes.data + bytes.length);
    } else if (code == PTY_EVENT_OUTPUT_CLOSED) {
        outputClosed = true;
    } else if (code == PTY_EVENT_SESSION_CLOSED) {
        sessionClosed = true;
    }
    arrived.notify_one();
    return 1;
}

Result sessionLoop(const std::string& self, uint64_t total)
{
    static const PtyRuntimeEntry entries[]
        = { { PTY_RUNTIME_POST_ARRAY, reinterpret_cast<void*>(&postArray) } };
    static const PtyRuntimeApi api { PTY_RUNTIME_API_MAJOR, 0, 1, entries };
    pty_initialize_runtime_api(const_cast<PtyRuntimeApi*>(&api));
    std::string count = std::to_string(total);
    const char* arguments[] = { "--child", count.c_str(), nullptr };
    PtySpawnOptions options {};
    options.program = self.c_str();
    options.arguments = arguments;
    options.argumentCount = 2;
    options.size = { 24, 80, 0, 0 };
    options.inputWindow = 1 << 20;
    options.outputWindow = 256 * 1024;
    options.replyPort = 1;
    PtySession* session = nullptr;
    PtyError error;
    auto start = Clock::now();
    if (!pty_session_start(&options, &session, &error)) {
        std::fprintf(stderr, "start failed: %s\n", error.message);
        std::exit(1);
    }
    PatternChecker checker;
    for (;;) {
        std::vector<uint8_t> chunk;
        {
            std::unique_lock lock(mutex);
            arrived.wait(lock, [] { return !chunks.empty() || outputClosed; });
            if (chunks.empty())
                break;
            chunk = std::move(chunks.front());
            chunks.pop_front();
        }
        checker.feed(chunk.data(), chunk.size());
        pty_session_ack_output(session, chunk.size());
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    pty_session_begin_close(session);
    {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [] { return sessionClosed; });
    }
    pty_session_release(session);
    return { checker.bytes, checker.mismatches, seconds };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(std::strtoull(argv[2], nullptr, 10));
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    self[length] = '\0';

    // Size the run so that the bare loop takes about 20 s at most, up to 1 GiB.
    const uint64_t gib = 1ULL << 30;
    Result probe = bareLoop(self, 64ULL << 20);
    double rate = static_cast<double>(probe.bytes) / std::max(probe.seconds, 1e-6);
    uint64_t total = std::min<uint64_t>(gib, static_cast<uint64_t>(rate * 20.0 / 2.0));
    total = std::max<uint64_t>(total, 64ULL << 20);

    Result bare = bareLoop(self, total);
    Result session = sessionLoop(self, total);
    double bareRate = static_cast<double>(bare.bytes) / bare.seconds / 1e6;
    double sessionRate = static_cast<double>(session.bytes) / session.seconds / 1e6;
    std::printf("bytes written by the child: %llu\n", static_cast<unsigned long long>(total));
    std::printf("bare pseudo-terminal loop:  %8.1f MB/s  (%llu bytes, %.2f s)\n", bareRate,
        static_cast<unsigned long long>(bare.bytes), bare.seconds);
    std::printf("termwell session:           %8.1f MB/s  (%llu bytes, %.2f s)\n", sessionRate,
        static_cast<unsigned long long>(session.bytes), session.seconds);
    std::printf("ratio session/bare:         %8.2f  (target >= 0.80)\n", sessionRate / bareRate);
    uint64_t lost = total - std::min(total, session.bytes);
    std::printf("session bytes lost: %llu, out of place: %llu; bare loop lost: %llu, out of place: %llu\n",
        static_cast<unsigned long long>(lost), static_cast<unsigned long long>(session.mismatches),
        static_cast<unsigned long long>(total - std::min(total, bare.bytes)),
        static_cast<unsigned long long>(bare.mismatches));
    return lost == 0 && session.mismatches == 0 ? 0 : 1;
}
