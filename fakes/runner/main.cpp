// `vellmarch` as the tests need it: `--version`, and `runner start --directory <server>`, which
// runs the fake development runner in this very process (no wrapper, so the launched pid is the
// runner's pid).

#include "fakes/runner/fake_cloud.h"
#include "fakes/runner/fake_create.h"
#include "fakes/runner/fake_runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

int g_signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 't';
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

int usage()
{
    std::fprintf(stderr,
        "usage: vellmarch --version | vellmarch create <name> ... | vellmarch runner start --directory "
        "<server> | vellmarch cloud launch\n");
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        // A "<program>.version" file beside the name we were started under replaces the
        // answer, so that one build of the fake can stand for any installed version.
        QFile custom(QString::fromLocal8Bit(argv[0]) + QStringLiteral(".version"));
        if (custom.open(QIODevice::ReadOnly)) {
            std::fwrite(custom.readAll().constData(), 1, static_cast<size_t>(custom.size()), stdout);
            return 0;
        }
        std::printf("Vellmarch CLI 9.9.9\n");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "cloud") == 0 && std::strcmp(argv[2], "launch") == 0)
        return fake::runCloudLaunch();
    if (argc >= 2 && std::strcmp(argv[1], "create") == 0)
        return fake::runCreate(argc, argv);
    if (argc < 5 || std::strcmp(argv[1], "runner") != 0 || std::strcmp(argv[2], "start") != 0
        || std::strcmp(argv[3], "--directory") != 0)
        return usage();

    QCoreApplication app(argc, argv);
    fake::Json scenario = fake::Json::object();
    if (const char* path = std::getenv("FAKE_RUNNER_SCENARIO"); path && *path) {
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "runner: cannot read scenario %s\n", path);
            return 66;
        }
        scenario = fake::Json::parse(file.readAll().toStdString(), nullptr, false);
        if (scenario.is_discarded()) {
            std::fprintf(stderr, "runner: scenario %s is not JSON\n", path);
            return 65;
        }
    }

    fake::FakeRunner runner(QString::fromLocal8Bit(argv[4]), scenario);
    if (::pipe(g_signalPipe) != 0)
        return 71;
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &runner, [&runner] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        runner.onSigterm();
    });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    const int early = runner.start();
    if (early >= 0)
        return early;
    return app.exec();
}
