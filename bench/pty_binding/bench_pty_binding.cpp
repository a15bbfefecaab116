// Streams one byte pattern from a child under a pseudo-terminal twice: straight through the
// native library to a consumer thread, then through the binding to a consumer on the Qt loop.
// Both consumers check every byte in order. Prints the rates, their ratio, the peak memory the
// binding run added and the bytes lost or out of place (both must be 0).
#include "packages/termwell/lib/pty_driver.h"
#include "packages/termwell/lib/pty_exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t kFullStream = 1ull << 30;
constexpr double kBudgetSeconds = 8.5; // per run, so that both runs fit in about 20 s

// The pattern repeats every 251 bytes, so a lost or repeated byte shows up as out of place.
std::uint8_t patternByte(unsigned phase) { return static_cast<std::uint8_t>((phase * 31 + 7) % 251); }

struct PatternChecker {
    std::uint64_t bytes = 0;
    std::uint64_t mismatches = 0;
    unsigned phase = 0;

    void feed(const char* data, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i) {
            if (static_cast<std::uint8_t>(data[i]) != patternByte(phase))
                ++mismatches;
            if (++phase == 251)
                phase = 0;
        }
        bytes += length;
    }
};

int runChild(std::uint64_t total)
{
    termios attributes {};
    if (tcgetattr(1, &attributes) == 0) {
        cfmakeraw(&attributes);
        tcsetattr(1, TCSANOW, &attributes);
    }
    std::vector<std::uint8_t> block(251 * 262);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = patternByte(static_cast<unsigned>(i % 251));
    std::uint64_t sent = 0;
    while (sent < total) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(251 * 261, total - sent));
        const ssize_t n = write(1, block.data() + sent % 251, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        sent += static_cast<std::uint64_t>(n);
    }
    return 0;
}

struct Result {
    std::uint64_t bytes = 0;
    std::uint64_t mismatches = 0;
    double seconds = 0;
    QString error;
    [[nodiscard]] double rate() const { return seconds > 0 ? static_cast<double>(bytes) / seconds : 0; }
};

std::int64_t statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
    }
    return -1;
}

void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The native library with the smallest consumer there is: the posting entry copies each chunk
// into a queue, and a consumer thread checks it and gives its credit back.
namespace native {

std::mutex mutex;
std::condition_variable arrived;
std::deque<QByteArray> chunks;
bool outputClosed = false;
bool sessionClosed = false;

std::int32_t post(std::int64_t, const ::PtyArrayMessage* message)
{
    const std::int32_t code = message->values[0].value.int32Value;
    std::lock_guard lock(mutex);
    if (code == PTY_EVENT_OUTPUT) {
        const auto& bytes = message->values[1].value.bytes;
        chunks.emplace_back(reinterpret_cast<const char*>(bytes.data), static_cast<qsizetype>(bytes.length));
    } else if (code == PTY_EVENT_OUTPUT_CLOSED) {
        outputClosed = true;
    } else if (code == PTY_EVENT_SESSION_CLOSED) {
        sessionClosed = true;
    }
    arrived.notify_all();
    return 1;
}

Result run(const termwell::NativePtyApi& api, const QByteArray& self, std::uint64_t total)
{
    static ::PtyRuntimeEntry entries[] = { { PTY_RUNTIME_POST_ARRAY, reinterpret_cast<void*>(&post) } };
    static ::PtyRuntimeApi runtime { PTY_RUNTIME_API_MAJOR, 0, 1, entries };
    api.initializeRuntimeApi(&runtime);
    {
        std::lock_guard lock(mutex);
        chunks.clear();
        outputClosed = sessionClosed = false;
    }
    const QByteArray count = QByteArray::number(static_cast<qulonglong>(total));
    const char* arguments[] = { "--child", count.constData(), nullptr };
    ::PtySpawnOptions options {};
    options.program = self.constData();
    options.arguments = arguments;
    options.argumentCount = 2;
    options.size = ::PtySize { 24, 80, 0, 0 };
    options.inputWindow = termwell::kInputWindowBytes;
    options.outputWindow = termwell::kOutputWindowBytes;
    options.replyPort = 1;
    ::PtySession* session = nullptr;
    ::PtyError error {};
    Result result;
    QElapsedTimer timer;
    timer.start();
    if (api.sessionStart(&options, &session, &error) != 1) {
        result.error = QString::fromLatin1(error.message);
        return result;
    }
    PatternChecker checker;
    for (;;) {
        QByteArray chunk;
        {
            std::unique_lock lock(mutex);
            arrived.wait(lock, [] { return !chunks.empty() || outputClosed; });
            if (chunks.empty())
                break;
            chunk = std::move(chunks.front());
            chunks.pop_front();
        }
        checker.feed(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        api.sessionAckOutput(session, static_cast<std::uint64_t>(chunk.size()));
    }
    result.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    api.sessionBeginClose(session);
    {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [] { return sessionClosed; });
    }
    api.sessionRelease(session);
    result.bytes = checker.bytes;
    result.mismatches = checker.mismatches;
    return result;
}

} // namespace native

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
    } catch (const corvane::Failure& failure) {
        result.error = failure.text();
    }
    result.bytes = checker.bytes;
    result.mismatches = checker.mismatches;
    co_return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(std::strtoull(argv[2], nullptr, 10));

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    const termwell::NativePtyApi* api = nullptr;
    try {
        api = &termwell::FfiPtyDriver::instance().bindings();
    } catch (const corvane::Failure& failure) {
        std::fprintf(stderr, "bench_pty_binding: %s\n", qPrintable(failure.text()));
        return 1;
    }

    // A short probe sizes the stream so that each run stays within its budget.
    const Result probe = native::run(*api, self.toLocal8Bit(), 64ull << 20);
    const std::uint64_t total = std::max<std::uint64_t>(64ull << 20,
        std::min<std::uint64_t>(kFullStream, static_cast<std::uint64_t>(probe.rate() * kBudgetSeconds)));

    const Result alone = native::run(*api, self.toLocal8Bit(), total);
    const std::int64_t rssBefore = statusKiB("VmRSS:");
    resetPeakMemory();
    const Result binding = QCoro::waitFor(runBinding(self, total));
    const std::int64_t peak = statusKiB("VmHWM:");
    for (const Result* run : { &alone, &binding }) {
        if (!run->error.isEmpty()) {
            std::fprintf(stderr, "bench_pty_binding: %s\n", qPrintable(run->error));
            return 1;
        }
    }

    std::printf("bytes written by the child: %llu (%s)\n", static_cast<unsigned long long>(total),
        total == kFullStream ? "1 GiB" : "what fits in the time budget");
    std::printf("native library alone:       %8.1f MB/s\n", alone.rate() / 1e6);
    std::printf("through the binding:        %8.1f MB/s\n", binding.rate() / 1e6);
    std::printf("ratio binding/native:       %8.2f  (target >= 0.70)\n",
        alone.rate() > 0 ? binding.rate() / alone.rate() : 0.0);
    std::printf("peak memory added:          %lld KiB (output window %llu KiB, input window %llu KiB)\n",
        static_cast<long long>(peak - rssBefore),
        static_cast<unsigned long long>(termwell::kOutputWindowBytes >> 10),
        static_cast<unsigned long long>(termwell::kInputWindowBytes >> 10));
    const std::uint64_t lost = total - std::min(total, binding.bytes);
    std::printf("binding bytes lost: %llu, out of place: %llu; native alone lost: %llu, out of place: %llu\n",
        static_cast<unsigned long long>(lost), static_cast<unsigned long long>(binding.mismatches),
        static_cast<unsigned long long>(total - std::min(total, alone.bytes)),
        static_cast<unsigned long long>(alone.mismatches));
    return lost == 0 && binding.mismatches == 0 ? 0 : 1;
}
