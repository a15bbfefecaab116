// Appends runner records to the server log and prints the append rate beside a plain capped
// queue fed the same records, the memory the process holds as the log fills up and then stays
// at its cap, and what a view pays that reads the merged server items after every append.

#include "app/runner/runner_log.h"
#include "bench/support/paired_runs.h"
#include "bench/support/process_memory.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

using namespace corvane;
using corvane::bench::memoryKiB;

namespace {

std::shared_ptr<RunnerLogRecord> makeRecord(int i)
{
    static const QString message = QStringLiteral("GET /api/items 200 in 3 ms (request 0123456789)");
    static const RunnerTime base = RunnerTime(std::chrono::seconds(1'700'000'000));
    auto record = std::make_shared<RunnerLogRecord>();
    record->time = base + std::chrono::microseconds(i);
    record->message = message;
    record->label = QStringLiteral("http");
    return record;
}

double secondsSince(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The least any bounded log can do: the same records, allocated the same way, in a deque that
// drops its oldest entry at the same cap. Gives appends per second.
double cappedQueueRate(int appends)
{
    std::deque<std::shared_ptr<const RunnerLogRecord>> queue;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 1; i <= appends; ++i) {
        queue.push_back(makeRecord(i));
        if (queue.size() > RunnerLog::kMaxEntries)
            queue.pop_front();
    }
    return appends / secondsSince(started);
}

// Appends to `log` as the runner's records arrive; the log's memory is printed at a few counts
// when `printMemory` is set. Gives appends per second.
double runnerLogRate(RunnerLog& log, int appends, bool printMemory)
{
    const auto started = std::chrono::steady_clock::now();
    for (int i = 1; i <= appends; ++i) {
        log.applyEvent(ServerLogEvent { makeRecord(i) });
        if (printMemory && (i == 10'000 || i == 100'000 || i == 500'000 || i == appends)) {
            const auto [rss, peak] = memoryKiB();
            std::printf("after %7d appends: rss %6ld KiB, peak %6ld KiB, %zu items kept\n", i, rss, peak,
                log.serverItems()->size());
        }
    }
    return appends / secondsSince(started);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kAppends = 1'000'000;
    constexpr int kRounds = 5;

    // The first log fills up to its cap and stays there; its memory is printed on the way.
    RunnerLog log;
    int listenerCalls = 0;
    // A listener, as the log view has one; it reads nothing so only appending is measured.
    QObject::connect(&log, &ChangeNotifier::changed, [&] { ++listenerCalls; });
    (void)runnerLogRate(log, kAppends, true);

    // Then each round appends as many records to a fresh log and to the plain queue, in turns.
    std::vector<double> queueRates;
    std::vector<double> logRates;
    const bench::RatioSummary ratio = bench::alternate(
        kRounds,
        [&] {
            queueRates.push_back(cappedQueueRate(kAppends));
            return queueRates.back();
        },
        [&] {
            RunnerLog fresh;
            QObject::connect(&fresh, &ChangeNotifier::changed, [&] { ++listenerCalls; });
            logRates.push_back(runnerLogRate(fresh, kAppends, false));
            return logRates.back();
        });
    const double logRate = bench::median(logRates);
    std::printf("plain capped queue: %10.0f appends/s (median of %d runs of %d)\n", bench::median(queueRates),
        kRounds, kAppends);
    std::printf("runner_log:         %10.0f appends/s (median; listener called %d times in all)\n", logRate,
        listenerCalls);
    bench::printRatio("rate runner_log/queue:", ratio, nullptr);

    // A view that reads the merged items after every append, with the log full: the merge of the
    // local lines and the runner items is what it pays on top of the append.
    constexpr int kViewedAppends = 20'000;
    std::size_t seen = 0;
    const auto viewed = std::chrono::steady_clock::now();
    for (int i = 1; i <= kViewedAppends; ++i) {
        log.applyEvent(ServerLogEvent { makeRecord(kAppends + i) });
        seen += log.serverItems()->size();
    }
    const double viewedSeconds = secondsSince(viewed);
    std::printf("append + read of the merged %zu server items: %.2f us each = %.0f appends/s, %.1f x a bare "
                "append\n",
        seen / kViewedAppends, viewedSeconds / kViewedAppends * 1e6, kViewedAppends / viewedSeconds,
        (viewedSeconds / kViewedAppends) * logRate);
    return 0;
}
