#pragma once

#include "app/preview/preview_place.h"
#include "app/ui/shell/shell_parts.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QShortcut;
class QStackedLayout;

namespace corvane {

class AgentView;
class CloudPublisher;
class CorvaneToolbar;
class ExternalEditorsView;
class LeftPane;
class LogViewController;
class OpenProjectView;
class PreviewModeController;
class ServerProcessView;
class ToolchainView;
class Workspace;

// Everything the shell works with, as views; the root hands it the application's controllers.
// The process controller serves as the process, restart and runner views alike.
struct CorvaneShellServices {
    ToolchainView& toolchain;
    OpenProjectView& session;
    ServerProcessView& process;
    FullRestartView& restart;
    RunnerActionsView& runner;
    AgentView& agent;
    ExternalEditorsView& editors;
    LogViewController& logPane;
    CloudPublisher* cloud = nullptr;
    // None: the preview is never minimized and the window never compact.
    PreviewModeController* previewMode = nullptr;
    // Whether the shell answers the runner commands' keys itself; off where the application's
    // menus carry them (two owners of one key would leave it to neither).
    bool runnerKeys = true;
};

// The window's content once no setup is needed: the start page while no project is open, only the
// preview in the compact window, and otherwise the toolbar over the workspace (the log pane and
// the preview side by side). It opens the settings for the menus and closes the project.
class CorvaneShell : public QWidget {
    Q_OBJECT
public:
    enum class Layout { startPage, compact, workspace };

    explicit CorvaneShell(
        CorvaneShellServices services, ShellParts parts = defaultShellParts(), QWidget* parent = nullptr);
    ~CorvaneShell() override;

    [[nodiscard]] Layout currentLayout() const { return m_layout; }
    // The one preview pane, once a layout needed it; it moves between the layouts.
    [[nodiscard]] PreviewPaneWidget* previewPane() const { return m_preview; }
    [[nodiscard]] CorvaneToolbar* toolbar() const { return m_toolbar; }
    [[nodiscard]] Workspace* workspace() const { return m_workspace; }
    [[nodiscard]] LeftPane* leftPane() const { return m_leftPane; }
    [[nodiscard]] QWidget* startPage() const { return m_startPage; }
    [[nodiscard]] bool isClosing() const { return m_closing; }

    [[nodiscard]] double splitFraction() const { return m_splitFraction; }
    // Stores the fraction a drag asks for, kept within the split's limits.
    void setSplitFraction(double fraction);

    // Stops the server when it runs, then closes the project. A second call while one runs does
    // nothing; a failed stop keeps the project open and is shown as a toast.
    QCoro::Task<> closeProject();
    // The settings dialog, unless the toolchain needs setup.
    QCoro::Task<> showSettings();

    // Reads the project, the preview mode and the log pane's state again.
    void refresh();

private:
    void ensurePreview();
    void ensureWorkspace();
    void showPage(QWidget* page);
    void updateShortcuts();
    [[nodiscard]] bool isStarting() const;

    CorvaneShellServices m_services;
    ShellParts m_parts;
    QStackedLayout* m_pages;
    Layout m_layout = Layout::startPage;
    QPointer<PreviewPaneWidget> m_preview;
    QWidget* m_startPage = nullptr;
    QWidget* m_compactPage = nullptr;
    QWidget* m_mainPage = nullptr;
    CorvaneToolbar* m_toolbar = nullptr;
    Workspace* m_workspace = nullptr;
    LeftPane* m_leftPane = nullptr;
    double m_splitFraction;
    bool m_closing = false;
    bool m_logShown = false;
    std::vector<QShortcut*> m_shortcuts;
    std::vector<ListenerRegistration> m_listeners;
};

} // namespace corvane
