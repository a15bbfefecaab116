/*
 * Checks how the stopper ends a PostgreSQL server that was left running under a server folder. The
 * fixture writes the two files a postmaster leaves in its data folder, and the stopper reads the
 * pid and the program path back from them. A pg_ctl beside that program is the tool a stop would
 * use. runStop replaces the launcher, so commands are recorded instead of run, and it moves a test
 * clock, so the wait takes no real time. What each test compares is the recorded command list, or
 * the result of the static lookups.
 */
#include "app/process/runner_postgres.h"

#include "app/util/clock.h"
#include "tests/runtime/process_tree_support.h"
#include "tests/support/tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// A project with one development database whose postmaster is `pid` and whose server program is
// `program`; a fake pg_ctl beside the program.
class PostgresTest : public ProcessTreeTest {
protected:
    QString server() const { return project.file("shop_server"); }

    // The default name matches the one in addDatabase, so a test that names no database gets the
    // folder its files were written to.
    QString dataFolder(const QString& name = "db") const
    {
        return project.file("shop_server/.vellmarch/" + name + "/pgdata");
    }

    void addDatabase(qint64 pid, const QString& program, const QString& name = "db")
    {
        project.write("shop_server/.vellmarch/" + name + "/pgdata/postmaster.pid",
            QByteArray::number(pid) + "\n/data\n1700000000\n");
        // The path is written in quotes, so a temporary folder with a space in its name still
        // reads back as one program path.
        project.write("shop_server/.vellmarch/" + name + "/pgdata/postmaster.opts",
            "\"" + program.toUtf8() + "\" \"-D\" \"/data\" \"-p\" \"5433\"\n");
    }

    // The script body is not executed in these tests, because runStop's launcher only records. The
    // file has to exist with its execute bit so that a missing tool cannot be the reason for an
    // empty command list.
    QString installTool(const TempDir& where, const QString& folder)
    {
        const QString tool = where.write(folder + "/pg_ctl", "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return tool;
    }

    // Runs the stop on the test clock, with a postmaster that ends after `endsAfter` (none:
    // never), and returns the commands that were run.
    QStringList runStop(OrphanedPostgresStopper& stopper, std::optional<std::chrono::milliseconds> endsAfter)
    {
        QStringList commands;
        // Reports a started process with exit code 0, so the stopper sees a successful stop. The
        // text comes from describeCommand, which the tests also use for the expected value, so
        // both sides are quoted alike.
        stopper.launcher = [&commands](ProcessSpec spec) -> QCoro::Task<ProcessResult> {
            commands << describeCommand(spec.program, spec.arguments);
            ProcessResult result;
            result.started = true;
            result.exitCode = 0;
            co_return result;
        };
        const Clock::TimePoint start = clock.now();
        // Alive while the test time since `start` is below the limit. With 1000ms it is true at
        // 750ms and false at 1000ms; with 0ms it is already false at the first question. The pid
        // is ignored, so every database in a test shares this answer.
        LivenessCheck alive = [this, start, endsAfter](qint64) -> QCoro::Task<bool> {
            co_return !endsAfter || clock.now() - start < *endsAfter;
        };
        Running<void> stop(stopper.stop(server(), alive));
        // Steps of 250ms, at most 40 of them, give the stop up to 10 seconds of test time. The
        // bound keeps a stop that never finishes from looping here forever.
        for (int step = 0; step < 40 && !stop.finished(); ++step)
            clock.advance(250ms);
        stop.get();
        return commands;
    }

    // The clock is declared before the scope that refers to it, so it is built first and destroyed
    // last.
    TestClock clock;
    ScopedClock scopedClock { clock };
    TempDir project;
    TempDir system;
};

} // namespace

TEST_F(PostgresTest, ProgramPathFromTheOptionsFile)
{
    struct Case {
        const char* opts;
        std::optional<QString> program;
    };
    // A quoted path ends at its closing quote and keeps its spaces; an unquoted one ends at the
    // first blank or line break, after leading blanks are skipped. The file name must be postgres,
    // with or without .exe and in either case, so the pg_ctl line gives no value, and neither does
    // an empty text.
    const Case cases[] = {
        { "\"C:\\Program Files\\PostgreSQL\\bin\\postgres.exe\" \"-D\" \"x\"",
            "C:\\Program Files\\PostgreSQL\\bin\\postgres.exe" },
        { "/usr/lib/postgresql/15/bin/postgres -D /data", "/usr/lib/postgresql/15/bin/postgres" },
        { "  /opt/pg/bin/POSTGRES.EXE\n", "/opt/pg/bin/POSTGRES.EXE" },
        { "/opt/pg/bin/postgres", "/opt/pg/bin/postgres" },
        { "/opt/pg/bin/pg_ctl -D x", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrphanedPostgresStopper::programFromOpts(c.opts), c.program) << c.opts;
}

TEST_F(PostgresTest, DataFoldersAreRealSubfoldersWithAPidFile)
{
    addDatabase(10, "/x/postgres", "a");
    addDatabase(11, "/x/postgres", "b");
    // Has a pgdata folder but no postmaster.pid, so it must not be listed.
    project.write("shop_server/.vellmarch/nopid/pgdata/postmaster.opts", "x");
    TempDir elsewhere;
    elsewhere.write("pgdata/postmaster.pid", "12\n");
    // The link's target holds a complete pgdata/postmaster.pid, so being a link is the one thing
    // that can exclude it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), project.file("shop_server/.vellmarch/linked")));
    QStringList found = OrphanedPostgresStopper::dataFolders(server());
    // Sorted because the order of the result is not part of what is checked.
    found.sort();
    EXPECT_EQ(found, (QStringList { dataFolder("a"), dataFolder("b") }));
    EXPECT_TRUE(OrphanedPostgresStopper::dataFolders(project.file("missing")).isEmpty());
}

TEST_F(PostgresTest, WaitsForThePostmasterAndStopsItOnlyWhenItOutlivesTheWait)
{
    const QString tool = installTool(system, "pg/bin");
    addDatabase(4242, system.file("pg/bin/postgres"));
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> endsAfter;
        bool stopped;
    };
    // The last case never ends, so the stop command is expected there and in no other case.
    const Case cases[] = {
        { "ends at once", 0ms, false },
        { "ends after one second", 1000ms, false },
        { "still alive after three seconds", std::nullopt, true },
    };
    for (const Case& c : cases) {
        OrphanedPostgresStopper stopper(HostPlatform(HostOs::windows));
        // Answers yes for the made-up pid 4242, which leaves the length of the wait as the only
        // thing that differs between the cases.
        stopper.isProcessOfProgram = [](qint64, QString) -> QCoro::Task<bool> { co_return true; };
        const QStringList commands = runStop(stopper, c.endsAfter);
        // The folder after -D is the one found under the server folder, not the "/data" that
        // addDatabase writes into the files.
        const QStringList expected { describeCommand(
            tool, { "stop", "-D", dataFolder(), "-m", "fast", "-w", "-t", "10" }) };
        EXPECT_EQ(commands, c.stopped ? expected : QStringList()) << c.name;
    }
}

TEST_F(PostgresTest, NeverRunsAToolFromInsideTheProjectOrForAnotherProcess)
{
    struct Case {
        const char* name;
        QString toolFolder; // relative to the project (in:) or the system folder
        bool inProject;
        bool linkFromOutside;
        bool processIsProgram;
    };
    // The first three cases say the process matches, so the refusal has to come from where the
    // tool lies. The fourth uses a folder outside the project, as the previous test does with
    // success, so there the refusal has to come from the process check.
    const Case cases[] = {
        { "tool shipped in the server folder", "shop_server/bin", true, false, true },
        { "tool shipped beside the server folder", "tools/bin", true, false, true },
        { "outside link into the project", "tools/bin", true, true, true },
        { "postmaster is another program", "pg/bin", false, false, false },
    };
    for (const Case& c : cases) {
        TempDir fresh;
        const QString base = c.inProject ? project.path() : system.path();
        const QString tool
            = (c.inProject ? project : system).write(c.toolFolder + "/pg_ctl", "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::ExeOwner);
        QString program = base + "/" + c.toolFolder + "/postgres";
        if (c.linkFromOutside) {
            // The program path now starts in `fresh`, outside the project, while the file it leads
            // to lies in the project's tools/bin. Comparing the path text alone would accept it.
            ASSERT_TRUE(QFile::link(base + "/" + c.toolFolder, fresh.file("bin")));
            program = fresh.file("bin/postgres");
        }
        addDatabase(4242, program);
        OrphanedPostgresStopper stopper(HostPlatform(HostOs::windows));
        stopper.isProcessOfProgram
            = [&](qint64, QString) -> QCoro::Task<bool> { co_return c.processIsProgram; };
        // Creates an empty program file, through the link in the third case, so the path in
        // postmaster.opts leads to something that exists.
        QFile(program).open(QIODevice::WriteOnly);
        // The postmaster never ends here, so an empty list cannot be explained by a server that
        // stopped during the wait.
        EXPECT_TRUE(runStop(stopper, std::nullopt).isEmpty()) << c.name;
    }
}

TEST_F(PostgresTest, OnLinuxThePostmasterMustRunTheNamedProgram)
{
    // A copy of sleep stands for the database server, outside the project.
    QDir().mkpath(system.file("pg/bin"));
    ASSERT_TRUE(QFile::copy("/bin/sleep", system.file("pg/bin/postgres")));
    QFile::setPermissions(system.file("pg/bin/postgres"), QFile::ReadOwner | QFile::ExeOwner);
    const QString tool = installTool(system, "pg/bin");
    // exec replaces the shell and keeps its pid, so the pid returned by spawn becomes that of the
    // copied program.
    const qint64 postmaster = spawn("exec '" + system.file("pg/bin/postgres") + "' 1000");
    const qint64 impostor = spawnSleeper();
    // Until the exec has happened, /proc/<pid>/exe still names the shell and the stopper would
    // rightly take the process for another program.
    ASSERT_TRUE(waitUntil([&] {
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(postmaster)).canonicalFilePath()
            == QFileInfo(system.file("pg/bin/postgres")).canonicalFilePath();
    }));

    addDatabase(impostor, system.file("pg/bin/postgres"), "a");
    addDatabase(postmaster, system.file("pg/bin/postgres"), "b");
    // isProcessOfProgram is left as it is here, so the stopper's own check runs against the two
    // real processes. Both databases name the same program and count as alive; only "b" has a pid
    // that runs it, so only its folder may appear in a command.
    OrphanedPostgresStopper stopper(HostPlatform(HostOs::linux));
    QStringList commands = runStop(stopper, std::nullopt);
    EXPECT_EQ(commands,
        QStringList {
            describeCommand(tool, { "stop", "-D", dataFolder("b"), "-m", "fast", "-w", "-t", "10" }) });
}
