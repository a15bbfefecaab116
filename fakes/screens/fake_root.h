#pragma once
// The application's root view over the main shell, as the program shows them in its window, built
// from fakes: screen tests and the gallery open dialogs through the program's own paths (a project
// opened through the session brings the notices, the menu's command the new-project screen).

#include "app/preview/preview_mode_controller.h"
#include "app/session/project_session.h"
#include "app/theme/theme_controller.h"
#include "app/ui/app_root.h"
#include "app/ui/menus/mac_app_menu.h"
#include "app/ui/shell/corvane_shell.h"
#include "app/ui/shell/shell_parts.h"
#include "app/util/async.h"
#include "app/util/preferences.h"
#include "fakes/runtime_views/fake_runtime_views.h"
#include "fakes/screens/fake_projects.h"
#include "fakes/screens/fake_services.h"
#include "fakes/screens/fake_shell_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace corvane::test {

// The controllers the root takes: fakes, but for the session and the theme controller, which
// are the real ones, made by the user.
struct RootFakes {
    [[nodiscard]] RootServices rootServices()
    {
        RootServices services;
        services.theme = theme.get();
        services.toolchain = &toolchain;
        services.session = session.get();
        services.process = &process;
        services.editors = &editors;
        services.updates = &updates;
        services.previewMode = &previewMode;
        services.uninstaller = [fake = uninstaller]() -> std::shared_ptr<UninstallerView> { return fake; };
        return services;
    }

    std::unique_ptr<ProjectSession> session;
    std::unique_ptr<ThemeController> theme;
    FakeToolchainView toolchain;
    FakeProjectReadyView process;
    FakeEditorsView editors;
    FakeUpdateView updates;
    PreviewModeController previewMode;
    std::shared_ptr<FakeUninstaller> uninstaller = std::make_shared<FakeUninstaller>();
};

// A window of `size` holding the root over RootFakes (the session over preferences in memory),
// whose shell page is the real shell over ShellFakes.
class FakeRootWindow : public QWidget, public RootFakes {
public:
    // `createMenu`, when given, makes the application's menus as the program's root does.
    explicit FakeRootWindow(QSize size, tovril::ThemeMode mode = tovril::ThemeMode::light,
        std::function<std::unique_ptr<MacAppMenu>(FakeRootWindow& window, AppRoot& root)> createMenu = {})
    {
        setObjectName(QStringLiteral("fakeRootWindow"));
        setFixedSize(size);
        const auto preferences = std::make_shared<MemoryPreferences>();
        session = std::make_unique<ProjectSession>(preferences);
        theme = std::make_unique<ThemeController>([preferences] { return preferences; });
        // Switches before its first wait.
        startWithoutWaiting(theme->setMode(mode), QStringLiteral("FakeRootWindow"));
        newProject->suggested = QDir::homePath() + QStringLiteral("/code");
        RootServices services = rootServices();
        services.buildPage
            = [this](RootPage) -> QWidget* { return new CorvaneShell(shell.services(), shellParts); };
        services.newProjectView = [this] { return newProject; };
        services.openUrl = [](QUrl) -> QCoro::Task<> { co_return; };
        if (createMenu)
            services.createMenu = [this, createMenu](AppRoot& root) { return createMenu(*this, root); };
        m_root = new AppRoot(std::move(services));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_root);
    }

    ~FakeRootWindow() override
    {
        // The root listens to the fakes below until it is gone.
        delete m_root.data();
        // Dialogs that were open finish with the routes that went with the root; what awaited
        // them (the settings' hooks, the uninstall flow) goes on while the fakes still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
    }

    [[nodiscard]] AppRoot* root() const { return m_root; }

    // Builds the shell page again, over the current `shellParts`.
    void rebuildShell()
    {
        m_root->setPageBuilder(
            [this](RootPage) -> QWidget* { return new CorvaneShell(shell.services(), shellParts); });
    }

    // Opens a folder that the session takes for a project, as a person choosing it would; the
    // root then shows the project's notices on its next turn.
    void openProject(const QString& name = QStringLiteral("harbor"))
    {
        const QString path = m_folder.filePath(name);
        QDir().mkpath(path);
        QFile pubspec(path + QStringLiteral("/pubspec.yaml"));
        if (pubspec.open(QIODevice::WriteOnly))
            pubspec.write("name: " + name.toUtf8() + "\ndependencies:\n  vellmarch: ^2.0.0\n");
        pubspec.close();
        startWithoutWaiting(session->openPath(path), QStringLiteral("FakeRootWindow"));
    }

    ShellFakes shell;
    // The shell's parts; a scene may change them before the first page is built.
    ShellParts shellParts = defaultShellParts();
    std::shared_ptr<FakeNewProjectView> newProject = std::make_shared<FakeNewProjectView>();

private:
    QTemporaryDir m_folder;
    QPointer<AppRoot> m_root;
};

} // namespace corvane::test
