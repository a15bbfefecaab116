// The pane as people see it, over the client app page from a loopback port: the phone with the
// page inside its rounded screen, the desktop page, and the overlay over both. Set
// CORVANE_SHOTS_DIR to keep the pictures.

#include "tests/preview/pane_fixture.h"

#include "app/preview/preview_bars.h"

#include <QDir>

namespace corvane::test {
namespace {

// The client page's bar colour.
const QColor kPageBar(0x3a, 0x5b, 0xd9);

class preview_pane_screens : public PaneFixture {
protected:
    QImage shot(const QString& name)
    {
        settle();
        const QImage image = pane->grab().toImage();
        const QString dir = qEnvironmentVariable("CORVANE_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        return image;
    }
    static bool near(const QColor& a, const QColor& b, int tolerance = 6)
    {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
    }
    // Waits until the page has painted its bar at `where`.
    bool pagePainted(const QPoint& where)
    {
        return pumpUntil([&] { return near(pane->grab().toImage().pixelColor(where), kPageBar); }, 20'000);
    }
};

TEST_F(preview_pane_screens, ThePhoneShowsThePageInsideItsRoundedScreen)
{
    for (const AppLook look : { AppLook::light, AppLook::dark }) {
        SCOPED_TRACE(lookName(look).toStdString());
        showPane(kPaneSize, look);
        const QString address = pages.serve(QStringLiteral("Shop"));
        ASSERT_TRUE(serveAndGoLive(address));
        const QRect screen = pane->surface()->geometry();
        // The page's bar (56 of its pixels high, 28 on this half-size phone) across the top.
        ASSERT_TRUE(pagePainted(screen.topLeft() + QPoint(screen.width() / 2, 14)));
        QImage image = shot(QStringLiteral("phone-live-%1").arg(lookName(look)));
        // The screen's corner is rounded off: the bezel shows there, not the page.
        EXPECT_FALSE(near(image.pixelColor(screen.topLeft() + QPoint(1, 1)), kPageBar));
        // The bezel is black.
        EXPECT_TRUE(
            near(image.pixelColor(screen.left() - 2, screen.center().y()), QColor(0x06, 0x06, 0x07), 10));
        // The page fills the screen below its bar in the light app theme.
        EXPECT_TRUE(near(image.pixelColor(screen.center().x(), screen.bottom() - 20), Qt::white));

        modes.setPreviewBrightness(tovril::Brightness::dark);
        EXPECT_TRUE(pumpUntil([&] {
            return near(pane->grab().toImage().pixelColor(screen.center().x(), screen.bottom() - 20),
                QColor(0x12, 0x13, 0x18));
        }));
        shot(QStringLiteral("phone-live-dark-app-%1").arg(lookName(look)));
        modes.setPreviewBrightness(tovril::Brightness::light);
        ASSERT_TRUE(pumpUntil([&] {
            return near(
                pane->grab().toImage().pixelColor(screen.center().x(), screen.bottom() - 20), Qt::white);
        }));

        // On its side the page's bar runs the whole width of the wider screen.
        modes.setViewMode(PreviewViewMode::phoneLandscape);
        const QRect wide = pane->surface()->geometry();
        EXPECT_GT(wide.width(), wide.height());
        ASSERT_TRUE(pagePainted(wide.topLeft() + QPoint(wide.width() - 30, 10)));
        ASSERT_TRUE(pumpUntil([&] { return pageSize().width() == 844; }));
        shot(QStringLiteral("phone-landscape-live-%1").arg(lookName(look)));

        // The desktop page spans the pane.
        modes.setViewMode(PreviewViewMode::desktop);
        ASSERT_TRUE(pagePainted(QPoint(kPaneSize.width() - 10, 40 + 20)));
        ASSERT_TRUE(pumpUntil([&] { return pageSize() == QSize(600, 467); }));
        image = shot(QStringLiteral("desktop-live-%1").arg(lookName(look)));
        EXPECT_TRUE(near(image.pixelColor(2, 40 + 20), kPageBar));
        modes.setViewMode(PreviewViewMode::phonePortrait);
        ASSERT_TRUE(pumpUntil([&] {
            return near(
                pane->grab().toImage().pixelColor(screen.center().x(), screen.bottom() - 20), Qt::white);
        }));

        process.setCode(QStringLiteral("493021"));
        shot(QStringLiteral("phone-code-%1").arg(lookName(look)));
        process.setCode(std::nullopt);
        process.stopServing();
        ASSERT_TRUE(pumpUntil([&] { return plugin->browserCount() == 0; }));
        TearDown();
        SetUp();
    }
}

TEST_F(preview_pane_screens, TheOverlayCoversTheSurfaceInEveryPhase)
{
    showPane(kPaneSize, AppLook::light, true);
    struct Row {
        const char* name;
        PreviewPhase phase;
        std::optional<QString> error;
    };
    const std::vector<Row> rows {
        { "idle", PreviewPhase::idle, std::nullopt },
        { "fetching", PreviewPhase::fetchingDependencies, std::nullopt },
        { "booting", PreviewPhase::startingVellmarch, std::nullopt },
        { "server", PreviewPhase::waitingForServer, std::nullopt },
        { "loading", PreviewPhase::loadingApp, std::nullopt },
        { "connecting", PreviewPhase::connecting, std::nullopt },
        { "stopping", PreviewPhase::stopping, std::nullopt },
        { "failed", PreviewPhase::failed,
            QStringLiteral(
                "Exception: The runner stopped with exit code 3. Its last lines are in the server log.") },
    };
    for (const PreviewViewMode mode : { PreviewViewMode::phonePortrait, PreviewViewMode::desktop }) {
        modes.setViewMode(mode);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            process.setPhase(row.phase);
            process.setError(row.error);
            const QImage image = shot(
                QStringLiteral("overlay-%1-%2").arg(previewViewModeName(mode), QLatin1String(row.name)));
            const QRect surface = pane->surface()->geometry();
            EXPECT_TRUE(
                near(image.pixelColor(surface.left() + 30, surface.top() + 30), QColor(0x12, 0x12, 0x2A)));
            EXPECT_TRUE(pane->overlay()->isVisible());
        }
    }
}

} // namespace
} // namespace corvane::test
