// Streams one byte pattern from a child under a pseudo-terminal, in turns over several rounds:
// straight through the native library to the leanest reader there is (inside the library's
// posting entry), and through the binding to a consumer on the Qt loop. Both consumers check
// every byte in order. Prints the median rates, the median ratio with its range, the peak memory
// a binding run added and the bytes lost or out of place (both must be 0).
#include "bench/support/paired_runs.h"
#include "bench/support/process_memory.h"
#include "bench/support/pty_pattern_stream.h"
#include "packages/termwell/lib/native_api.h"
#include "packages/termwell/lib/pty_driver.h"
#include "packages/termwell/lib/pty_exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t kFullStream = 1ull << 30;
constexpr int kRounds = 5;
constexpr double kBudgetSeconds = 2.0; // per native run, so that every round fits in about 25 s

using corvane::bench::PatternChecker;
using Result = corvane::bench::StreamResult;

void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The native library alone, with the leanest consumer there is.
Result runNative(const termwell::NativePtyApi& api, const std::string& self, std::uint64_t total)
{
    const corvane::bench::NativeStreamCalls calls { api.initializeRuntimeApi, api.sessionStart,
        api.sessionAckOutput, api.sessionBeginClose, api.sessionRelease };
    Result result = corvane::bench::streamNativeSession(
        calls, self, total, termwell::kInputWindowBytes, termwell::kOutputWindowBytes);
    // The library posts every session's events through one table: the binding's sessions would
    // post to the native reader (and stall) unless the binding's own table is put back.
    api.initializeRuntimeApi(termwell::runtimeApiData());
    return result;
}

QCoro::Task<Result> runBinding(QString self, std::uint64_t total)
{
    Result result;
    termwell::PtySpawnOptions options;
    options.executable = self;
    options.arguments = { QStringLiteral("--child"), QString::number(total) };
    PatternChecker checker;
    QElapsedTimer timer;
    timer.start();
    try {
        std::unique_ptr<termwell::PtySession> session = co_await termwell::Pty::spawn(options);
        session->output().listen([&](const QByteArray& chunk) {
            checker.feed(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        });
        (void)co_await session->done();
        result.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        co_await session->close();
    } catch (const embedder::Failure& failure) {
        result.error = failure.text().toStdString();
    }
    result.bytes = checker.bytes;
    result.mismatches = checker.mismatches;
    co_return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return corvane::bench::runPatternChild(std::strtoull(argv[2], nullptr, 10));

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const termwell::NativePtyApi* api = nullptr;
    try {
        api = &termwell::FfiPtyDriver::instance().bindings();
    } catch (const embedder::Failure& failure) {
        std::fprintf(stderr, "bench_pty_binding: %s\n", qPrintable(failure.text()));
        return 1;
    }

    // A short probe sizes the stream so that each run stays within its budget.
    const Result probe = runNative(*api, self.toStdString(), 64ull << 20);
    const std::uint64_t total = std::max<std::uint64_t>(64ull << 20,
        std::min<std::uint64_t>(kFullStream, static_cast<std::uint64_t>(probe.rate() * kBudgetSeconds)));

    std::vector<Result> alone;
    std::vector<Result> bindings;
    std::int64_t rssBefore = 0;
    std::int64_t peak = 0;
    const corvane::bench::RatioSummary ratio = corvane::bench::alternate(
        kRounds,
        [&] {
            alone.push_back(runNative(*api, self.toStdString(), total));
            return alone.back().rate();
        },
        [&] {
            // Memory is measured over the first binding run, before anything of it is reused.
            const bool first = bindings.empty();
            if (first) {
                rssBefore = corvane::bench::memoryKiB().first;
                resetPeakMemory();
            }
            bindings.push_back(QCoro::waitFor(runBinding(self, total)));
            if (first)
                peak = corvane::bench::memoryKiB().second;
            return bindings.back().rate();
        });
    const corvane::bench::StreamTotals native = corvane::bench::tally(alone, total);
    const corvane::bench::StreamTotals binding = corvane::bench::tally(bindings, total);
    for (const corvane::bench::StreamTotals* side : { &native, &binding }) {
        if (!side->error.empty()) {
            std::fprintf(stderr, "bench_pty_binding: %s\n", side->error.c_str());
            return 1;
        }
    }

    std::printf("bytes written by the child per run: %llu (%s)\n", static_cast<unsigned long long>(total),
        total == kFullStream ? "1 GiB" : "what fits in the time budget");
    std::printf("native library alone:       %8.1f MB/s (median)\n",
        corvane::bench::median(native.megabytesPerSecond));
    std::printf("through the binding:        %8.1f MB/s (median)\n",
        corvane::bench::median(binding.megabytesPerSecond));
    corvane::bench::printRatio("ratio binding/native:      ", ratio, "(target >= 0.70)");
    std::printf("peak memory added:          %lld KiB (output window %llu KiB, input window %llu KiB)\n",
        static_cast<long long>(peak - rssBefore),
        static_cast<unsigned long long>(termwell::kOutputWindowBytes >> 10),
        static_cast<unsigned long long>(termwell::kInputWindowBytes >> 10));
    std::printf("binding bytes lost: %llu, out of place: %llu; native alone lost: %llu, out of place: %llu\n",
        static_cast<unsigned long long>(binding.lost), static_cast<unsigned long long>(binding.misplaced),
        static_cast<unsigned long long>(native.lost), static_cast<unsigned long long>(native.misplaced));
    return binding.lost == 0 && binding.misplaced == 0 ? 0 : 1;
}
