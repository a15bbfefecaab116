// The preview's first paint: from the moment the runner reports the client app's address to the
// app's first painted content in the phone, in the real preview pane (its bridge to the browser,
// its readiness wait, its phone), beside a bare browser view loading the same page in a window
// of the phone screen's size. Each run is a process of its own, so both pay the browser engine's
// start as a person's first preview does; the two kinds alternate and the medians are compared.
// The pane's page counts as painted once a person sees it: the status overlay over it is gone.
// Beside each figure, the longest time the UI thread did not turn from the window's show to the
// paint (a 4 ms probe timer that came late).
//
//   bench_preview_paint [runs]        (default 7)
//   bench_preview_paint --pane|--bare (one run; prints "ms <figure>")

#include "app/preview/preview_mode_controller.h"
#include "app/preview/preview_pane.h"
#include "app/preview/preview_status_overlay.h"
#include "app/theme/app_theme.h"
#include "app/util/preferences.h"
#include "embedder/binary_messenger.h"
#include "embedder/native_view_registry.h"
#include "fakes/runner/fake_client_page.h"
#include "fakes/runtime_views/fake_runtime_views.h"
#include "packages/brisquel/lib/webview.h"
#include "packages/brisquel/native/brisquel_qt_plugin.h"
#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr double kTargetRatio = 1.5;
constexpr int kRunLimitMs = 30'000;
// What the preview itself takes as the client app having started: its content is in the page.
const QString kContentShown
    = QStringLiteral("document.querySelector('flutter-view') != null && window.$dartMainExecuted === true");

// The longest gap between two turns of the UI thread's event loop since the probe started.
class StallProbe {
public:
    StallProbe()
    {
        m_last.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_last.nsecsElapsed() / 1e6);
            m_last.restart();
        });
        m_timer.start(4);
    }
    [[nodiscard]] double longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    double m_longest = 0;
};

StallProbe* stallProbe = nullptr;

// Looks at `view()` every few milliseconds until it is on screen with the app's content in it,
// then prints the time since `clock` started and quits.
void reportFirstPaint(const QElapsedTimer& clock, std::function<QWebEngineView*()> view)
{
    auto* timer = new QTimer(qApp);
    auto asking = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, qApp, [&clock, view, timer, asking] {
        if (clock.elapsed() > kRunLimitMs) {
            std::fprintf(stderr, "the page never showed its content\n");
            QCoreApplication::exit(1);
            return;
        }
        QWebEngineView* shown = view();
        if (*asking || !shown || !shown->isVisible())
            return;
        *asking = true;
        shown->page()->runJavaScript(kContentShown, [&clock, timer, asking](const QVariant& result) {
            *asking = false;
            if (!result.toBool())
                return;
            // The content drawn: its frame is out with the next turn of the compositor.
            timer->stop();
            std::printf("ms %.1f\n", clock.nsecsElapsed() / 1e6);
            if (stallProbe)
                std::printf("stall %.1f\n", stallProbe->longestMs());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
    timer->start(4);
}

// After the window has painted and settled, runs `start`.
void afterSettling(std::function<void()> start) { QTimer::singleShot(400, qApp, std::move(start)); }

int runPane()
{
    using namespace corvane;
    tovril::ensureKitFonts();
    auto preferences = std::make_shared<MemoryPreferences>();
    Preferences::setShared(preferences);
    fake::ClientPageServer pages;
    const QString address = pages.serve(QStringLiteral("demo_app"));
    embedder::MessengerLink link;
    embedder::NativeViewRegistry views;
    brisquel::BrisquelQtPlugin::Options pluginOptions;
    pluginOptions.profileName.clear();
    brisquel::BrisquelQtPlugin plugin(link.host(), views, pluginOptions);
    brisquel::WebviewManager manager(link.app(), &views);
    test::FakePreviewProcess process;
    PreviewModeController modes;
    PreviewPane::setLastProjectPath(std::nullopt);
    auto* pane = new PreviewPane(process, modes, true,
        PreviewPaneOptions { .manager = [&]() -> brisquel::WebviewManager& { return manager; } });
    // Starting, as a project is when its runner reports the address: the pane's backdrop moves.
    pane->setFixedSize(760, 900);
    tovril::TovrilAppOptions options;
    options.themeMode = tovril::ThemeMode::light;
    options.home = [pane] {
        auto* home = new QWidget;
        auto* layout = new QVBoxLayout(home);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane, 0, Qt::AlignLeft | Qt::AlignTop);
        return home;
    };
    tovril::TovrilApp window(themeForLook(AppLook::light), themeForLook(AppLook::light), std::move(options));
    window.setGeometry(QRect(QPoint(0, 0), QSize(760, 900)));
    StallProbe probe;
    stallProbe = &probe;
    window.show();
    QElapsedTimer clock;
    afterSettling([&] {
        clock.start();
        process.serve(address, QStringLiteral("/projects/demo_app"));
        reportFirstPaint(clock, [&]() -> QWebEngineView* {
            const auto controller = pane->controller();
            return controller && pane->isBrowserReady() && !pane->overlay()->isVisible()
                ? plugin.view(controller->browserId())
                : nullptr;
        });
    });
    const int code = QApplication::exec();
    stallProbe = nullptr;
    Preferences::setShared(nullptr);
    return code;
}

int runBare()
{
    fake::ClientPageServer pages;
    const QString address = pages.serve(QStringLiteral("demo_app"));
    // Made when the address is known, as the preview makes its browser.
    std::unique_ptr<QWebEngineView> view;
    QWidget window;
    window.resize(390, 844);
    StallProbe probe;
    stallProbe = &probe;
    window.show();
    QElapsedTimer clock;
    afterSettling([&] {
        clock.start();
        view = std::make_unique<QWebEngineView>(&window);
        view->resize(390, 844);
        view->load(QUrl(address));
        view->show();
        reportFirstPaint(clock, [&] { return view.get(); });
    });
    const int code = QApplication::exec();
    stallProbe = nullptr;
    return code;
}

struct Run {
    double ms = 0;
    double stallMs = 0;
};

std::optional<Run> timeOne(const QString& kind)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { kind });
    if (!child.waitForFinished(kRunLimitMs + 15'000)) {
        child.kill();
        child.waitForFinished(5'000);
        return std::nullopt;
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    std::optional<Run> run;
    for (const QByteArray& line : lines) {
        if (line.startsWith("ms "))
            run = Run { .ms = line.mid(3).toDouble() };
        else if (line.startsWith("stall ") && run)
            run->stallMs = line.mid(6).toDouble();
    }
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The engine refuses its sandbox to root.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QString kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (kind == QLatin1String("--pane") || kind == QLatin1String("--bare")) {
        QApplication app(argc, argv);
        return kind == QLatin1String("--pane") ? runPane() : runBare();
    }
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 7);
    std::vector<double> pane;
    std::vector<double> bare;
    std::vector<double> paneStalls;
    std::vector<double> bareStalls;
    for (int run = 0; run < runs; ++run) {
        if (const auto timed = timeOne(QStringLiteral("--bare"))) {
            bare.push_back(timed->ms);
            bareStalls.push_back(timed->stallMs);
        }
        if (const auto timed = timeOne(QStringLiteral("--pane"))) {
            pane.push_back(timed->ms);
            paneStalls.push_back(timed->stallMs);
        }
    }
    if (pane.empty() || bare.empty()) {
        std::printf("preview first paint: no figure (%zu of %d pane runs, %zu of %d bare runs ended)\n",
            pane.size(), runs, bare.size(), runs);
        return 1;
    }
    const double paneMs = median(pane);
    const double bareMs = median(bare);
    std::printf("preview first paint (address known to content painted), medians of %d runs:\n", runs);
    std::printf("  preview pane      %8.1f ms (longest UI stall %.1f ms)\n", paneMs, median(paneStalls));
    std::printf("  bare browser view %8.1f ms (longest UI stall %.1f ms)\n", bareMs, median(bareStalls));
    std::printf("  ratio %.2f (target at most %.1f) %s\n", paneMs / bareMs, kTargetRatio,
        paneMs / bareMs <= kTargetRatio ? "met" : "not met");
    return 0;
}
