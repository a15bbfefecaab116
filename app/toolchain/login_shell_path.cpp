#include "app/toolchain/login_shell_path.h"

#include "app/platform/windows_registry.h"
#include "app/platform/windows_system.h"
#include "app/util/clock.h"
#include "app/util/completer.h"

#include <QProcess>
#include <QStringDecoder>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace corvane {

namespace {

const QString kMarker = QStringLiteral("__APP_CORVANE_PATH__");
// Startup files print banners before the PATH, a few lines as a rule; a shell that has printed
// this much without it is printing something endless, and is not waited for (nor kept in memory).
constexpr qsizetype kMaxShellOutput = qsizetype(1) << 20;

} // namespace

QString shellPathScript(const QString& shell)
{
    const QString quotedMarker = QLatin1Char('"') + kMarker + QLatin1Char('"');
    // fish keeps PATH as a list; "$PATH" would print it with blanks between the folders.
    const QString base = shell.section(QLatin1Char('/'), -1);
    const QString path = base == QLatin1String("fish") ? QStringLiteral("(string join : $PATH)")
                                                       : QStringLiteral("\"${PATH}\"");
    return QStringLiteral("printf %s%s%s ") + quotedMarker + QLatin1Char(' ') + path + QLatin1Char(' ')
        + quotedMarker;
}

std::optional<QString> extractMarkedPath(const QString& output)
{
    const qsizetype first = output.indexOf(kMarker);
    if (first < 0)
        return std::nullopt;
    const qsizetype start = first + kMarker.size();
    const qsizetype second = output.indexOf(kMarker, start);
    if (second < 0)
        return std::nullopt;
    const QString path = output.mid(start, second - start).trimmed();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QCoro::Task<std::optional<QString>> captureLoginShellPath(LoginShellOptions options)
{
    const HostPlatform host = options.host ? *options.host : currentHost();
    if (host.isWindows()) {
        const WindowsSystem& windows = options.windows ? *options.windows : windowsSystemFor(host);
        co_return registryPath(windows);
    }

    const EnvMap environment = options.environment ? *options.environment : EnvMap::fromProcess();
    QString shell = options.shellOverride.value_or(QString());
    if (shell.isEmpty())
        shell = environment.valueOr(QStringLiteral("SHELL"));
    if (shell.isEmpty())
        shell = QStringLiteral("/bin/zsh");

    EnvMap childEnvironment = environment;
    childEnvironment.set(QStringLiteral("APP_CORVANE_SHELL_PROBE"), QStringLiteral("1"));

    auto process = std::make_unique<QProcess>();
    process->setProgram(shell);
    process->setArguments(
        { QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-c"), shellPathScript(shell) });
    process->setProcessEnvironment(childEnvironment.toProcessEnvironment());
    if (const auto home = environment.value(QStringLiteral("HOME")); home && !home->isEmpty())
        process->setWorkingDirectory(*home);
    process->setStandardErrorFile(QProcess::nullDevice());
    // An interactive shell and whatever its startup files put in the background must all end
    // with the capture: a session of their own makes them one process group we can kill, and
    // keeps the shell away from our terminal.
    process->setChildProcessModifier([] { ::setsid(); });

    Completer<std::optional<QString>> answer;
    auto buffer = std::make_shared<QString>();
    auto decoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    QProcess* raw = process.get();
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, buffer, decoder, answer]() mutable {
        buffer->append(decoder->decode(raw->readAllStandardOutput()));
        if (auto path = extractMarkedPath(*buffer))
            answer.complete(std::move(path));
        else if (buffer->size() > kMaxShellOutput)
            answer.complete(std::nullopt);
    });
    QObject::connect(raw, &QProcess::finished, raw, [raw, buffer, decoder, answer]() mutable {
        buffer->append(decoder->decode(raw->readAllStandardOutput()));
        answer.complete(extractMarkedPath(*buffer));
    });
    QObject::connect(raw, &QProcess::errorOccurred, raw, [answer](QProcess::ProcessError error) mutable {
        // A shell that crashed or was killed still reports through finished().
        if (error == QProcess::FailedToStart || error == QProcess::ReadError)
            answer.complete(std::nullopt);
    });

    // The group must be killed even after the shell itself has ended, when QProcess no longer
    // knows its pid.
    auto pid = std::make_shared<qint64>(0);
    QObject::connect(raw, &QProcess::started, raw, [raw, pid] { *pid = raw->processId(); });

    process->start(QIODevice::ReadOnly);
    // Startup files that wait for input see its end at once.
    process->closeWriteChannel();
    std::unique_ptr<TimerHandle> limit
        = Clock::instance().schedule(options.timeout, [answer]() mutable { answer.complete(std::nullopt); });

    std::optional<QString> result = co_await answer;
    limit.reset();

    QObject::disconnect(raw, nullptr, raw, nullptr);
    // Killed in every case, even after an answer: an interactive shell may stay alive, and
    // so may what its startup files started.
    if (*pid > 0)
        ::kill(-static_cast<pid_t>(*pid), SIGKILL);
    if (raw->state() != QProcess::NotRunning) {
        raw->kill();
        // The shell is reaped when it has ended, on a later turn of the event loop: the answer,
        // awaited by every search of a tool probe, does not wait for that.
        QProcess* ending = process.release();
        QObject::connect(ending, &QProcess::finished, ending, &QObject::deleteLater);
    }
    co_return result;
}

} // namespace corvane
