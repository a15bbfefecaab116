// The shell's preview place holds the preview pane: one pane, and one browser in it, through the
// workspace and the compact layouts.

#include "tests/preview/pane_fixture.h"

#include "app/preview/preview_bars.h"
#include "tests/screens/shell_scene.h"

namespace corvane::test {
namespace {

using embedder::Value;

class shell_preview_pane : public PaneFixture { };

TEST_F(shell_preview_pane, TheShellHoldsOnePaneAndItsBrowserThroughEveryLayout)
{
    ShellFakes fakes;
    ShellParts parts = testParts();
    parts.previewPane = previewPaneBuilder(process, fakes.previewMode,
        PreviewPaneOptions { .manager = [this]() -> brisquel::WebviewManager& { return manager; } });
    ShellScene scene(fakes, QSize(1000, 700), parts);
    // The fixture's clock is moved by the same steps as the scene's ticker, so whatever waits on
    // that clock keeps pace with the frames.
    scene.ticker.setFollower([this](tovril::Microseconds step) {
        clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(step));
    });
    // Each look at the condition is preceded by one 16 ms frame, since the ticker, and the clock
    // that follows it, move only when a test advances them.
    const auto pumpShell = [&](const std::function<bool()>& condition) {
        return waitUntil(
            [&] {
                scene.ticker.advance(std::chrono::milliseconds(16));
                return condition();
            },
            30'000);
    };

    auto* shellPane = qobject_cast<PreviewPane*>(scene.shell()->previewPane());
    ASSERT_TRUE(shellPane);
    // The fixture's pointer is lent to the shell's pane and cleared at the end, because the scene
    // is a local and goes before the fixture does.
    pane = shellPane;
    process.serve(pages.serve(QStringLiteral("Shop")));
    ASSERT_TRUE(pumpShell([&] { return process.live && shellPane->isBrowserReady(); }));
    const auto controller = shellPane->controller();
    // The mark lives in the page's window object, so a reloaded page or a second browser would not
    // have it when it is read back after both layout changes.
    ASSERT_EQ(drive(controller->evaluateJavascript(QStringLiteral("window.__kept = 1; true"))), Value(true));

    fakes.previewMode.minimize();
    scene.settle();
    ASSERT_EQ(scene.shell()->currentLayout(), CorvaneShell::Layout::compact);
    EXPECT_EQ(scene.shell()->previewPane(), shellPane);
    EXPECT_TRUE(shellPane->compactBar()->isVisible());

    fakes.previewMode.expand();
    scene.settle();
    ASSERT_EQ(scene.shell()->currentLayout(), CorvaneShell::Layout::workspace);
    EXPECT_EQ(scene.shell()->previewPane(), shellPane);
    EXPECT_TRUE(pumpShell([&] {
        return drive(controller->evaluateJavascript(QStringLiteral("window.__kept === 1"))) == Value(true);
    }));
    EXPECT_EQ(shellPane->controller(), controller);
    EXPECT_EQ(plugin->browserCount(), 1);
    pane = nullptr;
}

} // namespace
} // namespace corvane::test
