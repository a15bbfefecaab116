// The compact window on a real X display: the application's preview-mode controller asks the
// host program over the window channel, the window system applies it, and a screenshot of the
// whole screen is kept beside the test for a person to look at. Run under xvfb-run by the
// "compact_window_on_display" test; elsewhere it is skipped.

#include "host/main_window.h"

#include "app/preview/preview_mode_controller.h"
#include "tests/support/test_support.h"

#include "embedder/engine.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::host;

namespace {

QImage grabScreen(const QString& name)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString path = QStringLiteral(CORVANE_TEST_OUTPUT_DIR "/") + name;
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));
    return shot;
}

// How much of `area` differs from the empty screen around the windows.
double coveredFraction(const QImage& shot, const QRect& area, QRgb empty)
{
    int covered = 0;
    int total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4) {
        for (int x = area.left(); x <= area.right(); x += 4) {
            ++total;
            covered += shot.pixel(x, y) != empty ? 1 : 0;
        }
    }
    return total ? double(covered) / total : 0;
}

} // namespace

TEST(compact_window_display, TheRealWindowBecomesThePhoneWindowAndComesBack)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display; the compact_window_on_display test runs it under xvfb-run";

    MainWindowOptions options;
    options.initialFrame = QRect(120, 80, 1180, 820);
    options.startApplication = [](embedder::Engine& engine) {
        return engine.run(QStringLiteral(CORVANE_BIN_DIR "/" CORVANE_LINKED_APP_LIBRARY));
    };
    MainWindow window(std::move(options));
    ASSERT_TRUE(window.engine().isRunning()) << window.engine().errorString().toStdString();
    window.showWhenReady();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(embedder::AppBinding::messenger(), nullptr) << "the library did not bind to the host";
    const QRect normal = window.geometry();
    const QRgb empty = grabScreen(QStringLiteral("compact_window_normal.png")).pixel(2, 2);

    // The application's side, as the running application makes it: bound to the host's engine.
    PreviewModeController previewMode;
    previewMode.minimize();
    ASSERT_TRUE(test::waitUntil([&] { return window.compactMode().isCompact(); }));
    const QRect compact = window.geometry();
    ASSERT_TRUE(test::waitUntil([&] {
        QGuiApplication::sync();
        return window.windowHandle()->geometry() == compact && window.isVisible();
    })) << "the window system did not take the compact frame";
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(compact.height(), 720) << "no taller than it was at 80 % of a 900-high screen";
    EXPECT_NEAR(compact.width(), 80 + 416 * (720.0 - 134) / 870, 1);
    EXPECT_EQ(window.minimumSize(), QSize(320, qCeil(134 + 870 * (320.0 - 80) / 416)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window system shows the new frame before the window has drawn into it; on a busy
    // machine that takes a few turns of the event loop.
    QImage shot;
    EXPECT_TRUE(test::waitUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return coveredFraction(shot, compact.adjusted(4, 4, -4, -4), empty) > 0.9;
    })) << "the compact window is drawn";
    shot = grabScreen(QStringLiteral("compact_window_compact.png"));
    EXPECT_LT(coveredFraction(shot, QRect(0, 0, compact.left() - 8, 200), empty), 0.05)
        << "nothing of the normal window is left beside it";

    previewMode.expand();
    ASSERT_TRUE(test::waitUntil([&] { return !window.compactMode().isCompact(); }));
    ASSERT_TRUE(test::waitUntil([&] {
        QGuiApplication::sync();
        return window.windowHandle()->geometry() == normal && window.isVisible();
    })) << "the window system did not give back the normal frame";
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.minimumSize(), QSize(670, 720));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    grabScreen(QStringLiteral("compact_window_restored.png"));
}
