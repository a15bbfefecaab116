// The main shell with a running project at three window widths: wide enough for every project
// action, the middle width, and the narrowest window, where the actions take their compact form;
// then the layouts the preview modes choose: minimized, and the compact phone window.

#include "app/ui/corvane_shell.h"
#include "tests/fakes/screens/fake_shell_services.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QVBoxLayout>

namespace corvane::gallery {
namespace {

// Owns the fakes the shell reads; the shell goes first.
class ShellHost final : public QWidget {
public:
    explicit ShellHost(QSize size, std::function<void(PreviewModeController&)> mode)
    {
        setFixedSize(size);
        fakes.process.statusView.status
            = { ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt };
        fakes.process.setApps({ { QStringLiteral("harbor_flutter"), QStringLiteral("Harbor") },
            { QStringLiteral("harbor_admin"), QStringLiteral("Harbor Admin") } });
        RunnerLog& log = fakes.process.log;
        log.addLocal(QStringLiteral("Starting Vellmarch in /home/dev/projects/harbor/harbor_server"));
        log.addLocal(QStringLiteral("Server listening on port 8080"));
        log.addLocal(QStringLiteral("Hot reload took longer than usual"), RunnerLogLevel::warning);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (mode)
            mode(fakes.previewMode);
        m_shell = new CorvaneShell(fakes.services());
        layout->addWidget(m_shell);
    }
    ~ShellHost() override { delete m_shell; }

    test::ShellFakes fakes;

private:
    CorvaneShell* m_shell;
};

QWidget* shellAt(
    const ScreenContext& context, QSize size, std::function<void(PreviewModeController&)> mode = {})
{
    QWidget* page = themedPage(context);
    page->setFixedSize(size);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ShellHost(size, std::move(mode)));
    return page;
}

const ScreenScene wide(QStringLiteral("shell_wide"),
    QStringLiteral("The shell at 1440 × 900 with a running project"),
    [](const ScreenContext& context) { return shellAt(context, QSize(1440, 900)); });
const ScreenScene medium(QStringLiteral("shell_medium"),
    QStringLiteral("The shell at 1024 × 768 with a running project"),
    [](const ScreenContext& context) { return shellAt(context, QSize(1024, 768)); });
const ScreenScene narrow(QStringLiteral("shell_narrow"),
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

} // namespace
} // namespace corvane::gallery
