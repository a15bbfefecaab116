// Output throughput of a session against a bare pseudo-terminal read loop. The same child (this
// program with --child) writes a fixed byte pattern; both readers check every byte in order.
// The two sides run in turns over several rounds; prints the median MB/s of each, the median
// ratio with its range, and the bytes lost or out of place.
#include "bench/support/paired_runs.h"
#include "bench/support/pty_pattern_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

    // Seven rounds of both sides in about 25 s: each run about 1.8 s of the bare loop, up to 1 GiB.
    constexpr int kRounds = 7;
    const uint64_t gib = 1ULL << 30;
    Result probe = bareLoop(self, 64ULL << 20);
    double rate = static_cast<double>(probe.bytes) / std::max(probe.seconds, 1e-6);
    uint64_t total = std::min<uint64_t>(gib, static_cast<uint64_t>(rate * 1.8));
    total = std::max<uint64_t>(total, 32ULL << 20);

    std::vector<Result> bares;
    std::vector<Result> sessions;
    const corvane::bench::RatioSummary ratio = corvane::bench::alternate(
        kRounds,
        [&] {
            bares.push_back(bareLoop(self, total));
            return bares.back().rate();
        },
        [&] {
            sessions.push_back(sessionLoop(self, total));
            return sessions.back().rate();
        });
    const corvane::bench::StreamTotals bare = corvane::bench::tally(bares, total);
    const corvane::bench::StreamTotals session = corvane::bench::tally(sessions, total);
    std::printf("bytes written by the child per run: %llu\n", static_cast<unsigned long long>(total));
    std::printf(
        "bare pseudo-terminal loop:  %8.1f MB/s (median)\n", corvane::bench::median(bare.megabytesPerSecond));
    std::printf("termwell session:           %8.1f MB/s (median)\n",
        corvane::bench::median(session.megabytesPerSecond));
    corvane::bench::printRatio("ratio session/bare:        ", ratio, "(target >= 0.80)");
    std::printf("session bytes lost: %llu, out of place: %llu; bare loop lost: %llu, out of place: %llu\n",
        static_cast<unsigned long long>(session.lost), static_cast<unsigned long long>(session.misplaced),
        static_cast<unsigned long long>(bare.lost), static_cast<unsigned long long>(bare.misplaced));
    return session.lost == 0 && session.misplaced == 0 ? 0 : 1;
}
