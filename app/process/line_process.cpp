#include "app/process/line_process.h"

#include "app/util/failure.h"
#include "app/util/process_runner.h"

#include <QProcess>
#include <QStringDecoder>

#include <csignal>
#include <unistd.h>
#include <vector>

namespace corvane {

namespace {

// One output stream cut into lines at a line feed, a carriage return or both.
class LineSplitter {
public:
    // Appends decoded lines of `bytes` to `lines`; false once the stream is not UTF-8.
    bool feed(const QByteArray& bytes, std::vector<QString>& lines)
    {
        if (m_failed || bytes.isEmpty())
            return !m_failed;
        const QString text = m_decoder.decode(bytes);
        if (m_decoder.hasError()) {
            m_failed = true;
            return false;
        }
        for (const QChar c : text) {
            if (m_afterCarriageReturn && c == QLatin1Char('\n')) {
                m_afterCarriageReturn = false;
                continue;
            }
            m_afterCarriageReturn = false;
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                lines.push_back(m_pending);
                m_pending.clear();
                m_afterCarriageReturn = c == QLatin1Char('\r');
            } else {
                m_pending.append(c);
            }
        }
        return true;
    }

    // The last line without a terminator counts.
    void finish(std::vector<QString>& lines)
    {
        if (!m_failed && !m_pending.isEmpty())
            lines.push_back(m_pending);
        m_pending.clear();
    }

    [[nodiscard]] bool failed() const { return m_failed; }

private:
    QStringDecoder m_decoder { QStringDecoder::Utf8 };
    QString m_pending;
    bool m_afterCarriageReturn = false;
    bool m_failed = false;
};

class RunningLineProcess final : public LineProcess, public std::enable_shared_from_this<RunningLineProcess> {
public:
    void attach(QProcess* process)
    {
        m_process = process;
        m_pid = process->processId();
        std::weak_ptr<RunningLineProcess> weak = shared_from_this();
        QObject::connect(process, &QProcess::readyReadStandardOutput, process, [weak] {
            if (auto self = weak.lock())
                self->read(QProcess::StandardOutput);
        });
        QObject::connect(process, &QProcess::readyReadStandardError, process, [weak] {
            if (auto self = weak.lock())
                self->read(QProcess::StandardError);
        });
        // The handle may be gone when the program ends; the process object then cleans up after
        // itself.
        QObject::connect(
            process, &QProcess::finished, process, [weak, process](int code, QProcess::ExitStatus status) {
                // After a crash QProcess gives the number of the signal that ended the program;
                // it is reported negated, as a shell's callers expect, and never as success.
                if (auto self = weak.lock())
                    self->finished(status == QProcess::NormalExit ? code : (code > 0 ? -code : -1));
                process->deleteLater();
            });
    }

    void listen(LineListener onLine, EndListener onEnd) override
    {
        m_onLine = std::move(onLine);
        m_onEnd = std::move(onEnd);
        std::vector<QString> held;
        held.swap(m_held);
        for (const QString& line : held) {
            if (m_onLine)
                m_onLine(line);
        }
        if (m_ended && m_onEnd)
            std::exchange(m_onEnd, {})(m_decodingFailed);
    }

    void readWrittenOutput() override
    {
        // Each call reads what both pipes hold (the signals call read()); it answers true while
        // the current channel had something. A program that keeps writing is not chased.
        for (int turn = 0; turn < 16 && m_process && m_process->waitForReadyRead(0); ++turn) { }
    }

    [[nodiscard]] Completer<int> exitCode() const override { return m_exitCode; }
    [[nodiscard]] Completer<> outputEnded() const override { return m_outputEnded; }
    [[nodiscard]] qint64 pid() const override { return m_pid; }

    bool signal(int signal) override
    {
        if (m_exitCode.isCompleted() || m_pid <= 0)
            return false;
        return ::kill(pid_t(m_pid), signal) == 0;
    }

private:
    void read(QProcess::ProcessChannel channel)
    {
        if (!m_process)
            return;
        m_process->setReadChannel(channel);
        const QByteArray bytes = m_process->readAll();
        std::vector<QString> lines;
        (channel == QProcess::StandardOutput ? m_out : m_err).feed(bytes, lines);
        deliver(lines);
    }

    void finished(int code)
    {
        read(QProcess::StandardOutput);
        read(QProcess::StandardError);
        std::vector<QString> lines;
        m_out.finish(lines);
        m_err.finish(lines);
        deliver(lines);
        m_process = nullptr;
        m_ended = true;
        m_decodingFailed = m_out.failed() || m_err.failed();
        m_exitCode.complete(code);
        m_outputEnded.complete();
        if (m_onEnd)
            std::exchange(m_onEnd, {})(m_decodingFailed);
    }

    void deliver(const std::vector<QString>& lines)
    {
        for (const QString& line : lines) {
            if (m_onLine)
                m_onLine(line);
            else
                m_held.push_back(line);
        }
    }

    QProcess* m_process = nullptr;
    qint64 m_pid = 0;
    LineSplitter m_out;
    LineSplitter m_err;
    std::vector<QString> m_held;
    LineListener m_onLine;
    EndListener m_onEnd;
    bool m_ended = false;
    bool m_decodingFailed = false;
    Completer<int> m_exitCode;
    Completer<> m_outputEnded;
};

} // namespace

QProcess* startUnownedProcess(const LineProcessSpec& spec, QString* error)
{
    auto* process = new QProcess();
    process->setProgram(spec.program);
    process->setArguments(spec.arguments);
    if (!spec.workingDirectory.isEmpty())
        process->setWorkingDirectory(spec.workingDirectory);
    if (spec.environment)
        process->setProcessEnvironment(spec.environment->toProcessEnvironment());
    if (spec.ownProcessGroup)
        process->setChildProcessModifier([] { ::setsid(); });
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(-1)) {
        if (error)
            *error = process->errorString();
        delete process;
        return nullptr;
    }
    return process;
}

std::shared_ptr<LineProcess> LineProcess::start(const LineProcessSpec& spec)
{
    // Not deleted while the program runs: deleting a running QProcess kills it.
    QString reason;
    QProcess* process = startUnownedProcess(spec, &reason);
    if (!process) {
        throw PlainException(QStringLiteral("Could not start %1: %2")
                                 .arg(describeCommand(spec.program, spec.arguments), reason));
    }
    auto running = std::make_shared<RunningLineProcess>();
    running->attach(process);
    return running;
}

} // namespace corvane
