/*
 * Runs the built program as a child process and judges it from outside, by how it ended, its exit
 * code and its two output streams. Runs that answer and end by themselves go through one helper,
 * which returns everything in a struct. Runs that stay up go through another, which watches the
 * child's status in /proc until it handles SIGTERM, sends that signal and hands back standard
 * error. That ties the second kind to Linux.
 */
#include "tests/support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace {

// The defaults stand for a run that did not end in time: -1 is neither 0 nor 2, the codes the
// tests expect, so a hang fails them without a flag of its own.
struct ProgramRun {
    bool exitedNormally = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with no display and no platform plug-in chosen: answering these options
// must not touch the window system.
ProgramRun runProgram(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CORVANE_BIN_DIR "/app_corvane"), arguments);
    if (!process.waitForFinished(30'000)) {
        // The second wait collects the killed child, so that the QProcess is not destroyed while
        // its process still runs.
        process.kill();
        process.waitForFinished();
        return {};
    }
    // QProcess gathers both streams while it waits, so reading them after the end loses nothing
    // and a full pipe cannot stall the child.
    return { process.exitStatus() == QProcess::NormalExit, process.exitCode(),
        QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

} // namespace

TEST(CommandLine, VersionAndHelpAnswerWithoutADisplay)
{
    const ProgramRun version = runProgram({ QStringLiteral("--version") });
    EXPECT_EQ(version.exitCode, 0);
    // The whole output is compared, so one extra line on standard output fails the test.
    EXPECT_EQ(
        version.out, QStringLiteral("App Corvane " CORVANE_VERSION " (build " CORVANE_BUILD_NUMBER ")\n"));

    const ProgramRun help = runProgram({ QStringLiteral("-h") });
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: app_corvane [options]\n")))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--version"))) << help.out.toStdString();
}

TEST(CommandLine, AMistakeAnswersWithTheUsageWithoutADisplay)
{
    struct Row {
        QStringList arguments;
        const char* error;
    };
    const Row rows[] = {
        { { QStringLiteral("--bogus") }, "Unknown option 'bogus'." },
        { { QStringLiteral("-x") }, "Unknown option 'x'." },
        { { QStringLiteral("-platform") }, "Missing value after '-platform'." },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const ProgramRun run = runProgram(row.arguments);
        // Checked beside the code because an exit code means nothing after a crash.
        EXPECT_TRUE(run.exitedNormally) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("app_corvane: ") + QLatin1String(row.error)))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: app_corvane [options]\n")))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }

    // The toolkit's own options still pass.
    const ProgramRun version = runProgram({ QStringLiteral("-platform"), QStringLiteral("offscreen"),
        QStringLiteral("-reverse"), QStringLiteral("--version") });
    // "-platform" takes "offscreen" as its value and "-reverse" takes none, so "--version" must
    // still be found behind them.
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("App Corvane "))) << version.out.toStdString();
}

namespace {

// Whether `pid` has installed its own handler for `signalNumber` (the SigCgt mask in /proc).
bool catchesSignal(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // Signal n is bit n - 1 of the hexadecimal mask. SIGTERM is 15, so a mask of 4000 shifted
        // right by 14 leaves 1.
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

} // namespace

namespace {

// Starts the program for real (clean-up of earlier runs, preferences, tool probes) in a home of
// its own, never the user's, ends it with SIGTERM once it handles that signal, and returns what
// it wrote on standard error.
QString runUntilTerminated(bool debug)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Inherited logging rules could switch messages on or off whatever `debug` says. CORVANE_DEBUG
    // is set or removed explicitly for the same reason.
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (debug)
        environment.insert(QStringLiteral("CORVANE_DEBUG"), QStringLiteral("1"));
    else
        environment.remove(QStringLiteral("CORVANE_DEBUG"));
    const corvane::test::TempDir home;
    for (const auto& [name, folder] : corvane::test::privateHomeVariables(home.path()))
        environment.insert(QString::fromLatin1(name), folder);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(CORVANE_BIN_DIR "/app_corvane"), QStringList());
    EXPECT_TRUE(process.waitForStarted(30'000));
    // Until the handler is installed, SIGTERM has its default effect and kills the process, which
    // QProcess reports as a crash and not as a normal exit.
    EXPECT_TRUE(
        corvane::test::waitUntil([&] { return catchesSignal(process.processId(), SIGTERM); }, 30'000));
    ::kill(pid_t(process.processId()), SIGTERM);
    const bool finished = process.waitForFinished(30'000);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    return QString::fromUtf8(process.readAllStandardError());
}

} // namespace

TEST(CommandLine, TerminationEndsTheProgramThroughTheApplicationsTeardown)
{
    const QString errors = runUntilTerminated(/*debug=*/true);
    EXPECT_TRUE(errors.contains(QStringLiteral("Received SIGTERM: running the exit teardown.")))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Windows"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Could not load"))) << errors.toStdString();
}

TEST(CommandLine, DiagnosticsStayOffThePersonsTerminalUnlessAskedFor)
{
    const QString errors = runUntilTerminated(/*debug=*/false);
    // The helper has already checked that the program ended normally with code 0, so a missing
    // line here means silence, not a skipped teardown.
    EXPECT_FALSE(errors.contains(QStringLiteral("Received SIGTERM"))) << errors.toStdString();
}
