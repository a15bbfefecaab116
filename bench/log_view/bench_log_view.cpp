// The server log view under a flooding runner: events appended to a log at its cap while the
// view is shown and catches up once per display frame (painting what is in view), beside the log
// model taking the same events with nobody looking; then re-filtering the full log by level and
// by text in the view, beside the model's own filtering of the same items. Memory is printed at
// the cap before and after the flood.

#include "app/theme/app_theme.h"
#include "app/ui/server_log/log_list_view.h"
#include "app/ui/server_log/log_rows.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/ui/server_log/server_log_view.h"
#include "bench/support/process_memory.h"
#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace corvane;
using bench::memoryKiB;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kFloodEvents = 1'000'000;
constexpr auto kFrame = std::chrono::microseconds(16'667);

const RunnerTime kStart = RunnerTime(std::chrono::seconds(1'700'000'000));

// A runner's traffic: mostly requests, some warnings and errors with a trace, a few operations.
RunnerEvent event(int i)
{
    const RunnerTime time = kStart + std::chrono::microseconds(i * 50);
    if (i % 97 == 0) {
        auto operation = std::make_shared<RunnerOperation>();
        operation->label = QStringLiteral("Hot reload");
        operation->success = i % 3 != 0;
        operation->duration = std::chrono::milliseconds(300 + i % 900);
        operation->completedAt = time;
        return OperationCompletedEvent { QStringLiteral("op-%1").arg(i), operation };
    }
    auto record = std::make_shared<RunnerLogRecord>();
    record->time = time;
    record->label = QStringLiteral("http");
    if (i % 53 == 0) {
        record->level = RunnerLogLevel::error;
        record->message = QStringLiteral("Unhandled exception in items.list (request %1)").arg(i);
        record->error = QStringLiteral("PostgreSQLException: relation \"items\" does not exist");
        record->stackTrace = QStringLiteral(
            "#0 ItemsEndpoint.list (items_endpoint.dart:24:7)\n#1 Session.run (session.dart:311:18)");
    } else if (i % 11 == 0) {
        record->level = RunnerLogLevel::warning;
        record->message
            = QStringLiteral("Slow query on items took %1 ms (request %2)").arg(800 + i % 700).arg(i);
    } else {
        record->level = i % 5 == 0 ? RunnerLogLevel::debug : RunnerLogLevel::info;
        record->message = QStringLiteral("GET /api/items?page=%1 200 in %2 ms (request %3)")
                              .arg(i % 40)
                              .arg(i % 17)
                              .arg(i);
    }
    return ServerLogEvent { record };
}

double secondsSince(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// Fills the log to its caps: the application's own lines and the runner's items.
void fillToCap(RunnerLog& log, std::vector<RunnerEvent>& events)
{
    for (size_t i = 0; i < RunnerLog::kMaxEntries; ++i)
        log.addLocal(QStringLiteral("Local line %1").arg(i), RunnerLogLevel::info, std::nullopt,
            kStart - std::chrono::seconds(10) + std::chrono::microseconds(i));
    for (size_t i = 0; i < RunnerLog::kMaxEntries; ++i)
        log.applyEvent(events[i]);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds per run of `work`, the median of `runs`.
double timeMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Steady::now();
        work();
        times.push_back(secondsSince(start) * 1000);
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    tovril::ensureKitFonts();
    std::vector<RunnerEvent> events;
    events.reserve(kFloodEvents + RunnerLog::kMaxEntries);
    for (int i = 0; i < kFloodEvents + int(RunnerLog::kMaxEntries); ++i)
        events.push_back(event(i));

    // The model alone, at its cap, with a listener that reads nothing.
    double modelRate = 0;
    {
        RunnerLog log;
        fillToCap(log, events);
        int calls = 0;
        QObject::connect(&log, &ChangeNotifier::changed, [&] { ++calls; });
        const auto start = Steady::now();
        for (int i = 0; i < kFloodEvents; ++i)
            log.applyEvent(events[RunnerLog::kMaxEntries + size_t(i)]);
        modelRate = kFloodEvents / secondsSince(start);
        std::printf("log model alone: %d events at the cap in %.3f s = %.0f events/s\n", kFloodEvents,
            kFloodEvents / modelRate, modelRate);
    }

    // The view shown over a log at its cap; a display frame every 16.7 ms of wall time lets it
    // catch up and paint.
    tovril::TestTicker ticker;
    tovril::ScopedTicker scopedTicker(ticker);
    RunnerLog log;
    LogViewController controller;
    fillToCap(log, events);
    QWidget window;
    new tovril::TovrilThemeScope(&window, buildLightTheme());
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ServerLogView(&log, ServerLogSource {}, &controller);
    layout->addWidget(view);
    window.resize(900, 700);
    window.show();
    QApplication::processEvents();
    const auto [rssBefore, peakBefore] = memoryKiB();

    int frames = 0;
    double frameSeconds = 0;
    double slowestFrame = 0;
    double catchUpSeconds = 0;
    const auto start = Steady::now();
    auto lastFrame = start;
    for (int i = 0; i < kFloodEvents; ++i) {
        log.applyEvent(events[RunnerLog::kMaxEntries + size_t(i)]);
        const auto now = Steady::now();
        if (now - lastFrame >= kFrame) {
            ticker.frame();
            const auto caughtUp = Steady::now();
            QApplication::processEvents();
            lastFrame = Steady::now();
            const double spent = std::chrono::duration<double>(lastFrame - now).count();
            catchUpSeconds += std::chrono::duration<double>(caughtUp - now).count();
            frameSeconds += spent;
            slowestFrame = std::max(slowestFrame, spent);
            ++frames;
        }
    }
    ticker.frame();
    QApplication::processEvents();
    const double viewRate = kFloodEvents / secondsSince(start);
    const auto [rssAfter, peakAfter] = memoryKiB();
    std::printf(
        "shown log view: %d events at the cap = %.0f events/s (%.0f%% of the model's), %d frames, "
        "%.2f ms per frame on average (%.2f ms catching up, the rest painting), slowest %.2f ms, %d rows\n",
        kFloodEvents, viewRate, 100 * viewRate / modelRate, frames,
        frames ? frameSeconds / frames * 1000 : 0.0, frames ? catchUpSeconds / frames * 1000 : 0.0,
        slowestFrame * 1000, view->visibleRowCount());
    std::printf("memory at the cap: rss %ld KiB before the flood, %ld KiB after (peak %ld KiB)\n", rssBefore,
        rssAfter, peakAfter);

    // Re-filtering the full log (10,000 items), in the view and by the model's filter alone.
    const std::shared_ptr<const RunnerLog::ItemList> items = log.serverItems();
    const auto modelFilter = [&](RunnerLogLevel minimum, const QString& query) {
        std::vector<ServerLogItemPtr> kept;
        for (const ServerLogItemPtr& item : *items) {
            if (serverItemVisible(*item, minimum, query))
                kept.push_back(item);
        }
        return kept.size();
    };
    constexpr int kRuns = 9;
    size_t keptWarning = 0;
    const double modelLevel = timeMs(kRuns, [&] {
        keptWarning = modelFilter(RunnerLogLevel::warning, QString());
        keptWarning += modelFilter(RunnerLogLevel::debug, QString());
    }) / 2;
    const double viewLevel = timeMs(kRuns, [&] {
        controller.setLevel(LogLevelFilter::warning);
        controller.setLevel(LogLevelFilter::debug);
    }) / 2;
    std::printf("re-filter %zu items by level: view %.2f ms, model's filter alone %.2f ms\n", items->size(),
        viewLevel, modelLevel);
    const QString query = QStringLiteral("slow query");
    size_t keptText = 0;
    const double modelText = timeMs(kRuns, [&] { keptText = modelFilter(RunnerLogLevel::debug, query); });
    const double viewText = timeMs(kRuns, [&] {
        view->setSearchText(query);
        view->setSearchText(QString());
    }) / 2;
    std::printf("re-filter %zu items by text (%zu match): view %.2f ms, model's filter alone %.2f ms\n",
        items->size(), keptText, viewText, modelText);
    return 0;
}
