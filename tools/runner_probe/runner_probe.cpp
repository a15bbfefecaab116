// runner_probe <project-folder> [--with-fake]
//
// Prints the server folder found in a project, what discovery makes of its runner, and a summary
// of the runner's snapshot when one is live. With --with-fake it first starts the fake runner
// built beside this program (bin/fake_vellmarch) for the project and stops it at the end.

#include "app/runner/runner_client.h"
#include "app/runner/runner_discovery.h"
#include "app/util/async.h"
#include "app/util/failure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>

using namespace corvane;

namespace {

// Finds the server folder inside the given project, resolves its runner to one of three outcomes
// and prints what it learned, ending with a snapshot when a live runner answers. Control runs
// straight down main, where each asynchronous step is driven to completion before the next starts.
// The optional fake runner has to be started before discovery, which is then repeated until that
// runner answers or the tries run out. The text helpers only format values, and the process exit
// code tells the outcomes apart.
void say(const QString& text) { std::printf("%s\n", text.toUtf8().constData()); }

// Treats the time's epoch as the Unix epoch and prints local time. Anything finer than a
// millisecond is cut off by the cast.
QString timeText(RunnerTime time)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs);
}

QString manifestText(const RunnerManifest& m)
{
    // All values go through one multi-string arg call, which substitutes in a single pass, so a
    // percent sign inside projectId is not taken for a placeholder. That overload takes only
    // strings, hence QString::number. An absent exit code prints as "none", distinct from a real
    // 0.
    return QStringLiteral("pid %1, projectId \"%2\", stage %3, exit code %4, protocol %5, CLI %6")
        .arg(QString::number(m.pid), m.projectId, runnerStageName(m.stage),
            m.exitCode ? QString::number(*m.exitCode) : QStringLiteral("none"),
            QString::number(m.protocolVersion), m.cliVersion.isEmpty() ? QStringLiteral("?") : m.cliVersion);
}

void printSnapshot(const RunnerSnapshot& s)
{
    say(QStringLiteral("snapshot:"));
    say(QStringLiteral("  stage %1, exit code %2, can launch apps: %3")
            .arg(runnerStageName(s.stage), s.exitCode ? QString::number(*s.exitCode) : QStringLiteral("none"),
                s.canLaunchFlutterApps ? QStringLiteral("yes") : QStringLiteral("no")));
    say(QStringLiteral("  server log: %1 entries").arg(s.serverEntries.size()));
    // Only the last five entries are printed: with 12 entries, first is 7 and entries 7 to 11
    // appear. The size is unsigned, so without the test a log of 3 entries would wrap to a huge
    // index.
    const size_t first = s.serverEntries.size() > 5 ? s.serverEntries.size() - 5 : 0;
    for (size_t i = first; i < s.serverEntries.size(); ++i) {
        const ServerLogItem& item = *s.serverEntries[i];
        if (const RunnerLogRecord* r = item.asRecord()) {
            say(QStringLiteral("    %1 %2 %3%4")
                    .arg(timeText(r->time), runnerLogLevelName(r->level).toUpper(),
                        r->label ? QStringLiteral("[%1] ").arg(*r->label) : QString(), r->message));
        } else if (const RunnerOperation* o = item.asOperation()) {
            say(QStringLiteral("    %1 operation \"%2\" %3 in %4 ms")
                    .arg(timeText(o->completedAt), o->label,
                        o->success ? QStringLiteral("succeeded") : QStringLiteral("failed"),
                        QString::number(o->duration.count())));
        }
    }
    say(QStringLiteral("  active operations: %1").arg(s.activeOperations.size()));
    for (const ActiveOperation& op : s.activeOperations)
        say(QStringLiteral("    %1 \"%2\" since %3").arg(op.id, op.label, timeText(op.startedAt)));
    say(QStringLiteral("  apps: %1").arg(s.flutterApps.size()));
    for (const FlutterAppConfig& a : s.flutterApps) {
        // An id present in both sets is shown as running, because that set is tested first.
        const QString state = s.runningFlutterApps.contains(a.id)
            ? QStringLiteral("running")
            : (s.launchingFlutterApps.contains(a.id) ? QStringLiteral("launching") : QStringLiteral("idle"));
        // An app with no url record and one whose url is empty-optional both print "none", since
        // value() yields a default for a missing key. In the same way, missing lines count as 0.
        say(QStringLiteral("    %1 (\"%2\") device %3, auto-launch %4, %5, url %6, %7 lines")
                .arg(a.id, a.name, a.device.value_or(QStringLiteral("none")),
                    a.autoLaunch ? QStringLiteral("yes") : QStringLiteral("no"), state,
                    s.flutterAppUrls.value(a.id).value_or(QStringLiteral("none")),
                    QString::number(s.flutterLines.value(a.id).size())));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the arguments and applicationDirPath are read below.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool withFake = args.contains(QStringLiteral("--with-fake"));
    QStringList folders = args;
    folders.removeAll(QStringLiteral("--with-fake"));
    // The flag has been removed wherever it stood, so exactly one argument must remain: the
    // folder.
    if (folders.size() != 1) {
        std::fprintf(stderr, "usage: runner_probe <project-folder> [--with-fake]\n");
        return 64;
    }
    try {
        const QString project = folders.first();
        const std::optional<QString> server = findServerDirectory(project);
        if (!server) {
            say(QStringLiteral("server folder: none (no Vellmarch server package in %1)").arg(project));
            return 1;
        }
        say(QStringLiteral("server folder: ") + *server);

        // Lives in the try block, so if a later step throws, its destructor kills a fake runner
        // that is still running.
        QProcess fakeRunner;
        if (withFake) {
            const QString program
                = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fake_vellmarch"));
            fakeRunner.setProgram(program);
            fakeRunner.setArguments({ QStringLiteral("runner"), QStringLiteral("start"),
                QStringLiteral("--directory"), *server });
            fakeRunner.setWorkingDirectory(*server);
            // The fake's error output goes straight to this program's own, while its standard
            // output stays out of the printed report.
            fakeRunner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            fakeRunner.start();
            // Success here means only that the process exists, not that it answers as a runner
            // yet, which is why discovery is retried below.
            if (!fakeRunner.waitForStarted()) {
                say(QStringLiteral("could not start %1: %2").arg(program, fakeRunner.errorString()));
                return 1;
            }
            say(QStringLiteral("started the fake runner (pid %1)").arg(fakeRunner.processId()));
        }

        RunnerResolution resolution = runToCompletion(resolveRunner(*server));
        // Without the fake, the first answer stands. With it, any outcome other than a live runner
        // is retried up to 100 times, 50 ms apart, so about 5 seconds of sleep plus the time each
        // resolution takes.
        for (int tries = 0; withFake && !std::holds_alternative<LiveRunner>(resolution) && tries < 100;
             ++tries) {
            QThread::msleep(50);
            resolution = runToCompletion(resolveRunner(*server));
        }
        // Exit codes: 0 for a live runner, 2 for none, 3 for an incompatible one. Earlier failures
        // and exceptions return 1, and wrong usage returns 64.
        int status = 0;
        if (const auto* none = std::get_if<NoRunner>(&resolution)) {
            say(none->manifest ? QStringLiteral("discovery: no runner answers; manifest left behind: ")
                        + manifestText(*none->manifest)
                               : QStringLiteral("discovery: no runner (no readable manifest)"));
            status = 2;
        } else if (const auto* incompatible = std::get_if<IncompatibleRunner>(&resolution)) {
            say(QStringLiteral("discovery: incompatible runner: ") + manifestText(incompatible->manifest));
            say(QStringLiteral("  ") + incompatible->message());
            status = 3;
        } else {
            // The two other outcomes are ruled out above. A further alternative added to
            // RunnerResolution would make this std::get throw.
            const auto& live = std::get<LiveRunner>(resolution);
            say(QStringLiteral("discovery: live runner on %1 (peer pid %2)")
                    .arg(live.socketPath, QString::number(live.peerPid)));
            say(QStringLiteral("  manifest: ") + manifestText(live.manifest));
            std::unique_ptr<RunnerClient> client = runToCompletion(RunnerClient::connect(live.socketPath));
            // The client is passed as a parameter instead of being captured, because a coroutine's
            // frame keeps its parameters but not the lambda object that holds captures.
            runToCompletion([](RunnerClient& c) -> QCoro::Task<bool> {
                co_await c.attach([](const RunnerSnapshot& snapshot) { printSnapshot(snapshot); });
                co_return true;
            }(*client));
            client->close();
        }
        if (withFake) {
            // Asks the fake to end and waits at most 5 seconds. If it is still running after that,
            // the QProcess destructor kills it on return.
            fakeRunner.terminate();
            fakeRunner.waitForFinished(5000);
        }
        return status;
    } catch (...) {
        say(QStringLiteral("runner_probe: ") + failureText(std::current_exception()));
        return 1;
    }
}
