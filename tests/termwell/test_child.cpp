// A child program for the session tests: reports what it was started with, floods output or
// consumes input, so the tests can assert exact bytes.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

// Written by the signal handler and read by the loop in consume(), hence the one integer type that
// a handler may portably assign.
volatile sig_atomic_t released = 0;

// Raw mode stops the terminal from turning "\n" into "\r\n" on output, and from echoing, line
// buffering and interpreting control characters on input. A descriptor that is not a terminal is
// left alone.
void makeRaw(int fd)
{
    termios attributes {};
    if (tcgetattr(fd, &attributes) == 0) {
        cfmakeraw(&attributes);
        tcsetattr(fd, TCSANOW, &attributes);
    }
}

// write() may take only part of the data, so the loop moves on by what was accepted. Any failure
// other than an interruption ends the child with code 3.
void writeAll(const void* data, size_t length)
{
    auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = write(1, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(3);
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void print(const std::string& line) { writeAll(line.data(), line.size()); }

// Builds the whole report first and closes it with "end", so a reader that has seen that line has
// all of it. Yes-or-no values print as 1 or 0.
int info(int argc, char** argv)
{
    std::string out = "argv0=" + std::string(argv[0]) + "\n";
    out += "argc=" + std::to_string(argc) + "\n";
    for (int i = 1; i < argc; ++i)
        out += "arg=" + std::string(argv[i]) + "\n";
    char cwd[4096];
    out += "cwd=" + std::string(getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
    const char* tty = ttyname(0);
    out += "tty=" + std::string(tty ? tty : "none") + "\n";
    winsize size {};
    ioctl(0, TIOCGWINSZ, &size);
    out += "size=" + std::to_string(size.ws_row) + " " + std::to_string(size.ws_col) + " "
        + std::to_string(size.ws_xpixel) + " " + std::to_string(size.ws_ypixel) + "\n";
    out += "session-leader=" + std::to_string(getsid(0) == getpid()) + "\n";
    out += "foreground=" + std::to_string(tcgetpgrp(0) == getpgrp()) + "\n";
    termios attributes {};
    tcgetattr(0, &attributes);
    out += "iutf8=" + std::to_string((attributes.c_iflag & IUTF8) != 0) + "\n";
    std::string fds;
    if (DIR* dir = opendir("/proc/self/fd")) {
        // Listing the directory opens a descriptor of its own, which is left out so that only
        // those the child already had are reported.
        int own = dirfd(dir);
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
                continue;
            fds += (fds.empty() ? "" : ",") + std::string(entry->d_name);
        }
        closedir(dir);
    }
    out += "fds=" + fds + "\n";
    sigset_t mask;
    // With a null set this only reads the mask. A mask survives exec, so a SIGUSR1 left blocked by
    // the starting process shows up as 1.
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    out += "blocked-usr1=" + std::to_string(sigismember(&mask, SIGUSR1)) + "\n";
    for (char** entry = environ; *entry; ++entry)
        out += "env:" + std::string(*entry) + "\n";
    out += "end\n";
    print(out);
    return 0;
}

// Index 0 gives 7, index 1 gives 38, and index 8 gives 255 % 251 = 4. The sequence repeats every
// 251 bytes, which does not divide the 65536 byte buffer, so a lost buffer shifts what follows.
uint8_t patternByte(uint64_t index) { return static_cast<uint8_t>((index * 31 + 7) % 251); }

int flood(uint64_t total)
{
    makeRaw(1);
    char buffer[65536];
    uint64_t sent = 0;
    while (sent < total) {
        // A total of 70000 goes out as 65536 and then 4464 bytes.
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, total - sent));
        for (size_t i = 0; i < chunk; ++i)
            buffer[i] = static_cast<char>(patternByte(sent + i));
        writeAll(buffer, chunk);
        sent += chunk;
    }
    return 0;
}

int consume(uint64_t total, bool hold)
{
    makeRaw(0);
    if (hold) {
        struct sigaction action { };
        action.sa_handler = [](int) { released = 1; };
        sigaction(SIGUSR1, &action, nullptr);
    }
    // Printed only after raw mode and the handler are in place. A SIGUSR1 sent earlier would end
    // the process by default, and earlier input would still meet the terminal's line editing.
    print("ready\n");
    while (hold && !released)
        pause();
    uint64_t hash = 1469598103934665603ULL;
    uint64_t got = 0;
    char buffer[65536];
    // End of input or an error ends the loop early, and the report then shows the smaller count. A
    // read may also go past total: with 12 bytes waiting and a total of 10, it reports 12.
    while (got < total) {
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // The cast keeps bytes from 0x80 up from spreading their sign into the upper bits. The
        // product wraps modulo 2^64.
        for (ssize_t i = 0; i < n; ++i)
            hash = (hash ^ static_cast<uint8_t>(buffer[i])) * 1099511628211ULL;
        got += static_cast<uint64_t>(n);
    }
    print("consumed " + std::to_string(got) + " " + std::to_string(hash) + "\n");
    return 0;
}

// Gives up the controlling terminal, which leaves the terminal without a foreground group, and
// waits to be ended.
int detach()
{
    // Has to come before the ioctl, as the default action of SIGHUP would end the process before
    // it prints.
    signal(SIGHUP, SIG_IGN); // the leader that lets go is sent a hangup
    if (ioctl(0, TIOCNOTTY) != 0)
        return 4;
    print("detached\n");
    for (;;)
        pause();
}

} // namespace

// An unknown mode, or flood and consume without a number, falls through to info(). Text that is
// not a number reads as 0, so flood then sends nothing.
int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "info";
    if (mode == "flood" && argc > 2)
        return flood(std::strtoull(argv[2], nullptr, 10));
    if (mode == "consume" && argc > 2)
        return consume(std::strtoull(argv[2], nullptr, 10), argc > 3 && std::string(argv[3]) == "hold");
    if (mode == "detach")
        return detach();
    return info(argc, argv);
}
