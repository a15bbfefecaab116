/*
 * Starts the child with a scenario file and a control socket path, both kept in the temporary
 * folder m_work and handed over through environment variables. start() then polls the control
 * channel until the runner answers as wanted. Later commands take the same way: control() opens a
 * new connection for each command, sends one line of JSON and reads one line back. Channel
 * failures come back as an object with "ok" false, so callers test that field.
 */
#include "fakes/runner/fake_runner_driver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

namespace fake {

FakeRunnerProcess::FakeRunnerProcess(QString serverDir, Json scenario, QMap<QString, QString> environment)
    : m_serverDir(std::move(serverDir))
    , m_scenario(std::move(scenario))
    , m_environment(std::move(environment))
{
}

FakeRunnerProcess::~FakeRunnerProcess()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    // SIGTERM lets the runner remove its socket; a runner told to ignore it is killed.
    m_process->terminate();
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        // Waits again after the kill, so that the QProcess is not destroyed while its child still
        // runs.
        m_process->waitForFinished(3000);
    }
}

QString FakeRunnerProcess::program() { return QStringLiteral(CORVANE_FAKE_VELLMARCH); }

QString FakeRunnerProcess::pathDirectory() { return QStringLiteral(CORVANE_FAKE_PATH_DIR); }

bool FakeRunnerProcess::start(bool waitForRegistration, int timeoutMs)
{
    const QString scenarioPath = m_work.filePath(QStringLiteral("scenario.json"));
    QFile scenario(scenarioPath);
    if (!scenario.open(QIODevice::WriteOnly))
        return false;
    scenario.write(QByteArray::fromStdString(m_scenario.dump()));
    // Closing flushes the scenario to disk before the child is launched and reads it.
    scenario.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAKE_RUNNER_SCENARIO"), scenarioPath);
    environment.insert(
        QStringLiteral("FAKE_RUNNER_CONTROL"), m_work.filePath(QStringLiteral("control.sock")));
    // These go in last and so win over inherited variables and the two set above. control() still
    // connects to control.sock in m_work, so FAKE_RUNNER_CONTROL must not be replaced here.
    for (auto it = m_environment.begin(); it != m_environment.end(); ++it)
        environment.insert(it.key(), it.value());

    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    m_process->setWorkingDirectory(m_serverDir);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(program(),
        { QStringLiteral("runner"), QStringLiteral("start"), QStringLiteral("--directory"), m_serverDir });
    if (!m_process->waitForStarted(timeoutMs))
        return false;

    // Starts after waitForStarted has had its own allowance, so start() can take about twice
    // timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process->state() == QProcess::NotRunning)
            return false;
        const Json status = control(Json { { "cmd", "status" } }, 500);
        // "registered" is read only once "ok" is true: a failed answer lacks that key, and
        // operator[] on a const Json needs the key to exist.
        if (status["ok"] == true && (!waitForRegistration || status["registered"] == true))
            return true;
        QThread::msleep(5);
    }
    // The child may still be running here; the destructor ends it.
    return false;
}

FakeRunnerProcess::Json FakeRunnerProcess::control(const Json& command, int timeoutMs)
{
    return controlAt(m_work.filePath(QStringLiteral("control.sock")), command, timeoutMs);
}

FakeRunnerProcess::Json FakeRunnerProcess::controlAt(
    const QString& socketPath, const Json& command, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return Json { { "ok", false }, { "error", "no control channel" } };
    // dump() without an indent escapes line breaks inside strings, so the added newline is the
    // only one and marks the end of the command.
    socket.write(QByteArray::fromStdString(command.dump()) + '\n');
    socket.flush();
    QByteArray answer;
    QDeadlineTimer deadline(timeoutMs);
    while (!answer.contains('\n') && !deadline.hasExpired()) {
        // An answer may arrive in pieces. The wait is at least 1 ms, even if the deadline passes
        // just after the loop checked it.
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    // Without a newline indexOf gives -1 and left() an empty array, so a partial answer also ends
    // as "no answer". The false argument makes bad JSON a discarded value, not an exception.
    const Json parsed = Json::parse(answer.left(answer.indexOf('\n')).toStdString(), nullptr, false);
    if (parsed.is_discarded())
        return Json { { "ok", false }, { "error", "no answer" } };
    return parsed;
}

qint64 FakeRunnerProcess::pid() const { return m_process ? m_process->processId() : 0; }

QString FakeRunnerProcess::socketPath()
{
    const Json status = control(Json { { "cmd", "status" } });
    // A failed answer has no "socket", which gives an empty string.
    return QString::fromStdString(status.value("socket", ""));
}

int FakeRunnerProcess::waitForExit(int timeoutMs)
{
    // Also -1 when start() has not created a process yet.
    if (!m_process)
        return -1;
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(timeoutMs))
        return -1;
    return m_process->exitCode();
}

// Reading drains the buffer: a second call returns only what came after the first, with standard
// output and error merged.
QByteArray FakeRunnerProcess::output() { return m_process ? m_process->readAll() : QByteArray(); }

} // namespace fake
