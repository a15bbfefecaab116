/*
 * Prints what a running project does and turns typed lines into calls on its process controller,
 * with say() as the one way out to the terminal. Two printers listen for changes: one prints the
 * log entries added since its last look, the other a status line when its text differs from the
 * last. The reader gathers bytes from standard input, cuts them into lines and starts a coroutine
 * for each action without waiting for it. Those coroutines watch the controller through a
 * QPointer, since it may be destroyed while they are suspended. Everything depends on a running Qt
 * event loop.
 */
#include "tools/corvane_runtime_demo/runner_commands.h"

#include "app/util/async.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace corvane::demo {

// Encoded for the user's locale, as a terminal expects, and flushed so that a reader at the other
// end of a pipe gets each line at once.
void say(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

namespace {

// Reads the controller's current action error, so call it straight after the action that failed,
// before another one can replace the reason.
QString failureOf(const VellmarchProcessController& controller)
{
    return controller.actionError().value_or(QStringLiteral("no reason given"));
}

QCoro::Task<> hotRestart(VellmarchProcessController* owner)
{
    QPointer<VellmarchProcessController> controller(owner);
    if (!controller->canHotRestart()) {
        say(QStringLiteral("[command] Hot restart is not available now."));
        co_return;
    }
    const bool done = co_await controller->hotRestart();
    // The controller went away during the wait. The message below would dereference it for the
    // reason, so the command ends silently.
    if (!controller)
        co_return;
    // The + binds tighter than the ?:, so the reason is looked up and added only on failure.
    say(done ? QStringLiteral("[command] Hot restarted.")
             : QStringLiteral("[command] Hot restart failed: ") + failureOf(*controller));
}

QCoro::Task<> restart(VellmarchProcessController* owner)
{
    QPointer<VellmarchProcessController> controller(owner);
    if (!controller->canRestart()) {
        say(QStringLiteral("[command] A full restart is not available now."));
        co_return;
    }
    co_await controller->restart();
    // restart() returns no result, so a failure is recognised by the error it leaves. A success
    // prints nothing here.
    if (controller && controller->error())
        say(QStringLiteral("[command] The restart failed: ") + *controller->error());
}

// Creates a migration and then applies migrations, checking after each wait that the controller
// still exists. The second step also runs when there was nothing new to create.
QCoro::Task<> migrate(VellmarchProcessController* owner, bool force)
{
    QPointer<VellmarchProcessController> controller(owner);
    if (!controller->canMigrate()) {
        say(QStringLiteral("[command] Migrations are not available now."));
        co_return;
    }
    const std::optional<MigrationResult> created = co_await controller->createMigration(force);
    if (!controller)
        co_return;
    // Checked before isError, so that a stop because of warnings gets the hint about forcing
    // whether or not the result is also marked as an error.
    if (created && created->abortedForWarnings) {
        say(QStringLiteral("[command] The migration was not created because of warnings: ")
            + created->message);
        say(QStringLiteral("[command] Type \"migrate force\" to create it anyway."));
        co_return;
    }
    // No result at all and a result with an empty message both fall back to the controller's own
    // reason.
    if (!created || created->isError) {
        say(QStringLiteral("[command] Could not create a migration: ")
            + (created && !created->message.isEmpty() ? created->message : failureOf(*controller)));
        co_return;
    }
    say(QStringLiteral("[command] ")
        + (created->created ? QStringLiteral("Created: ") : QStringLiteral("Nothing to create: "))
        + created->message);
    const MigrationApplyOutcome applied = co_await controller->applyMigrations();
    if (!controller)
        co_return;
    switch (applied) {
    case MigrationApplyOutcome::applied:
        say(QStringLiteral("[command] Migrations applied."));
        break;
    case MigrationApplyOutcome::failed:
        say(QStringLiteral("[command] Could not apply migrations: ") + failureOf(*controller));
        break;
    case MigrationApplyOutcome::refused:
        say(QStringLiteral("[command] Could not apply migrations: the server is not running."));
        break;
    }
}

// The event loop is ended even if the stop throws, or the program would stay running after the
// user asked to leave.
QCoro::Task<> stopAndLeave(VellmarchProcessController* owner)
{
    QPointer<VellmarchProcessController> controller(owner);
    try {
        co_await controller->stop();
    } catch (const std::exception& error) {
        say(QStringLiteral("[command] The stop failed: ") + QString::fromUtf8(error.what()));
    }
    QCoreApplication::exit(0);
}

} // namespace

namespace {

// An item that is neither a record nor an operation prints nothing.
void printItem(const ServerLogItemPtr& item)
{
    if (const RunnerLogRecord* record = item->asRecord())
        say(QStringLiteral("[log] ") + record->message);
    else if (const RunnerOperation* operation = item->asOperation())
        say(QStringLiteral("[operation] ") + operation->label);
}

// Prints the entries of `list` appended since `seen` entries were; the caps may have dropped
// some of them already, never more than the list lost.
template <typename List> void printAppended(const List& list, quint64 appended, quint64& seen)
{
    // With 10 entries seen, 15 appended and 3 still held, min(5, 3) prints the last 3. The
    // counters are unsigned, so `appended` must not fall below `seen`: the difference would wrap
    // and the whole list would print again.
    const auto fresh = static_cast<std::ptrdiff_t>(std::min<quint64>(appended - seen, list.size()));
    for (auto it = list.end() - fresh; it != list.end(); ++it)
        printItem(*it);
    // Set to the total, not raised by the number printed, so entries dropped before they could be
    // printed are not counted as new next time.
    seen = appended;
}

} // namespace

LogPrinter::LogPrinter(RunnerLog& log, QObject* parent)
    : QObject(parent)
    , m_log(log)
{
    connect(&log, &ChangeNotifier::changed, this, [this] { printNew(); });
    // Entries logged before this printer existed raise no further signal, so they are printed now.
    printNew();
}

// Each list has its own counter. Within one pass the new local records come before the new runner
// items, whatever order they were logged in.
void LogPrinter::printNew()
{
    printAppended(m_log.localRecords(), m_log.localAppended(), m_localSeen);
    printAppended(m_log.runnerItems(), m_log.runnerAppended(), m_runnerSeen);
}

StatusPrinter::StatusPrinter(VellmarchProcessController& controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{
    m_listening = controller.status().addListener(this, [this] { reread(); });
    reread();
}

void StatusPrinter::reread()
{
    const ServerStatus status = m_controller.status().serverStatus();
    QString line
        = QStringLiteral("[status] %1: %2 \"%3\"")
              .arg(previewPhaseName(m_controller.phase()), serverStatusKindName(status.kind), status.label);
    if (status.detail)
        line += QStringLiteral(" — ") + *status.detail;
    // The finished line is compared, so a change in the phase, label or detail prints, and a
    // notification that alters none of the text does not.
    if (line != m_last)
        say(line);
    m_last = line;
    // The status may change with time alone; look again when it says so.
    m_recheck.reset();
    // The previous timer has just been dropped, so at most one is waiting however often the status
    // notifies. A status without recheckAfter ends the repetition.
    if (status.recheckAfter)
        m_recheck = Clock::instance().schedule(*status.recheckAfter, [this] { reread(); });
}

CommandReader::CommandReader(VellmarchProcessController& controller, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        char buffer[4096];
        // One read may bring part of a line or several lines, so the bytes are collected in
        // m_pending before they are interpreted.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // The end of the input ends the program, as "stop" does: a pipe that closes, or a
            // parent that goes away, must not leave the runner to nobody.
            notifier->setEnabled(false);
            // At the end of the input the descriptor stays readable. Without disabling the
            // notifier it would fire again and again, starting a stop each time.
            run(QStringLiteral("stop"));
            return;
        }
        m_pending.append(buffer, got);
        readAvailable();
    });
}

// Runs each complete line and keeps the rest for the next read: "mig" followed by "rate\nstop\n"
// runs "migrate" and then "stop".
void CommandReader::readAvailable()
{
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        // Decoding whole lines keeps a character split between two reads intact. simplified() also
        // drops a trailing carriage return and reduces inner spaces, so "migrate   force" matches.
        const QString command = QString::fromUtf8(m_pending.left(newline)).simplified();
        m_pending.remove(0, newline + 1);
        if (!command.isEmpty())
            run(command);
    }
}

// Matches the whole command, case included, and returns as soon as its coroutine first waits.
// Commands are not queued: "stop" can start while a migration is still being created.
void CommandReader::run(const QString& command)
{
    VellmarchProcessController* controller = &m_controller;
    if (command == QStringLiteral("hot-restart"))
        startWithoutWaiting(hotRestart(controller), QStringLiteral("hot restart"));
    else if (command == QStringLiteral("restart"))
        startWithoutWaiting(restart(controller), QStringLiteral("restart"));
    else if (command == QStringLiteral("migrate"))
        startWithoutWaiting(migrate(controller, false), QStringLiteral("migrate"));
    else if (command == QStringLiteral("migrate force"))
        startWithoutWaiting(migrate(controller, true), QStringLiteral("migrate"));
    else if (command == QStringLiteral("stop"))
        startWithoutWaiting(stopAndLeave(controller), QStringLiteral("stop"));
    else if (command == QStringLiteral("help"))
        say(QStringLiteral("[command] hot-restart | restart | migrate | migrate force | stop"));
    else
        say(QStringLiteral("[command] Unknown command \"%1\"; type help.").arg(command));
}

} // namespace corvane::demo
