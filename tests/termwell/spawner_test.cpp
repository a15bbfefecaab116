// Starting programs: how the program is found, what the child gets, and how each way of
// failing to start is reported (spawn failed, output closed, session closed; nothing left).
#include "support/session_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace termwell::test {
namespace {

namespace fs = std::filesystem;

// Checks which path a program name resolves to, what a started child finds around it, and how
// failed starts are reported. resolve() calls the resolver directly and needs no session, while
// the other tests go through SessionRun or pty_session_start(). TempFolder supplies files with
// chosen permissions and removes them when it goes out of scope. Bad options are refused by the
// start call itself; failures found later arrive as a spawn-failed event on a session that then
// closes by itself and only has to be released.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/termwell-test-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        // The overload with an error code does not throw, which matters in a destructor that may
        // run while a test is already failing.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    [[nodiscard]] std::string path() const { return m_path; }
    // Creates the folders in a name such as "first/tool" as needed and returns the full path of
    // the file.
    std::string write(const std::string& name, const std::string& content, fs::perms permissions) const
    {
        std::string file = m_path + "/" + name;
        fs::create_directories(fs::path(file).parent_path());
        // The temporary stream closes at the end of this statement. A program file still open for
        // writing could not be executed on Linux (ETXTBSY).
        std::ofstream(file) << content;
        // Replaces the mode that the umask left, so the result does not depend on the user's
        // settings.
        fs::permissions(file, permissions);
        return file;
    }

private:
    std::string m_path;
};

// Mode 0750.
constexpr fs::perms executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
// Mode 0600. What counts is the absence of any execute bit: without one, even root may not execute
// the file.
constexpr fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_write;

// Holds a copy of the resolved path, so nothing here has to be freed. The path stays empty when
// the resolver returned none.
struct Resolution {
    std::string path;
    PtyError error {};
    bool ok = false;
};

// Calls the resolver with only the program, environment and working directory filled in; the other
// options stay zero.
Resolution resolve(
    const std::string& program, const std::vector<std::string>& environment, const std::string& cwd)
{
    // The entries point into the caller's strings and are needed only during the call. The list
    // has no terminating null; its length is passed in environmentCount.
    std::vector<const char*> entries;
    for (const std::string& entry : environment)
        entries.push_back(entry.c_str());
    PtySpawnOptions options {};
    options.program = program.c_str();
    options.environment = entries.data();
    options.environmentCount = static_cast<int32_t>(entries.size());
    options.workingDirectory = cwd.c_str();
    Resolution result;
    char* path = nullptr;
    result.ok = pty_unix_resolve_program(&options, &path, &result.error) == 1;
    if (path)
        result.path = path;
    // The resolver hands over an allocated string, which is copied above before it is freed.
    // Freeing null after a failure does nothing.
    std::free(path);
    return result;
}

TEST(termwell_spawner, programIsSearchedInThePathOfTheGivenEnvironment)
{
    TempFolder folder;
    folder.write("first/tool", "#!/bin/sh\n", readOnly);
    std::string second = folder.write("second/tool", "#!/bin/sh\n", executable);
    folder.write("cwd/local", "#!/bin/sh\n", executable);
    folder.write("only-plain/plain", "", readOnly);
    std::string base = folder.path();

    // first/tool comes earlier in the list but has no execute bit, so the search must go on and
    // take second/tool.
    Resolution found = resolve("tool", { "A=1", "PATH=" + base + "/first:" + base + "/second" }, "");
    ASSERT_TRUE(found.ok) << found.error.message;
    EXPECT_EQ(found.path, second);

    // No PATH entry: the fixed default, never this process's own PATH.
    Resolution standard = resolve("sh", { "HOME=/tmp" }, "");
    ASSERT_TRUE(standard.ok) << standard.error.message;
    EXPECT_TRUE(
        standard.path == "/usr/local/bin/sh" || standard.path == "/usr/bin/sh" || standard.path == "/bin/sh")
        << standard.path;

    // An empty element stands for the working directory, and only for it.
    Resolution local = resolve("local", { "PATH=/usr/bin::/bin" }, base + "/cwd");
    ASSERT_TRUE(local.ok) << local.error.message;
    // The result stays relative, so it is valid only for a process that has entered the working
    // directory.
    EXPECT_EQ(local.path, "local");
    // The same working directory without the empty element finds nothing, although the file is
    // there.
    Resolution notLocal = resolve("local", { "PATH=/usr/bin:/bin" }, base + "/cwd");
    EXPECT_FALSE(notLocal.ok);

    // The only match cannot be executed and the search goes on without finding another. The
    // permission error must survive to the end instead of being replaced by "not found".
    Resolution denied = resolve("plain", { "PATH=" + base + "/only-plain:/usr/bin" }, "");
    EXPECT_FALSE(denied.ok);
    EXPECT_EQ(denied.error.kind, PTY_ERROR_PERMISSION_DENIED);
    EXPECT_EQ(denied.error.code, EACCES);
    EXPECT_STREQ(denied.error.message, "resolving executable failed: Permission denied");

    Resolution missing = resolve("no-such-program-here", { "PATH=/usr/bin:/bin" }, "");
    EXPECT_EQ(missing.error.domain, PTY_DOMAIN_POSIX);
    EXPECT_EQ(missing.error.kind, PTY_ERROR_NOT_FOUND);
    EXPECT_EQ(missing.error.code, ENOENT);
    EXPECT_STREQ(missing.error.message, "resolving executable failed: No such file or directory");
}

// The child prints a report about itself, and the test looks for each expected line in it.
TEST(termwell_spawner, childGetsTheTerminalArgumentsAndExactlyTheGivenEnvironment)
{
    Resources before = currentResources();
    TempFolder folder;
    // Opened without close-on-exec, as another thread of the application might: the child
    // must still see only its three standard streams.
    int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    {
        SessionRun run;
        SpawnSpec spec;
        spec.program = testChild();
        // With the program name this makes argc 3. "two words" must arrive as one argument, since
        // nothing may split it at the space.
        spec.arguments = { "info", "two words" };
        spec.environment = std::vector<std::string> { "ONLY=this", "PATH=/nowhere" };
        spec.workingDirectory = folder.path();
        // Rows, columns, then width and height in pixels; four different values reveal any swap.
        spec.size = { 33, 101, 640, 480 };
        ASSERT_TRUE(run.start(spec)) << run.startError.message;
        // "end" is the last line of the report, so once it has arrived the whole text can be
        // checked.
        ASSERT_TRUE(run.waitForOutput("end\r\n")) << run.output();
        std::string out = run.output();
        // The environment lines are searched as one piece up to "end", so no further variable can
        // stand between or after them. The list fds=0,1,2 shows that the stray descriptor did not
        // get through.
        for (const std::string& line :
            { "argv0=" + testChild() + "\r\n", std::string("argc=3\r\n"), std::string("arg=two words\r\n"),
                "cwd=" + folder.path() + "\r\n", std::string("size=33 101 640 480\r\n"),
                std::string("session-leader=1\r\n"), std::string("foreground=1\r\n"),
                std::string("iutf8=1\r\n"), std::string("fds=0,1,2\r\n"), std::string("blocked-usr1=0\r\n"),
                std::string("env:ONLY=this\r\nenv:PATH=/nowhere\r\nend\r\n") })
            EXPECT_NE(out.find(line), std::string::npos) << line << " not in:\n" << out;
        // The terminal's number differs from run to run, so only the prefix is compared.
        EXPECT_NE(out.find("tty=/dev/pts/"), std::string::npos) << out;
        ASSERT_TRUE(run.waitForCode(PTY_EVENT_PROCESS_EXIT));
        EXPECT_TRUE(run.closeAndRelease());
    }
    // The descriptor was opened after the first resource snapshot, so it is closed before the
    // second.
    close(stray);
    EXPECT_EQ(leftOverSince(before), "");
}

// One way to fail: prepare spoils a fresh spec, creating files in the folder if needed. The last
// four fields are compared with values 1 to 4 of the spawn-failed event.
struct FailureRow {
    const char* name;
    std::function<void(SpawnSpec&, const TempFolder&)> prepare;
    int32_t domain;
    int32_t kind;
    int64_t code;
    std::string message;
};

TEST(termwell_spawner, eachWayOfFailingToStartEndsTheSessionCleanly)
{
    // Linux limits a single environment string to 128 KiB, so 3 MiB is refused with E2BIG whatever
    // the total limit is. The lambda below captures this by reference, so it must outlive the
    // table.
    const std::string bigValue(3 << 20, 'v');
    // The messages tell where a start stopped. "resolving" and "checking" come from tests made
    // beforehand, "Unix child setup failed" from the child itself. The script without an
    // interpreter line fails with ENOEXEC, as there is no fallback to a shell.
    const FailureRow rows[] = {
        { "missing program on PATH",
            [](SpawnSpec& s, const TempFolder&) { s.program = "no-such-program-here"; }, PTY_DOMAIN_POSIX,
            PTY_ERROR_NOT_FOUND, ENOENT, "resolving executable failed: No such file or directory" },
        { "missing program path", [](SpawnSpec& s, const TempFolder& f) { s.program = f.path() + "/absent"; },
            PTY_DOMAIN_POSIX, PTY_ERROR_NOT_FOUND, ENOENT,
            "checking executable failed: No such file or directory" },
        { "program without execute permission",
            [](SpawnSpec& s, const TempFolder& f) { s.program = f.write("plain", "#!/bin/sh\n", readOnly); },
            PTY_DOMAIN_POSIX, PTY_ERROR_PERMISSION_DENIED, EACCES,
            "checking executable failed: Permission denied" },
        { "missing working directory",
            [](SpawnSpec& s, const TempFolder& f) {
                // A program that exists leaves the working directory as the only possible cause.
                s.program = "/bin/true";
                s.workingDirectory = f.path() + "/gone";
            },
            PTY_DOMAIN_POSIX, PTY_ERROR_WORKING_DIRECTORY_FAILED, ENOENT,
            "checking working directory failed: No such file or directory" },
        { "working directory is a file",
            [](SpawnSpec& s, const TempFolder& f) {
                // Here the path exists but is a regular file, which must give ENOTDIR and not
                // ENOENT.
                s.program = "/bin/true";
                s.workingDirectory = f.write("file", "", readOnly);
            },
            PTY_DOMAIN_POSIX, PTY_ERROR_WORKING_DIRECTORY_FAILED, ENOTDIR,
            "working directory is not a directory: Not a directory" },
        { "text file without an interpreter line",
            [](SpawnSpec& s, const TempFolder& f) { s.program = f.write("script", "echo hi\n", executable); },
            PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, ENOEXEC, "Unix child setup failed: Exec format error" },
        { "oversized environment",
            [&bigValue](SpawnSpec& s, const TempFolder&) {
                s.program = "/bin/true";
                s.environment = std::vector<std::string> { "BIG=" + bigValue };
            },
            PTY_DOMAIN_POSIX, PTY_ERROR_SPAWN_FAILED, E2BIG,
            "Unix child setup failed: Argument list too long" },
    };
    Resources before = currentResources();
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        SessionRun run;
        SpawnSpec spec;
        row.prepare(spec, folder);
        // The start call still succeeds: these failures are found afterwards and reported as
        // events.
        ASSERT_TRUE(run.start(spec)) << run.startError.message;
        ASSERT_TRUE(run.waitForCode(PTY_EVENT_SESSION_CLOSED));
        // The whole list is compared, so it also shows what is missing: without a running child
        // there is no process exit and no input-closed event.
        EXPECT_EQ(run.codes(),
            (std::vector<int32_t> {
                PTY_EVENT_SPAWN_FAILED, PTY_EVENT_OUTPUT_CLOSED, PTY_EVENT_SESSION_CLOSED }));
        Event failed = *run.first(PTY_EVENT_SPAWN_FAILED);
        // Index 0 is the event code, followed by domain, kind, code and message.
        EXPECT_EQ(failed.values.size(), 5u);
        EXPECT_EQ(failed.int32At(1), row.domain);
        EXPECT_EQ(failed.int32At(2), row.kind);
        EXPECT_EQ(failed.int64At(3), row.code);
        EXPECT_EQ(failed.textAt(4), row.message);
        // A session that never got a child answers with -1 for the pid.
        EXPECT_EQ(pty_session_pid(run.session), -1);
        // The session has already closed by itself, so dropping the reference is enough.
        // forgetSession() then keeps the run from using the handle again.
        pty_session_release(run.session);
        run.forgetSession();
    }
    EXPECT_EQ(leftOverSince(before), "");
}

// Shared with the beforeFork hook below, whose lambda captures nothing and so cannot carry the
// path itself.
std::string removedFolder;

// Covers the gap between checking the working directory and entering it: the folder passes the
// check and is gone when the child needs it.
TEST(termwell_spawner, workingDirectoryRemovedBeforeTheChildEntersIt)
{
    Resources before = currentResources();
    {
        TempFolder folder;
        removedFolder = folder.path() + "/doomed";
        fs::create_directory(removedFolder);
        // Must be set before the start. The folder is empty, so a plain remove is enough.
        pty_test_hooks.beforeFork = [] { fs::remove(removedFolder); };
        SessionRun run;
        SpawnSpec spec;
        spec.program = "/bin/true";
        spec.workingDirectory = removedFolder;
        ASSERT_TRUE(run.start(spec));
        ASSERT_TRUE(run.waitForCode(PTY_EVENT_SESSION_CLOSED));
        // The hook is global and would otherwise run for later sessions too.
        pty_test_hooks.beforeFork = nullptr;
        Event failed = *run.first(PTY_EVENT_SPAWN_FAILED);
        EXPECT_EQ(failed.int32At(2), PTY_ERROR_WORKING_DIRECTORY_FAILED);
        EXPECT_EQ(failed.int64At(3), ENOENT);
        // This wording, unlike "checking working directory failed", proves that the earlier check
        // had passed. The kind is the same in both cases, so callers can rely on it.
        EXPECT_EQ(failed.textAt(4), "Unix child setup failed: No such file or directory");
        pty_session_release(run.session);
        run.forgetSession();
    }
    EXPECT_EQ(leftOverSince(before), "");
}

// Each row spoils one field of otherwise valid options. The start must return 0 and leave the
// session pointer null, so there is nothing to release.
TEST(termwell_spawner, invalidOptionsFailAtOnceAndPostNothing)
{
    struct Row {
        const char* name;
        std::function<void(PtySpawnOptions&)> spoil;
    };
    const Row rows[] = {
        { "empty program", [](PtySpawnOptions& o) { o.program = ""; } },
        { "no program", [](PtySpawnOptions& o) { o.program = nullptr; } },
        { "negative argument count", [](PtySpawnOptions& o) { o.argumentCount = -1; } },
        { "negative environment count", [](PtySpawnOptions& o) { o.environmentCount = -1; } },
        { "zero input window", [](PtySpawnOptions& o) { o.inputWindow = 0; } },
        { "zero output window", [](PtySpawnOptions& o) { o.outputWindow = 0; } },
        { "zero rows", [](PtySpawnOptions& o) { o.size.rows = 0; } },
    };
    // Never started; it only supplies a port on which an unwanted event would be seen.
    SessionRun run;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built afresh for each row so that one spoiled field cannot hide the effect of the next.
        PtySpawnOptions options {};
        options.program = "/bin/true";
        options.size = { 24, 80, 0, 0 };
        options.inputWindow = 1;
        options.outputWindow = 1;
        options.replyPort = run.port;
        row.spoil(options);
        PtySession* session = nullptr;
        PtyError error;
        EXPECT_EQ(pty_session_start(&options, &session, &error), 0);
        EXPECT_EQ(session, nullptr);
        EXPECT_EQ(error.domain, PTY_DOMAIN_INTERNAL);
        EXPECT_EQ(error.kind, PTY_ERROR_INVALID_ARGUMENT);
        // 22 is EINVAL.
        EXPECT_EQ(error.code, 22);
        EXPECT_STREQ(error.message, "invalid PTY session options");
    }
    PtySpawnOptions options {};
    options.program = "/bin/true";
    options.size = { 24, 80, 0, 0 };
    options.inputWindow = options.outputWindow = 1;
    // The null sits in the middle while the count says 3, so it must be reported and not taken for
    // the end of the list. The different message shows that the basic checks had passed.
    const char* withNull[] = { "a", nullptr, "c" };
    options.arguments = withNull;
    options.argumentCount = 3;
    PtySession* session = nullptr;
    PtyError error;
    EXPECT_EQ(pty_session_start(&options, &session, &error), 0);
    EXPECT_STREQ(error.message, "spawn string vector contains a null entry");
    EXPECT_TRUE(run.codes().empty());
    PtyDebugStats stats {};
    pty_debug_get_stats(&stats);
    // An absolute count for the whole process, so sessions of earlier tests must be gone as well.
    EXPECT_EQ(stats.counters[PTY_STAT_LIVE_SESSIONS], 0);
}

} // namespace
} // namespace termwell::test
