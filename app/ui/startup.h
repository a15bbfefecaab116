#pragma once

// Start-up of the application library: every controller is created in a fixed order, each
// awaited step finished before the next, and the root view is shown last.

#include "app/platform/host_platform.h"
#include "app/toolchain/toolchain.h"

#include "embedder/clock.h"
#include "packages/tovril/src/widgets/styled_text.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace embedder {
class BinaryMessenger;
}

namespace corvane {

class AgentController;
class AppRoot;
class CloudPublishController;
class CompactDialogYield;
class ExternalEditorsController;
class LogViewController;
class PreviewModeController;
class ProjectSession;
class ThemeController;
class ToolchainController;
class ToolchainControllerView;
class UpdateController;
class VellmarchProcessController;

// The steps of start-up, in the order they run.
struct StartupSteps {
    // Windows hosts only: the lifecycle handler, then the root-certificate fetch (not awaited).
    std::function<void()> windowsSetup;
    // What a previous run left behind, stopped before any controller exists.
    std::function<QCoro::Task<>()> cleanupOrphans;
    std::function<QCoro::Task<>()> loadTheme;
    std::function<QCoro::Task<>()> createToolchain;
    // Told once the toolchain is made (its tools probed): from there start-up waits on nothing
    // outside the process and goes straight on to the root view. Optional.
    std::function<void()> toolsProbed;
    std::function<QCoro::Task<>()> loadSession;
    // The process, agent, editors and publishing controllers, nothing awaited.
    std::function<void()> createControllers;
    // Asks the host for the update state.
    std::function<QCoro::Task<>()> createUpdates;
    std::function<void()> startAnalytics;
    std::function<void()> sendAppOpened;
    // The kit's fonts are in: nothing before this step lays text out. None: they were in before.
    std::function<QCoro::Task<>()> waitForFonts;
    std::function<void()> showRoot;
};

// Runs the steps in order; `windowsSetup` only on a Windows host.
QCoro::Task<> runStartup(StartupSteps steps, HostPlatform host = currentHost());

// The usage event's tool sources: each tool's manifest id with the source of its first satisfied
// candidate ("host" or "appCorvane"), or "missing".
[[nodiscard]] std::map<QString, QString> toolSourcesOf(const ToolchainInventory& inventory);

// The controllers the root owns, created by start-up.
struct AppControllers {
    AppControllers();
    ~AppControllers();

    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<ToolchainController> toolchain;
    std::unique_ptr<ToolchainControllerView> toolchainView;
    std::unique_ptr<ProjectSession> session;
    std::unique_ptr<VellmarchProcessController> process;
    std::unique_ptr<AgentController> agent;
    std::unique_ptr<ExternalEditorsController> editors;
    std::unique_ptr<CloudPublishController> cloud;
    std::unique_ptr<UpdateController> updates;
    // Over the host's compact window channel.
    std::unique_ptr<PreviewModeController> previewMode;
    std::unique_ptr<LogViewController> logView;
    // The root navigator's observer: a dialog pushed while the window is compact expands it.
    std::unique_ptr<CompactDialogYield> dialogYield;

    // Dependents first: editors, updates, agent, publishing, process, then session, toolchain,
    // theme, preview modes and the log pane. Every controller is disposed, none twice.
    void dispose();
};

struct ApplicationStart {
    embedder::BinaryMessenger* messenger = nullptr;
    // Where the root view goes once it exists.
    QWidget* container = nullptr;
    // Completes once the kit's fonts are in; the root view waits for it. None: they are in.
    std::function<QCoro::Task<>()> fontsLoaded {};
    // Called once the tool probe has answered: from there start-up waits on nothing outside the
    // process and goes straight on to the root view.
    std::function<void()> onToolsProbed {};
    // Called with the root once it is in the container.
    std::function<void(AppRoot*)> onRootShown {};
};

// The application's own start-up: the real controllers, then the root in `start.container`.
QCoro::Task<> startApplication(ApplicationStart start);

// Decides when the host's window is shown at launch. Its first frame should be the root view,
// not an empty window, so it waits for the kit's fonts and for the root; but a slow tool probe
// (a login shell can take seconds) must not leave the user without a window, so it waits for the
// root no longer than `patience` after the fonts came in. Never before the fonts: the window's
// own text (its menu bar) must not be laid out while they are still loading.
class WindowReveal : public QObject {
    Q_OBJECT
public:
    // The launch's wait for the root, once the fonts are in: a tenth of a second still reads as
    // an instant response, and a probe that is not held up by a slow login shell is done well
    // within it, so the first frame is the start page.
    static constexpr std::chrono::milliseconds kPatience { 100 };

    explicit WindowReveal(std::function<void()> show, std::chrono::milliseconds patience = kPatience,
        embedder::Clock& clock = embedder::Clock::instance(), QObject* parent = nullptr);
    ~WindowReveal() override;

    void fontsLoaded();
    void rootShown();
    [[nodiscard]] bool isRevealed() const { return m_revealed; }

private:
    void reveal();

    std::function<void()> m_show;
    std::chrono::milliseconds m_patience;
    embedder::Clock& m_clock;
    std::unique_ptr<embedder::TimerHandle> m_patienceTimer;
    bool m_fontsLoaded = false;
    bool m_rootShown = false;
    bool m_revealed = false;
};

// Puts the time start-up spends waiting once the kit's fonts are in (for the tool probe, mostly)
// to use: it makes Qt's font engines and shaping plans for the fonts the first page lays out in,
// so that building the page finds them in Qt's caches. Nothing else changes: it is only a cache.
// One font per event-loop turn, so whatever start-up waits for is handled after one font at most;
// once start-up moves on to the root view it does nothing more. Qt keeps these caches per thread,
// so it runs on the thread that builds the page.
class FontWarmUp : public QObject {
    Q_OBJECT
public:
    using Fonts = std::function<QList<tovril::FontSample>()>;
    using Prepare = std::function<void(const tovril::FontSample&)>;

    // `fonts` is asked for once, in the first turn. `andThen`, if any, runs in a turn of its own
    // once every font is prepared: other work the root view would otherwise do first.
    explicit FontWarmUp(Fonts fonts, Prepare prepare = tovril::prepareFont,
        std::function<void()> andThen = {}, embedder::Clock& clock = embedder::Clock::instance(),
        QObject* parent = nullptr);
    ~FontWarmUp() override;

    // The kit's fonts are in: begins, unless start-up has already moved on.
    void fontsLoaded();
    // Start-up moves on to the root view: nothing more is prepared.
    void stop();

    [[nodiscard]] bool isRunning() const { return m_next != nullptr; }

private:
    void step();

    Fonts m_fonts;
    Prepare m_prepare;
    std::function<void()> m_andThen;
    embedder::Clock& m_clock;
    std::unique_ptr<embedder::TimerHandle> m_next;
    std::optional<QList<tovril::FontSample>> m_list;
    int m_prepared = 0;
    bool m_stopped = false;
};

} // namespace corvane
