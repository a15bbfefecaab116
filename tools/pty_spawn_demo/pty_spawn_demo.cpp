// Runs one program under a pseudo-terminal from a Qt event loop and prints what happens:
// every output chunk, the exit and the close.
//
//   pty_spawn_demo [--cwd DIR] -- PROGRAM [ARGUMENT...]
#include "app/util/failure.h"
#include "packages/termwell/lib/pty_driver.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

// Keeps each chunk on one line and stops the child's control sequences from acting on this
// terminal: an escape byte followed by "[" prints as \x1b[. Bytes from 0x7f up are escaped one by
// one, so UTF-8 text shows as hex.
QString visible(const QByteArray& chunk)
{
    QString text;
    for (char c : chunk) {
        // Plain char may be signed, and a byte such as 0xC3 would then be formatted as a negative
        // number.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            text += QStringLiteral("\\n");
        else if (byte == '\r')
            text += QStringLiteral("\\r");
        else if (byte < 0x20 || byte >= 0x7f)
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(c);
    }
    return text;
}

// Takes the options by value so they live in the coroutine's frame while it is suspended. The
// result follows the shell's convention: the program's own exit code, 128 plus the signal number
// (signal 9 gives 137), or 127 when an exception is caught.
QCoro::Task<int> run(termwell::PtySpawnOptions options)
{
    try {
        std::unique_ptr<termwell::PtySession> session = co_await termwell::Pty::spawn(options);
        std::printf("spawned pid %lld\n", static_cast<long long>(session->pid()));
        // Subscribes before waiting for the exit, so chunks are printed while the coroutine is
        // suspended.
        session->output().listen([](const QByteArray& chunk) {
            std::printf(
                "output %lld bytes: %s\n", static_cast<long long>(chunk.size()), qPrintable(visible(chunk)));
        });
        const termwell::PtyExit exit = co_await session->done();
        std::printf("exit %s\n", qPrintable(exit.toString()));
        co_await session->close();
        std::printf("closed\n");
        co_return exit.isSignal() ? 128 + static_cast<int>(exit.value()) : static_cast<int>(exit.value());
    } catch (...) {
        std::fprintf(
            stderr, "pty_spawn_demo: %s\n", qPrintable(corvane::failureText(std::current_exception())));
        co_return 127;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Line buffering makes each event appear as it happens, even when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList args = app.arguments().mid(1);
    termwell::PtySpawnOptions options;
    while (!args.isEmpty() && args.first() != QStringLiteral("--")) {
        const QString option = args.takeFirst();
        if (option == QStringLiteral("--cwd") && !args.isEmpty())
            options.workingDirectory = args.takeFirst();
        else {
            std::fprintf(stderr, "usage: pty_spawn_demo [--cwd DIR] -- PROGRAM [ARGUMENT...]\n");
            return 2;
        }
    }
    // Drops the "--" itself. An empty list here means there was no separator, and the next check
    // reports that as well as a missing program.
    if (!args.isEmpty())
        args.removeFirst();
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: pty_spawn_demo [--cwd DIR] -- PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    options.executable = args.takeFirst();
    options.arguments = args;
    // The child gets this program's environment, passed on explicitly as the binding requires.
    std::vector<std::pair<QString, QString>> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys())
        environment.emplace_back(key, system.value(key));
    options.environment = termwell::PtyReplacedEnvironment(std::move(environment));

    int status = 0;
    // Starts the run from inside the event loop, because a quit() issued before exec() has no
    // effect and the program would then never end.
    QTimer::singleShot(0, &app, [&] {
        // The lambda captures nothing and takes parameters instead: its object is gone at the end
        // of this statement, while the coroutine keeps its parameters. The reference to status
        // stays valid because main() waits in exec().
        [](termwell::PtySpawnOptions opts, int& out) -> QCoro::Task<> {
            out = co_await run(std::move(opts));
            QCoreApplication::quit();
        }(options, status);
    });
    app.exec();
    return status;
}
