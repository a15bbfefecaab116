// Streams log events from the fake runner through RunnerClient into parsed RunnerEvents and
// compares the rate with parsing the same lines with the JSON library alone.
//
//   bench_runner_client [events]   (default 1,000,000)

#include "app/runner/runner_client.h"
#include "app/util/async.h"
#include "fakes/runner/fake_runner_driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

using namespace corvane;

namespace {

// Gives resident memory now, so unlike the peak it can fall again. The second field of statm
// counts resident pages, hence the scaling: 2,500 pages of 4,096 bytes give 2,500 * 4 = 10,000
// KiB. An unreadable file gives 0.
long currentRssKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Adds user and system time over all threads of this process; child processes are not counted.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The kernel's high-water mark in KiB on Linux. It never falls, so it must be read before any
// later work whose memory should stay out of it.
long peakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The lines the fake runner's flood writes, built the same way.
std::vector<std::string> floodLines(qint64 count)
{
    Json params = { { "event", "log" }, { "level", "info" },
        { "scope", { { "label", "server" }, { "id", "s1" } } }, { "time", "2024-01-31T12:00:00.000Z" } };
    params["message"] = "@@";
    const std::string text
        = Json { { "jsonrpc", "2.0" }, { "method", "event" }, { "params", params } }.dump();
    const size_t at = text.find("@@");
    std::vector<std::string> lines;
    lines.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i)
        lines.push_back(text.substr(0, at) + "line " + std::to_string(i) + text.substr(at + 2));
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 count = argc > 1 ? std::atoll(argv[1]) : 1'000'000;

    // Declared before the runner so that it is destroyed after it: the folder outlives the process
    // object that was given its path.
    QTemporaryDir server;
    fake::FakeRunnerProcess runner(server.path());
    if (!runner.start()) {
        std::fprintf(stderr, "bench_runner_client: the fake runner did not start\n");
        return 1;
    }
    std::unique_ptr<RunnerClient> client = runToCompletion(RunnerClient::connect(runner.socketPath()));
    qint64 received = 0;
    qint64 bytes = 0;
    long rssAtTenth = 0;
    long rssAtHalf = 0;
    auto subscription = client->listen([&](const RunnerEvent& event) {
        if (const auto* log = std::get_if<ServerLogEvent>(&event)) {
            bytes += log->record->message.size();
            ++received;
            // Integer division picks the sample points: 100,000 and 500,000 for the default count.
            // Below ten events the first is 0, which is never matched, so that figure stays 0.
            if (received == count / 10)
                rssAtTenth = currentRssKiB();
            else if (received == count / 2)
                rssAtHalf = currentRssKiB();
        }
    });
    const long rssBefore = currentRssKiB();

    const double cpuBefore = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    runner.control(fake::FakeRunnerProcess::Json { { "cmd", "flood" }, { "count", count } });
    // Sleeps until events arrive instead of spinning, which would inflate the CPU figure. The
    // isDone test ends the wait when the client finishes early.
    while (received < count && !client->isDone())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double clientSeconds = double(timer.nsecsElapsed()) / 1e9;
    if (received < count) {
        std::fprintf(
            stderr, "bench_runner_client: the connection ended after %lld events\n", (long long)received);
        return 1;
    }
    // Memory and CPU are read before floodLines, which holds every line at once and would
    // otherwise be charged to the client.
    const long rssAfter = currentRssKiB();
    const long peakAfterClient = peakRssKiB();
    const double clientCpu = cpuSeconds() - cpuBefore;

    const std::vector<std::string> lines = floodLines(count);
    size_t members = 0;
    // Restarted after the lines are built, so only parsing is timed.
    timer.restart();
    for (const std::string& line : lines)
        members += Json::parse(line)["params"].size();
    const double parserSeconds = double(timer.nsecsElapsed()) / 1e9;

    // Both rates share the count, so their ratio is parser time over client time: 1 s against 2 s
    // gives 0.50.
    const double clientRate = double(count) / clientSeconds;
    const double parserRate = double(count) / parserSeconds;
    std::printf("events:                %lld (%lld message characters, %zu members parsed)\n",
        (long long)count, (long long)bytes, members);
    std::printf("client (socket->event): %.0f events/s (%.2f s, %.2f s of CPU in this process)\n", clientRate,
        clientSeconds, clientCpu);
    std::printf("JSON parse alone:       %.0f lines/s (%.2f s)\n", parserRate, parserSeconds);
    std::printf("ratio client/parser:    %.2f (target >= 0.50)\n", clientRate / parserRate);
    std::printf("RSS KiB while streaming: before %ld, at 10%% %ld, at 50%% %ld, after %ld; peak %ld\n",
        rssBefore, rssAtTenth, rssAtHalf, rssAfter, peakAfterClient);
    client->close();
    return 0;
}
