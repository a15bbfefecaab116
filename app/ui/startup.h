#pragma once

// Start-up of the application library: every controller is created in a fixed order, each
// awaited step finished before the next, and the root view is shown last.

#include "app/platform/host_platform.h"
#include "app/toolchain/toolchain.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>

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
    std::function<QCoro::Task<>()> loadSession;
    // The process, agent, editors and publishing controllers, nothing awaited.
    std::function<void()> createControllers;
    // Asks the host for the update state.
    std::function<QCoro::Task<>()> createUpdates;
    std::function<void()> startAnalytics;
    std::function<void()> sendAppOpened;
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
    // Called with the root once it is in the container.
    std::function<void(AppRoot*)> onRootShown {};
};

// The application's own start-up: the real controllers, then the root in `start.container`.
QCoro::Task<> startApplication(ApplicationStart start);

} // namespace corvane
