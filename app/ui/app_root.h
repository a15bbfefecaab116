#pragma once

// The application's root view: it owns the long-lived controllers, shows the kit's application
// in the application's themes, picks the page that fills the window, opens the project notices
// after a project opens and answers the host's exit request with the session teardown.

#include "app/process/runtime_views.h"
#include "app/ui/notices/project_notices.h"
#include "app/uninstall/uninstall_view.h"

#include "embedder/engine.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tovril {
class TovrilApp;
class TovrilNavigator;
} // namespace tovril

namespace corvane {

class AppRoot;
class ExternalEditorsView;
class MacAppMenu;
class NewProjectView;
class PreviewModeController;
class ProjectSession;
class ThemeController;
class ToolchainView;
class UpdateView;

// Which page fills the window, in order of precedence.
enum class RootPage { uninstalled, uninstalling, toolchainSetup, shell };
[[nodiscard]] RootPage rootPageFor(bool hasUninstallResult, bool uninstalling, bool needsSetup);

// What the root uses of the application's controllers, and the few steps it runs on them. The
// application's start-up fills it from the real controllers; tests hand in fakes.
struct RootServices {
    ThemeController* theme = nullptr;
    ToolchainView* toolchain = nullptr;
    ProjectSession* session = nullptr;
    ProjectReadyView* process = nullptr;
    ExternalEditorsView* editors = nullptr;
    UpdateView* updates = nullptr;
    // While the preview is the compact phone window, the root's background is see-through, so
    // that only the phone the preview draws is seen.
    PreviewModeController* previewMode = nullptr;
    // Stops the runner, the agent server, a publishing run and the preview's browser, within
    // the limit.
    std::function<QCoro::Task<>(std::chrono::milliseconds limit)> teardown;
    // A project was opened: the usage event and the log pane's reset.
    std::function<void()> projectOpened;
    // The preview leaves its compact window (after every change of project).
    std::function<void()> expandPreview;
    // The page for the setup and shell states; the root keeps it until the state changes. The
    // uninstall pages are the root's own.
    std::function<QWidget*(RootPage page)> buildPage;
    // A new uninstaller over the application's controllers.
    std::function<std::shared_ptr<UninstallerView>()> uninstaller;
    // The runtime's side of the new-project screen.
    std::function<std::shared_ptr<NewProjectView>()> newProjectView;
    // The application's menus in the host's menu bar, made when the root is first shown; their
    // commands run through `root`. None: no menus.
    std::function<std::unique_ptr<MacAppMenu>(AppRoot& root)> createMenu;
    // Disposes the controllers, dependents first, when the root goes away.
    std::function<void()> dispose;
    NoticeUrlOpener openUrl;
    // A Windows host gives the window no menu bar of the desktop's own: there the root puts the
    // application's menu bar, made by `windowsMenu` in `context`, around the page stack.
    bool windowsHost = false;
    std::function<QWidget*(QWidget* context, QWidget* page)> windowsMenu;
};

class AppRoot : public QWidget {
    Q_OBJECT
public:
    explicit AppRoot(RootServices services, QWidget* parent = nullptr);
    ~AppRoot() override;

    [[nodiscard]] tovril::TovrilApp* app() const { return m_app; }
    [[nodiscard]] tovril::TovrilNavigator* navigator() const;
    [[nodiscard]] RootPage page() const { return m_page; }
    [[nodiscard]] QWidget* pageWidget() const { return m_pageWidget; }
    [[nodiscard]] MacAppMenu* menu() const { return m_menu.get(); }

    // The host asks to end the program: the first request tears the session down (within 6 s)
    // and then allows the exit; later ones are allowed at once.
    QCoro::Task<embedder::ExitResponse> requestExit();

    void setPageBuilder(std::function<QWidget*(RootPage page)> build);

    // Menu commands; each does nothing while the root navigator has no page to open from.
    void showNewProjectScreen();
    void showAbout();
    // Runs `action` with the root navigator's page; does nothing while there is none.
    void withNavigatorContext(const std::function<void(QWidget* context)>& action) const;
    // Asks which of the tools this application installed to remove with it, then runs the
    // uninstaller over an "Uninstalling…" page and shows its result for good. Does nothing once
    // a result is shown.
    QCoro::Task<> confirmUninstall();

    // The uninstall flow's states (the uninstalled page is final).
    void setUninstalling(bool uninstalling);
    void setUninstallResult(UninstallResult result);
    [[nodiscard]] const std::optional<UninstallResult>& uninstallResult() const { return m_uninstallResult; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void followPreviewMode();
    void onSessionChanged();
    void onToolchainChanged();
    void clearPushedRoutes();
    [[nodiscard]] QWidget* buildPage(RootPage page);
    [[nodiscard]] QWidget* navigatorContext() const;
    QCoro::Task<> showProjectNotices(QString path);
    QCoro::Task<> awaitProjectReady(QString path);

    RootServices m_services;
    tovril::TovrilApp* m_app = nullptr;
    QPointer<QWidget> m_home;
    QPointer<QWidget> m_pageWidget;
    RootPage m_page = RootPage::shell;
    std::optional<UninstallResult> m_uninstallResult;
    bool m_uninstalling = false;
    bool m_askingUninstall = false;
    bool m_exiting = false;
    std::optional<QString> m_lastProjectPath;
    bool m_toolchainReady = false;
    std::vector<QMetaObject::Connection> m_connections;
    ListenerRegistration m_toolchainListener;
    std::unique_ptr<MacAppMenu> m_menu;
    ListenerRegistration m_updatesListener;
};

} // namespace corvane
