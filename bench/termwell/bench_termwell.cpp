// Output throughput of a session against a bare pseudo-terminal read loop. The same child (this
// program with --child) writes a fixed byte pattern; both readers check every byte in order.
// Prints MB/s for both, their ratio, and the bytes lost or out of place.
#include "bench/support/pty_pattern_stream.h"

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

using corvane::bench::PatternChecker;
using Result = corvane::bench::StreamResult;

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
    return { checker.bytes, checker.mismatches, seconds, {} };
}

Result sessionLoop(const std::string& self, uint64_t total)
{
    const corvane::bench::NativeStreamCalls calls { &pty_initialize_runtime_api, &pty_session_start,
        &pty_session_ack_output, &pty_session_begin_close, &pty_session_release };
    Result result = corvane::bench::streamNativeSession(calls, self, total, 1 << 20, 256 * 1024);
    if (!result.error.empty()) {
        std::fprintf(stderr, "start failed: %s\n", result.error.c_str());
        std::exit(1);
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return corvane::bench::runPatternChild(std::strtoull(argv[2], nullptr, 10));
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
