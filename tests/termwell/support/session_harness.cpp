/*
 * Runs one terminal session per SessionRun and then checks what it left behind. start() turns a
 * SpawnSpec into the C option structure; from then on the session's events gather under the run's
 * port in TestRuntime, and the queries and waits here read them from there. Cleanup goes through
 * closeAndRelease(), which waits for the closing event before it gives up the handle. For leak
 * checks, take currentResources() before the first session and pass it to leftOverSince() after
 * the last one is closed.
 */
#include "support/session_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>

namespace termwell::test {
namespace {

// Every descendant that loses its parent (the supervisors) comes to the test process, so the
// tests can see that each one ended and reaped its child.
class LibraryEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // Without this, orphans would be adopted by init or another subreaper, and waitpid(-1) in
        // leftOverSince() could report no children while they still run.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        // ThreadSanitizer starts a helper thread with the first thread of the process; have it
        // running before any test counts threads.
        std::thread([] {}).join();
        TestRuntime::install();
    }
};
// Registered from a static initializer, so no main() has to name it. GoogleTest owns the object
// and deletes it.
[[maybe_unused]] testing::Environment* const environment
    = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// An unreadable directory counts as 0. For /proc/self/fd the result includes the descriptor that
// opendir() holds: with 0, 1 and 2 open it returns 4. Both sides of a comparison carry that extra
// one, so it cancels out.
int countEntries(const char* path)
{
    int count = 0;
    if (DIR* dir = opendir(path)) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(dir);
    }
    return count;
}

// The condition is tested before the clock, so one that already holds returns at once, even with a
// limit of zero. A condition that blocks is not interrupted by the limit.
template <typename Condition>
bool pollUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

std::string testChild() { return TERMWELL_TEST_CHILD; }

std::vector<std::string> defaultEnvironment()
{
    return { "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/tmp", "TERM=xterm-256color", "LANG=C.UTF-8" };
}

SessionRun::SessionRun()
    : port(TestRuntime::instance().openPort())
{
}

SessionRun::~SessionRun()
{
    if (session)
        closeAndRelease();
}

bool SessionRun::start(const SpawnSpec& spec)
{
    // A local copy that must outlive the call below, because entries points into its strings. Only
    // nullopt selects the default; a list that is present but empty starts the child with no
    // variables.
    std::vector<std::string> environment = spec.environment.value_or(defaultEnvironment());
    std::vector<const char*> arguments;
    for (const std::string& argument : spec.arguments)
        arguments.push_back(argument.c_str());
    // The closing null is not counted: one argument gives two pointers and an argumentCount of 1.
    // The environment below follows the same rule.
    arguments.push_back(nullptr);
    std::vector<const char*> entries;
    for (const std::string& entry : environment)
        entries.push_back(entry.c_str());
    entries.push_back(nullptr);
    PtySpawnOptions options {};
    options.program = spec.program.c_str();
    options.arguments = arguments.data();
    options.argumentCount = static_cast<int32_t>(spec.arguments.size());
    options.environment = entries.data();
    options.environmentCount = static_cast<int32_t>(environment.size());
    options.workingDirectory = spec.workingDirectory.c_str();
    options.size = spec.size;
    options.inputWindow = spec.inputWindow;
    options.outputWindow = spec.outputWindow;
    options.replyPort = port;
    return pty_session_start(&options, &session, &startError) == 1;
}

std::vector<Event> SessionRun::events() const { return TestRuntime::instance().events(port); }

std::vector<int32_t> SessionRun::codes() const { return TestRuntime::instance().codes(port); }

// The other codes keep their order, so a test can compare the sequence without knowing into how
// many chunks the output was split.
std::vector<int32_t> SessionRun::codesWithoutOutput() const
{
    std::vector<int32_t> result = codes();
    result.erase(std::remove(result.begin(), result.end(), PTY_EVENT_OUTPUT), result.end());
    return result;
}

std::optional<Event> SessionRun::first(int32_t code) const
{
    for (const Event& event : events()) {
        if (event.code() == code)
            return event;
    }
    return std::nullopt;
}

// Joins the payloads in posting order, so "rea" and "dy" from two events read as "ready". Each
// call copies the port's whole event list.
std::string SessionRun::output() const
{
    std::string text;
    for (const Event& event : events()) {
        if (event.code() == PTY_EVENT_OUTPUT)
            text.append(event.bytesAt(1).begin(), event.bytesAt(1).end());
    }
    return text;
}

uint64_t SessionRun::outputBytes() const { return output().size(); }

bool SessionRun::waitForCode(int32_t code) const { return TestRuntime::instance().waitForCode(port, code); }

bool SessionRun::waitForOutput(const std::string& text) const
{
    return pollUntil([&] { return output().find(text) != std::string::npos; });
}

bool SessionRun::waitForOutputBytes(uint64_t bytes) const
{
    return pollUntil([&] { return outputBytes() >= bytes; });
}

// The event carries the token as int64_t, so it is cast to the same type before comparing; a token
// above INT64_MAX turns negative on both sides and still matches.
bool SessionRun::waitForWriteComplete(uint64_t token) const
{
    return TestRuntime::instance().waitFor(port, [token](const std::vector<Event>& events) {
        return std::any_of(events.begin(), events.end(), [token](const Event& e) {
            return e.code() == PTY_EVENT_WRITE_COMPLETE && e.int64At(1) == static_cast<int64_t>(token);
        });
    });
}

// Releases the session even when the wait times out, and reports that as false. Clearing the
// pointer makes a second call, such as the destructor's, do nothing.
bool SessionRun::closeAndRelease()
{
    if (!session)
        return false;
    pty_session_begin_close(session);
    bool closed = waitForCode(PTY_EVENT_SESSION_CLOSED);
    pty_session_release(session);
    session = nullptr;
    return closed;
}

Resources currentResources()
{
    return Resources { countEntries("/proc/self/fd"), countEntries("/proc/self/task") };
}

// Signal 0 delivers nothing and only looks the process up. Zero and negative values would address
// process groups, so they are ruled out first. A zombie still counts as existing, which is why
// waitUntilGone() also waits for the reaping.
bool processExists(int64_t pid) { return pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0; }

bool waitUntilGone(int64_t pid)
{
    return pollUntil([pid] { return !processExists(pid); });
}

// Each of the four checks polls with its own 30 second limit, so a run that fails them all takes
// about two minutes. Ending with fewer threads or descriptors than before also passes.
std::string leftOverSince(const Resources& before)
{
    auto statsClear = [] {
        PtyDebugStats stats {};
        pty_debug_get_stats(&stats);
        return std::all_of(
            std::begin(stats.counters), std::end(stats.counters), [](int64_t v) { return v == 0; });
    };
    // Reaps every ended child without blocking, then tells two results apart: 0 means a child
    // still runs, -1 with ECHILD means none is left. It takes the exit status of any child, so a
    // test must collect its own first.
    auto noDescendants = [&] {
        for (;;) {
            int status = 0;
            pid_t reaped = waitpid(-1, &status, WNOHANG);
            if (reaped > 0)
                continue;
            return reaped < 0 && errno == ECHILD;
        }
    };
    std::ostringstream left;
    if (!pollUntil(statsClear)) {
        PtyDebugStats stats {};
        pty_debug_get_stats(&stats);
        left << "debug counters not zero:";
        for (int64_t value : stats.counters)
            left << " " << value;
        left << "\n";
    }
    if (!pollUntil([&] { return currentResources().threads <= before.threads; }))
        left << "threads " << currentResources().threads << " > " << before.threads << "\n";
    if (!pollUntil([&] { return currentResources().descriptors <= before.descriptors; }))
        left << "descriptors " << currentResources().descriptors << " > " << before.descriptors << "\n";
    if (!pollUntil(noDescendants))
        left << "child processes still running\n";
    return left.str();
}

} // namespace termwell::test
