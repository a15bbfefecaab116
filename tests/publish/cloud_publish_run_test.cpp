/*
 * Drives CloudPublishRun without a real tool or terminal program, so that each step can be held,
 * failed or ended at an exact moment. Script supplies the two functions that a run is built from:
 * one resolves the command, the other spawns a ScriptedProcess, whose output and exit the test
 * controls. What the run does to the process is kept in a ProcessRecord, which can still be read
 * after the process has been deleted. The fixture adds a test clock, so the grace after an
 * interrupt passes only when a test advances it, and a temporary folder for the pid markers.
 */
#include "app/cloud/cloud_publish_run.h"
#include "app/process/dev_session_cleanup.h"
#include "app/process/runtime_markers.h"
#include "packages/termwell/lib/pty_exception.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace corvane {

using namespace corvane::test;

namespace {

// What happened to a scripted process; it outlives the process, which the run deletes once
// it has released it.
struct ProcessRecord {
    QByteArray written;
    std::vector<std::pair<int, int>> sizes;
    int kills = 0;
    int interrupts = 0;
    // When this is false the process only counts the interrupt and goes on, like a program that
    // ignores Ctrl+C.
    bool endsOnInterrupt = true;
    bool closed = false;
};

// A program under a terminal whose life the test decides.
class ScriptedProcess final : public PtyProcess {
public:
    // The flow control hooks do nothing, because no native reader stands behind this output that
    // would have to be paused or resumed.
    ScriptedProcess()
        : m_output(std::make_shared<termwell::OutputFlowController>(
            termwell::OutputFlowController::Hooks { [](std::uint64_t) {}, [] {}, [] {} }))
    {
    }

    // Shared with Script::records, which keeps it alive once the run has released the process.
    const std::shared_ptr<ProcessRecord> record = std::make_shared<ProcessRecord>();
    Completer<int> exit;

    void print(const QByteArray& bytes) { m_output->addNativeOutput(bytes); }
    void end(int code)
    {
        // The output is closed before the exit code is delivered, so code that waits for done()
        // finds that no more output can follow.
        m_output->handleNativeClosed();
        exit.complete(code);
    }

    // A live process (this test's own), so that the pid record is written.
    [[nodiscard]] std::int64_t pid() override { return QCoreApplication::applicationPid(); }
    [[nodiscard]] termwell::PtyOutput& output() override { return *m_output; }
    [[nodiscard]] QCoro::Task<int> done() override
    {
        // The copy shares its state with the member but lives in the coroutine's frame, so the
        // wait doesn't depend on the process object staying alive.
        const Completer<int> result = exit;
        co_return co_await result;
    }
    void write(QByteArrayView bytes) override { record->written += bytes.toByteArray(); }
    void resize(int columns, int rows) override { record->sizes.emplace_back(columns, rows); }
    void kill() override
    {
        // Ends the process in the same call with -9, the form in which a death by SIGKILL is
        // reported, so a test can check the count right after the kill.
        ++record->kills;
        end(-9);
    }
    void interrupt() override
    {
        ++record->interrupts;
        if (record->endsOnInterrupt)
            end(-2);
    }
    QCoro::Task<> close() override
    {
        record->closed = true;
        co_return;
    }

private:
    std::shared_ptr<termwell::OutputFlowController> m_output;
};

// Hands out scripted processes and lets a test hold the command or the spawn half-way.
class Script {
public:
    TempDir server;
    // An empty gate holds nothing. A test that wants to stop the run half-way must fill the gate
    // before the run gets there, then complete it to let the run go on.
    std::optional<Completer<>> commandGate;
    std::optional<Completer<>> spawnGate;
    std::exception_ptr commandFailure;
    std::exception_ptr spawnFailure;
    // What the program prints before the spawn has returned to the run.
    QByteArray earlyOutput;
    // Filled as soon as a spawn is asked for, even if it is then held or fails, so an empty list
    // proves that no spawn was attempted.
    std::vector<PtyStartRequest> requests;
    // Valid until the run releases the process; the records stay.
    std::vector<ScriptedProcess*> processes;
    std::vector<std::shared_ptr<ProcessRecord>> records;

    CloudCommandSource commandSource()
    {
        // The returned function keeps a pointer to this Script, so the Script has to outlive every
        // run that was made from it.
        return [this]() -> QCoro::Task<CloudPublishCommand> {
            if (commandGate) {
                const Completer<> gate = *commandGate;
                co_await gate;
            }
            if (commandFailure)
                std::rethrow_exception(commandFailure);
            co_return CloudPublishCommand { QStringLiteral("/opt/vellmarch"),
                { QStringLiteral("cloud"), QStringLiteral("launch") }, server.path(),
                EnvMap { { QStringLiteral("TERM"), QStringLiteral("xterm-256color") } } };
        };
    }

    PtyStarter starter()
    {
        return [this](PtyStartRequest request) -> QCoro::Task<std::unique_ptr<PtyProcess>> {
            // Recorded before the gate, which lets a test wait until the spawn is under way and
            // then act while it is held.
            requests.push_back(request);
            if (spawnGate) {
                const Completer<> gate = *spawnGate;
                co_await gate;
            }
            if (spawnFailure)
                std::rethrow_exception(spawnFailure);
            auto process = std::make_unique<ScriptedProcess>();
            // Printed before the process is handed over, when the run can't yet be listening to
            // its output.
            if (!earlyOutput.isEmpty())
                process->print(earlyOutput);
            // The plain pointer is taken before the return gives ownership to the run. It
            // therefore becomes invalid when the run deletes the process.
            processes.push_back(process.get());
            records.push_back(process->record);
            co_return process;
        };
    }
};

class cloud_publish_run : public ::testing::Test {
protected:
    std::shared_ptr<CloudPublishRun> makeRun()
    {
        auto run = std::make_shared<CloudPublishRun>(script.commandSource(), script.starter());
        // The phase is noted at each change notification, so the list can hold the same phase
        // twice. The lambda holds a plain pointer, since a shared one stored in the run's own
        // connection would keep the run alive for good.
        QObject::connect(
            run.get(), &ChangeNotifier::changed, [this, raw = run.get()] { phases.append(raw->phase()); });
        return run;
    }
    ScriptedProcess& started(std::size_t index = 0)
    {
        // Spawning is asynchronous, so the process may not exist right after start. If the wait
        // fails, the call to at() below throws instead of reading past the end of the list.
        EXPECT_TRUE(waitUntil([&] { return script.processes.size() > index; }));
        return *script.processes.at(index);
    }
    static void waitForEnd(CloudPublishRun& run) { finish(run.completion()); }

    // The folder is declared before the object that redirects the markers to it, and the clock
    // before the one that installs it. Destruction in reverse order ends each redirection while
    // its target still exists.
    TempDir markers;
    ScopedRuntimeMarkers scopedMarkers { markers.path() };
    TestClock clock;
    ScopedClock scopedClock { clock };
    Script script;
    QList<CloudPublishPhase> phases;
};

} // namespace

TEST_F(cloud_publish_run, a_successful_run_shows_the_output_records_the_pid_and_reads_the_links)
{
    auto run = makeRun();
    // Resized before the start, so the request must carry the terminal's current size and not a
    // default.
    run->terminal()->resize(100, 30);
    run->start();
    ScriptedProcess& process = started();
    // This reference stays valid after the process is deleted, because script.records owns the
    // record as well.
    ProcessRecord& record = *process.record;
    EXPECT_EQ(script.requests[0].columns, 100);
    EXPECT_EQ(script.requests[0].rows, 30);
    EXPECT_EQ(script.requests[0].workingDirectory, script.server.path());
    EXPECT_EQ(script.requests[0].arguments, (QStringList { "cloud", "launch" }));
    EXPECT_TRUE(RuntimeMarkers::exists(pidFileName(DevProcessKind::cloudPublish)))
        << "the pid is recorded while it runs";

    // The check mark takes three bytes in UTF-8. Two come at the end of the first chunk and the
    // third opens the next, so the decoder has to keep an unfinished character between chunks. The
    // single byte at the very end is never completed.
    const QByteArray check = QStringLiteral("✓").toUtf8();
    process.print("Deployed " + check.left(2));
    process.print(check.mid(2) + "\r\n\x1b[32mok\x1b[0m " + check.left(1));
    // The file appears only after the program has started, as it does when the tool creates it, so
    // the links must be read when the run ends.
    script.server.write(QStringLiteral("nimbrel.yaml"), "project:\n  projectId: demo\n");
    process.end(0);
    waitForEnd(*run);

    EXPECT_EQ(run->phase(), CloudPublishPhase::succeeded);
    EXPECT_EQ(run->exitCode(), 0);
    EXPECT_FALSE(run->errorMessage());
    ASSERT_TRUE(run->links());
    EXPECT_EQ(run->links()->web().toString(), QStringLiteral("https://demo.vellmarch.cloud"));
    const TerminalModel& terminal = *run->terminal();
    EXPECT_EQ(terminal.lineText(0), QStringLiteral("$ vellmarch cloud launch"));
    EXPECT_TRUE(terminal.cell(0, 0).style.dim) << "the command line is shown faint";
    EXPECT_EQ(terminal.lineText(1), QStringLiteral("Deployed ✓"));
    EXPECT_EQ(terminal.lineText(2), QStringLiteral("ok \uFFFD"))
        << "an unfinished character ends as a replacement";
    // Code 32 selects the third of the basic colours, which start at 30, hence index 2.
    EXPECT_EQ(terminal.cell(2, 0).style.foreground, TerminalColor::indexedColor(2));
    EXPECT_TRUE(record.closed);
    EXPECT_FALSE(RuntimeMarkers::exists(pidFileName(DevProcessKind::cloudPublish)))
        << "cleared when it ended";
    EXPECT_EQ(phases.back(), CloudPublishPhase::succeeded);
}

TEST_F(cloud_publish_run, typed_input_and_resizes_reach_the_program_only_while_it_runs)
{
    auto run = makeRun();
    run->start();
    ScriptedProcess& process = started();
    ProcessRecord& record = *process.record;
    const std::shared_ptr<TerminalModel> terminal = run->terminal();
    terminal->textInput(u"demo");
    terminal->keyInput(TerminalKey::enter);
    terminal->resize(120, 40);
    // Enter reaches the program as a carriage return, as from a real terminal, and not as a
    // newline.
    EXPECT_EQ(record.written, QByteArray("demo\r"));
    EXPECT_EQ(record.sizes, (std::vector<std::pair<int, int>> { { 120, 40 } }));

    process.end(0);
    waitForEnd(*run);
    // The terminal can still be used after the end, but its input and its size no longer have a
    // program to go to, so the record must stay as it was.
    terminal->textInput(u"late");
    terminal->resize(60, 20);
    EXPECT_EQ(record.written, QByteArray("demo\r"));
    EXPECT_EQ(record.sizes.size(), 1u);
}

TEST_F(cloud_publish_run, a_resize_while_the_program_starts_reaches_it_once_it_runs)
{
    // The dialog lays its terminal out right after the run starts, while the spawn is under way.
    script.spawnGate.emplace();
    auto run = makeRun();
    run->start();
    ASSERT_TRUE(waitUntil([&] { return !script.requests.empty(); }));
    // The request already carries the old size and there is no process yet to resize, so the run
    // has to pass the new size on once the spawn returns.
    run->terminal()->resize(132, 43);
    script.spawnGate->complete();
    const ProcessRecord& record = *started().record;
    EXPECT_EQ(record.sizes, (std::vector<std::pair<int, int>> { { 132, 43 } }))
        << "the program must not stay at the size it was started with";

    // Setting the same size again must not send the program a second resize.
    run->terminal()->resize(132, 43);
    EXPECT_EQ(record.sizes.size(), 1u);
}

TEST_F(cloud_publish_run, a_query_printed_before_the_run_follows_the_output_is_still_answered)
{
    // This sequence asks for the cursor position. The command line fills the first row, so the
    // cursor stands at row 2, column 1, and the answer is 2;1 followed by R.
    script.earlyOutput = "\x1b[6n";
    auto run = makeRun();
    run->start();
    const std::shared_ptr<ProcessRecord> record = started().record;
    EXPECT_EQ(record->written, QByteArray("\x1b[2;1R"));
}

TEST_F(cloud_publish_run, each_failure_ends_the_run_with_its_sentence)
{
    struct Case {
        const char* what;
        std::function<void(Script&)> arrange;
        // Used only in rows without a message, where the process really starts and the test has to
        // end it.
        int exitCode;
        std::optional<QString> message;
        // Stays empty when no process came into being, so that a failed start can't be mistaken
        // for an exit with code 0.
        std::optional<int> expectedExit;
    };
    const Case cases[] = {
        { "unavailable",
            [](Script& s) {
                s.commandFailure = std::make_exception_ptr(
                    CloudPublishUnavailable(QStringLiteral("Open a project first.")));
            },
            0, QStringLiteral("Open a project first."), std::nullopt },
        { "spawn fails",
            [](Script& s) {
                s.spawnFailure = std::make_exception_ptr(
                    termwell::PtySpawnException(QStringLiteral("Starting PTY session failed")));
            },
            0,
            QStringLiteral(
                "Could not start vellmarch cloud launch: PtySpawnException: Starting PTY session failed"),
            std::nullopt },
        { "other failure while resolving",
            [](Script& s) {
                s.commandFailure = std::make_exception_ptr(PlainException(QStringLiteral("boom")));
            },
            0, QStringLiteral("Could not start vellmarch cloud launch: Exception: boom"), std::nullopt },
        { "non-zero exit", [](Script&) {}, 1, std::nullopt, 1 },
        { "ended by a signal", [](Script&) {}, -15, std::nullopt, -15 },
    };
    for (const Case& row : cases) {
        // Declared before the run because the run's functions point back to it. Being destroyed in
        // reverse order, the run goes first.
        Script local;
        row.arrange(local);
        CloudPublishRun run(local.commandSource(), local.starter());
        run.start();
        // Rows with a message fail by themselves before there is a process. Waiting for one there
        // would only run into the time limit.
        if (!row.message) {
            ASSERT_TRUE(waitUntil([&] { return !local.processes.empty(); })) << row.what;
            local.processes[0]->end(row.exitCode);
        }
        waitForEnd(run);
        EXPECT_EQ(run.phase(), CloudPublishPhase::failed) << row.what;
        EXPECT_EQ(run.errorMessage(), row.message) << row.what;
        EXPECT_EQ(run.exitCode(), row.expectedExit) << row.what;
        EXPECT_FALSE(run.links()) << row.what;
    }
}

TEST_F(cloud_publish_run, an_invalid_project_id_gives_a_success_without_links)
{
    DebugLogCapture log;
    auto run = makeRun();
    run->start();
    // Slash and question mark would end the host part of an address. The run still counts as a
    // success because the exit code is 0, and only the debug log tells why there are no links.
    script.server.write(QStringLiteral("nimbrel.yaml"), "project:\n  projectId: \"evil.example/x?\"\n");
    started().end(0);
    waitForEnd(*run);
    EXPECT_EQ(run->phase(), CloudPublishPhase::succeeded);
    EXPECT_FALSE(run->links());
    EXPECT_TRUE(log.contains(QStringLiteral("not a valid host name")));
}

TEST_F(cloud_publish_run, cancel_while_resolving_spawns_nothing)
{
    script.commandGate.emplace();
    auto run = makeRun();
    run->start();
    auto cancelled = startTask(run->cancel());
    // The phase changes within the call to cancel, although the command is still held, so a user
    // sees the reaction at once.
    EXPECT_EQ(run->phase(), CloudPublishPhase::cancelling);
    script.commandGate->complete();
    ASSERT_TRUE(waitUntil([&] { return cancelled->finished; }));
    EXPECT_EQ(run->phase(), CloudPublishPhase::cancelled);
    // The command did resolve once the gate opened, so the run has to check for the cancel again
    // before it spawns.
    EXPECT_TRUE(script.requests.empty());
}

TEST_F(cloud_publish_run, cancel_during_the_spawn_kills_the_process_as_soon_as_it_exists)
{
    script.spawnGate.emplace();
    auto run = makeRun();
    run->start();
    // Cancelling any earlier would take the path of the test above, where no spawn is asked for at
    // all.
    ASSERT_TRUE(waitUntil([&] { return !script.requests.empty(); }));
    auto cancelled = startTask(run->cancel());
    script.spawnGate->complete();
    ASSERT_TRUE(waitUntil([&] { return cancelled->finished; }));
    EXPECT_EQ(run->phase(), CloudPublishPhase::cancelled);
    // The process is killed directly, with no interrupt and no grace, so the test never has to
    // advance the clock.
    EXPECT_EQ(script.records.at(0)->kills, 1);
    EXPECT_EQ(script.records.at(0)->interrupts, 0);
}

TEST_F(cloud_publish_run, a_program_that_ignores_the_interrupt_is_killed_after_the_grace)
{
    auto run = makeRun();
    run->start();
    ScriptedProcess& process = started();
    ProcessRecord& record = *process.record;
    record.endsOnInterrupt = false;
    auto cancelled = startTask(run->cancel());
    // The interrupt is sent before startTask returns, with no event loop turn in between.
    EXPECT_EQ(record.interrupts, 1);
    // The start itself is not announced as a change, so cancelling is the first entry in the list.
    EXPECT_EQ(phases, (QList<CloudPublishPhase> { CloudPublishPhase::cancelling }));

    run->retry();
    EXPECT_EQ(run->phase(), CloudPublishPhase::cancelling) << "retry does nothing while cancelling";
    // The grace is 3000 milliseconds. At 2999 the program must still be left alone, and the one
    // millisecond that follows brings the kill.
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(record.kills, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(record.kills, 1);
    ASSERT_TRUE(waitUntil([&] { return cancelled->finished; }));
    EXPECT_EQ(run->phase(), CloudPublishPhase::cancelled);
    EXPECT_EQ(run->exitCode(), -9);
}

TEST_F(cloud_publish_run, retry_after_an_end_starts_over_in_a_fresh_terminal)
{
    auto run = makeRun();
    run->start();
    started().end(3);
    waitForEnd(*run);
    ASSERT_EQ(run->phase(), CloudPublishPhase::failed);
    // Holding on to the old terminal keeps its address in use, so the comparison below can't be
    // fooled by a new object at the same place.
    const std::shared_ptr<TerminalModel> first = run->terminal();

    run->retry();
    EXPECT_EQ(run->phase(), CloudPublishPhase::running);
    EXPECT_NE(run->terminal(), first);
    // The exit code 3 of the first attempt is cleared at once, not only when the second attempt
    // ends.
    EXPECT_FALSE(run->exitCode());
    ScriptedProcess& second = started(1);
    EXPECT_EQ(run->terminal()->lineText(0), QStringLiteral("$ vellmarch cloud launch"));
    EXPECT_EQ(run->terminal()->lineText(1), QString());
    second.end(0);
    waitForEnd(*run);
    EXPECT_EQ(run->phase(), CloudPublishPhase::succeeded);
    EXPECT_FALSE(run->links()) << "no project file, no links";
}

TEST_F(cloud_publish_run, stop_kills_at_once_and_dispose_ends_everything_quietly)
{
    auto run = makeRun();
    run->start();
    ScriptedProcess& process = started();
    ProcessRecord& record = *process.record;
    // If stop went through the interrupt, this process would ignore it and the run would wait for
    // a grace on a clock that nobody advances.
    record.endsOnInterrupt = false;
    finish(run->stop());
    EXPECT_EQ(run->phase(), CloudPublishPhase::cancelled);
    EXPECT_EQ(record.kills, 1);
    EXPECT_EQ(record.interrupts, 0);

    auto second = makeRun();
    second->start();
    const std::shared_ptr<ProcessRecord> running = started(1).record;
    // Clears what the first run left in the list, so that a later entry could come only from
    // disposing the second.
    phases.clear();
    second->dispose();
    EXPECT_EQ(running->kills, 1);
    // Disposing completes the run, so code that waits for its end isn't left hanging.
    EXPECT_TRUE(second->completion().isCompleted());
    // Closing the process and clearing the marker may need some turns of the event loop after
    // dispose has returned.
    settleEvents(8);
    EXPECT_TRUE(running->closed);
    EXPECT_TRUE(phases.isEmpty()) << "a disposed run stays silent";
    EXPECT_FALSE(RuntimeMarkers::exists(pidFileName(DevProcessKind::cloudPublish)));
    second->retry();
    EXPECT_EQ(script.processes.size(), 2u) << "a disposed run does not start again";
}

} // namespace corvane
