// The main shell with a running project at three window widths: wide enough for every project
// action, the middle width, and the narrowest window, where the actions take their compact form;
// then the layouts the preview modes choose: minimized, and the compact phone window; and the
// application's root while the preview is the compact window.

#include "app/preview/preview_pane.h"
#include "app/theme/theme_controller.h"
#include "app/ui/app_root.h"
#include "app/ui/shell/corvane_shell.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"
#include "app/util/preferences.h"
#include "fakes/runtime_views/fake_runtime_views.h"
#include "fakes/screens/fake_shell_services.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QVBoxLayout>

namespace corvane::gallery {
namespace {

// The fakes a shell reads, a running project whose client app is loading in the preview, and
// the shell over them with the preview pane the application uses (without a browser).
struct ShellWorld {
    ShellWorld()
    {
        fakes.process.statusView.status
            = { ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt };
        fakes.process.setApps({ { QStringLiteral("harbor_flutter"), QStringLiteral("Harbor") },
            { QStringLiteral("harbor_admin"), QStringLiteral("Harbor Admin") } });
        RunnerLog& log = fakes.process.log;
        log.addLocal(QStringLiteral("Starting Vellmarch in /home/dev/projects/harbor/harbor_server"));
        log.addLocal(QStringLiteral("Server listening on port 8080"));
        log.addLocal(QStringLiteral("Hot reload took longer than usual"), RunnerLogLevel::warning);
        preview.currentPhase = PreviewPhase::loadingApp;
        preview.statusView.status = fakes.process.statusView.status;
    }

    // `mode` sets the preview's modes first, as the user left them.
    CorvaneShell* makeShell(const std::function<void(PreviewModeController&)>& mode)
    {
        if (mode) {
            DebugLogCapture noHost; // no host takes the compact window's calls here
            mode(fakes.previewMode);
        }
        ShellParts parts = defaultShellParts();
        parts.previewPane
            = [this]() -> PreviewPaneWidget* { return new PreviewPane(preview, fakes.previewMode); };
        return new CorvaneShell(fakes.services(), std::move(parts));
    }

    test::ShellFakes fakes;
    test::FakePreviewProcess preview;
};

// Owns the world the shell reads; the shell goes first.
class ShellHost final : public QWidget {
public:
    explicit ShellHost(QSize size, const std::function<void(PreviewModeController&)>& mode)
    {
        setFixedSize(size);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_shell = m_world.makeShell(mode);
        layout->addWidget(m_shell);
    }
    ~ShellHost() override { delete m_shell; }

private:
    ShellWorld m_world;
    CorvaneShell* m_shell;
};

QWidget* shellAt(
    const ScreenContext& context, QSize size, std::function<void(PreviewModeController&)> mode = {})
{
    QWidget* page = themedPage(context, size);
    page->layout()->addWidget(new ShellHost(size, std::move(mode)));
    return page;
}

const ScreenScene shellWide(QStringLiteral("shell_wide"),
    QStringLiteral("The shell at 1440 × 900 with a running project"),
    [](const ScreenContext& context) { return shellAt(context, QSize(1440, 900)); });
const ScreenScene shellMedium(QStringLiteral("shell_medium"),
    QStringLiteral("The shell at 1024 × 768 with a running project"),
    [](const ScreenContext& context) { return shellAt(context, QSize(1024, 768)); });
const ScreenScene shellNarrow(QStringLiteral("shell_narrow"),
    QStringLiteral("The shell at the smallest window, 670 × 720, with a running project"),
    [](const ScreenContext& context) { return shellAt(context, QSize(670, 720)); });
const ScreenScene minimizedDesktop(QStringLiteral("shell_minimized_desktop"),
    QStringLiteral("The shell with the desktop preview minimized: no toolbar and no log pane"),
    [](const ScreenContext& context) {
        return shellAt(context, QSize(1024, 768), [](PreviewModeController& mode) {
            mode.setViewMode(PreviewViewMode::desktop);
            mode.minimize();
        });
    });
const ScreenScene compact(QStringLiteral("shell_compact"),
    QStringLiteral("The shell as the compact phone window: only the preview"),
    [](const ScreenContext& context) {
        return shellAt(context, QSize(440, 860), [](PreviewModeController& mode) { mode.minimize(); });
    });

// The root as the window system gets it from the compact window where see-through windows
// exist: the phone and its control bar, and nothing around them (transparent in the picture).
class CompactRoot final : public QWidget {
public:
    explicit CompactRoot(AppLook look)
        : m_theme([] { return std::make_shared<MemoryPreferences>(); })
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(360, 720);
        startWithoutWaiting(
            m_theme.setMode(look == AppLook::light ? tovril::ThemeMode::light : tovril::ThemeMode::dark),
            QStringLiteral("gallery"));
        RootServices services;
        services.theme = &m_theme;
        services.previewMode = &m_world.fakes.previewMode;
        services.buildPage = [this](RootPage) -> QWidget* {
            return m_world.makeShell([](PreviewModeController& mode) { mode.minimize(); });
        };
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_root = new AppRoot(std::move(services));
        layout->addWidget(m_root);
    }
    ~CompactRoot() override { delete m_root; }

private:
    ThemeController m_theme;
    ShellWorld m_world;
    AppRoot* m_root = nullptr;
};

const ScreenScene rootCompact(QStringLiteral("root_compact"),
    QStringLiteral("The application's root while the preview is the compact phone window: see-through "
                   "around the phone"),
    [](const ScreenContext& context) { return new CompactRoot(context.look); });

} // namespace
} // namespace corvane::gallery
