// Start-up time: from launching app_corvane to its first painted start page, beside a bare Qt
// window program launched the same way, and the ratio of the two. For context only, the same
// bare window drawing one line in the bundled Inter (bench_text_window) is timed too: it shows
// what text by itself costs; the headline ratio stays against the bare window. App Corvane runs with the
// stand-in tools and a home of its own (as scripts/demo does), so the start page is what it
// shows. Also reports whether the browser engine had started a process by then (it must not:
// the engine starts when the preview is first shown).
//
//   bench_startup [runs]        (default 7; without a display it runs offscreen)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// The processes whose parent is `pid` and whose name mentions the browser engine.
int browserEngineChildren(qint64 pid)
{
    int found = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        const int close = text.lastIndexOf(QLatin1Char(')'));
        const QString name
            = text.mid(text.indexOf(QLatin1Char('(')) + 1, close - text.indexOf(QLatin1Char('(')) - 1);
        const QStringList rest = text.mid(close + 2).split(QLatin1Char(' '));
        if (rest.size() > 1 && rest[1].toLongLong() == pid && name.contains(QStringLiteral("WebEngine")))
            ++found;
    }
    return found;
}

struct Run {
    double ms = 0;
    int engineProcesses = 0;
};

// Launches `program` and times it up to the line "painted"; none when it never comes.
std::optional<Run> timeToPaint(const QString& program, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(10'000))
        return std::nullopt;
    QByteArray seen;
    std::optional<Run> run;
    while (clock.elapsed() < 30'000) {
        if (!process.waitForReadyRead(30'000 - int(clock.elapsed())))
            break;
        seen += process.readAllStandardOutput();
        if (seen.contains("painted\n")) {
            run = Run { clock.nsecsElapsed() / 1e6, browserEngineChildren(process.processId()) };
            break;
        }
    }
    process.terminate();
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished(5'000);
    }
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    const QString bin = QCoreApplication::applicationDirPath();

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    if (!base.contains(QStringLiteral("DISPLAY")) && !base.contains(QStringLiteral("WAYLAND_DISPLAY")))
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QTemporaryDir home;
    QProcessEnvironment appEnvironment = base;
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        appEnvironment.insert(QString::fromLatin1(name), folder);
    }
    appEnvironment.insert(QStringLiteral("PATH"),
        bin + QStringLiteral("/fake-toolchain/bin:") + base.value(QStringLiteral("PATH")));
    appEnvironment.insert(QStringLiteral("CORVANE_REPORT_FIRST_PAINT"), QStringLiteral("1"));

    std::vector<double> bare;
    std::vector<double> text;
    std::vector<double> corvane;
    int engineProcesses = 0;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Run> window = timeToPaint(bin + QStringLiteral("/bench_bare_window"), base);
        const std::optional<Run> textWindow = timeToPaint(bin + QStringLiteral("/bench_text_window"), base);
        const std::optional<Run> start = timeToPaint(bin + QStringLiteral("/app_corvane"), appEnvironment);
        if (!window || !textWindow || !start) {
            std::fprintf(stderr, "bench_startup: run %d: %s did not paint within 30 s\n", i + 1,
                !window           ? "the bare window"
                    : !textWindow ? "the bare window with text"
                                  : "App Corvane's start page");
            return 1;
        }
        bare.push_back(window->ms);
        text.push_back(textWindow->ms);
        corvane.push_back(start->ms);
        engineProcesses = std::max(engineProcesses, start->engineProcesses);
    }
    const double bareMs = median(bare);
    const double corvaneMs = median(corvane);
    const double textMs = median(text);
    std::printf("platform: %s, %d runs (medians)\n",
        qPrintable(base.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default"))), runs);
    std::printf("bare Qt window, launch to first paint:   %8.1f ms\n", bareMs);
    std::printf("App Corvane, launch to start page paint: %8.1f ms\n", corvaneMs);
    std::printf("ratio: %.2fx\n", bareMs > 0 ? corvaneMs / bareMs : 0.0);
    std::printf(
        "  context: the bare window drawing one line in the bundled Inter: %.1f ms (App Corvane %.2fx)\n",
        textMs, textMs > 0 ? corvaneMs / textMs : 0.0);
    std::printf("browser engine processes at the start page: %d\n", engineProcesses);
    return 0;
}
