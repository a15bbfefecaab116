// `vellmarch cloud launch` as the publishing tests need it: it runs in a terminal, asks for the
// project id when the server package has none yet, shows progress that redraws one line, prints
// the project's addresses and leaves the id in nimbrel.yaml. Plain POSIX, so that it behaves as
// a terminal program does (canonical input, signals from the terminal).

#include "fakes/runner/fake_cloud.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace fake {

namespace {

std::string environment(const char* name, const std::string& fallback = {})
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

void say(const std::string& text)
{
    const char* bytes = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(1, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            std::_Exit(74);
        bytes += written;
        left -= static_cast<size_t>(written);
    }
}

void pause(int milliseconds) { ::usleep(static_cast<useconds_t>(milliseconds) * 1000); }

// The id nimbrel.yaml already holds ("projectId: <id>" under "project:"), or empty.
std::string existingProjectId()
{
    std::ifstream file("nimbrel.yaml");
    std::string line;
    while (std::getline(file, line)) {
        const auto at = line.find("projectId:");
        if (at == std::string::npos)
            continue;
        std::string id = line.substr(at + std::strlen("projectId:"));
        id.erase(0, id.find_first_not_of(" \t\"'"));
        id.erase(id.find_last_not_of(" \t\"'\r") + 1);
        return id;
    }
    return {};
}

// One line typed at the prompt, without its line end; empty at the end of input.
std::string readAnswer()
{
    std::string answer;
    char byte;
    while (true) {
        const ssize_t got = ::read(0, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == '\n' || byte == '\r')
            return answer;
        answer += byte;
    }
}

// Asks the terminal where the cursor is, as full-screen tools do, and returns its answer
// ("<row>;<column>"), or "none" when no answer came within ten seconds.
std::string askCursorPosition()
{
    termios saved {};
    const bool terminal = ::tcgetattr(0, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        ::tcsetattr(0, TCSANOW, &raw);
    }
    say("\x1b[6n");
    std::string answer;
    pollfd input { 0, POLLIN, 0 };
    while (::poll(&input, 1, 10000) > 0) {
        char byte;
        if (::read(0, &byte, 1) != 1)
            break;
        answer += byte;
        if (byte == 'R')
            break;
    }
    if (terminal)
        ::tcsetattr(0, TCSANOW, &saved);
    const auto start = answer.find('[');
    if (start == std::string::npos || answer.empty() || answer.back() != 'R')
        return "none";
    return answer.substr(start + 1, answer.size() - start - 2);
}

void progress(const std::string& phase, int stepMs)
{
    static const char* const spinner[] = { "⠋", "⠙", "⠹", "⠸", "⠼", "⠴" };
    for (int percent = 0, frame = 0; percent <= 100; percent += 25, ++frame) {
        say("\r\x1b[2K\x1b[36m" + std::string(spinner[frame % 6]) + "\x1b[0m " + phase + "… \x1b[2m"
            + std::to_string(percent) + "%\x1b[0m");
        pause(stepMs);
    }
    say("\r\x1b[2K\x1b[32m✔\x1b[0m " + phase + "\n");
}

// Leaves a helper behind in a session of its own, as tools that start a background uploader
// do; its pid goes to `pidFile`. The helper lets go of the terminal and waits to be killed.
void startDetachedHelper(const std::string& pidFile)
{
    const pid_t child = ::fork();
    if (child != 0)
        return;
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        ::dup2(null, fd);
    {
        std::ofstream file(pidFile);
        file << ::getpid() << "\n";
    }
    while (true)
        ::pause();
}

} // namespace

int runCloudLaunch()
{
    if (environment("FAKE_CLOUD_IGNORE_INT") == "1")
        std::signal(SIGINT, SIG_IGN);
    const std::string domain = environment("FAKE_CLOUD_DOMAIN", "vellmarch.cloud");
    const int stepMs = std::atoi(environment("FAKE_CLOUD_STEP_MS", "10").c_str());

    say("\x1b]2;vellmarch cloud launch\x07");
    say("\x1b[1mVellmarch Cloud\x1b[0m \x1b[2m· launch\x1b[0m\n");
    if (environment("FAKE_CLOUD_ASK_CURSOR") == "1")
        say("Terminal answered " + askCursorPosition() + "\n");

    std::string projectId = existingProjectId();
    if (projectId.empty()) {
        say("\x1b[33m?\x1b[0m Project id for this server \x1b[2m(demo)\x1b[0m: ");
        projectId = readAnswer();
        if (projectId.empty())
            projectId = "demo";
        if (environment("FAKE_CLOUD_WRITE_ID", "1") == "1") {
            std::ofstream file("nimbrel.yaml");
            file << "project:\n  projectId: " << projectId << "\n";
        }
        say("Created project \x1b[1m" + projectId + "\x1b[0m\n");
    } else {
        say("Using project \x1b[1m" + projectId + "\x1b[0m from nimbrel.yaml\n");
    }

    if (const std::string helperPidFile = environment("FAKE_CLOUD_DETACHED_HELPER"); !helperPidFile.empty())
        startDetachedHelper(helperPidFile);
    if (environment("FAKE_CLOUD_HOLD") == "1") {
        say("Waiting for the build slot…\n");
        while (true)
            ::pause();
    }

    progress("Uploading", stepMs);
    progress("Building", stepMs);
    const int exitCode = std::atoi(environment("FAKE_CLOUD_EXIT", "0").c_str());
    if (exitCode != 0) {
        say("\x1b[31m✘ Deploying failed:\x1b[0m the build slot is gone.\n");
        return exitCode;
    }
    progress("Deploying", stepMs);
    say("\n\x1b[1mYour project is live\x1b[0m\n");
    say("  Web   https://" + projectId + "." + domain + "\n");
    say("  API   https://" + projectId + ".api." + domain + "\n");
    say("  Perspexa  https://" + projectId + ".perspexa." + domain + "\n");
    if (environment("FAKE_CLOUD_TRAILING_BYTES") == "1")
        say("Done \xe2\x82"); // the first two bytes of a three-byte character, never finished
    return 0;
}

} // namespace fake
