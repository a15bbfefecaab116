/*
 * Starts the gallery program as a child process, once for each scene and theme asked for, and
 * judges it by exit code, printed output and the PNG it writes. renderInBothThemes runs a scene in
 * light and then in dark, checks exit code, decoding and size, and hands the image to the test's
 * own check, which may sample a few pixels. The rejection test calls runGallery directly, since it
 * expects no picture. The sampled positions depend on the layout of each scene, so moving
 * something in a scene can mean moving its samples here.
 */
#include "tests/kit_qt/pixel_support.h"
#include "tests/support/test_support.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace tovril {
namespace {

// The defaults stand for a run that gave no result: exitCode stays -1 when the process did not
// finish, and image stays null when no output path was given or the file could not be read.
struct GalleryRun {
    int exitCode = -1;
    QString output;
    QImage image;
};

GalleryRun runGallery(const QStringList& arguments, const QString& out = QString())
{
    QProcess gallery;
    gallery.setProgram(QStringLiteral(CORVANE_BIN_DIR) + QStringLiteral("/tovril_gallery"));
    gallery.setArguments(arguments);
    gallery.setProcessChannelMode(QProcess::MergedChannels);
    gallery.start();
    GalleryRun run;
    // False also when the program could not be started, not only after 60 seconds. The second wait
    // lets the killed process end before the QProcess is destroyed.
    if (!gallery.waitForFinished(60'000)) {
        gallery.kill();
        gallery.waitForFinished();
        return run;
    }
    run.exitCode = gallery.exitCode();
    run.output = QString::fromUtf8(gallery.readAll());
    if (!out.isEmpty())
        run.image = QImage(out);
    return run;
}

// Renders `scene` in both themes and hands each image (of `size`) to `check`.
void renderInBothThemes(
    const QString& scene, QSize size, const std::function<void(const QImage& image, bool light)>& check)
{
    corvane::test::TempDir dir;
    for (const QString& theme : { QStringLiteral("light"), QStringLiteral("dark") }) {
        SCOPED_TRACE(theme.toStdString());
        const QString out = dir.file(QStringLiteral("%1-%2.png").arg(scene, theme));
        const GalleryRun run = runGallery({ QStringLiteral("--scene"), scene, QStringLiteral("--theme"),
                                              theme, QStringLiteral("--out"), out },
            out);
        // An ASSERT leaves only this helper: the dark run is skipped if the light one fails, but
        // the calling test goes on with its next scene.
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        ASSERT_FALSE(run.image.isNull()) << out.toStdString();
        // A wrong size is reported without stopping, so check still runs on the image.
        EXPECT_EQ(run.image.size(), size);
        check(run.image, theme == QStringLiteral("light"));
    }
}

TEST(paint, GalleryWritesTheDecoratorSceneInBothThemes)
{
    renderInBothThemes(QStringLiteral("decorator"), QSize(560, 300), [](const QImage& image, bool light) {
        // The background is the theme's: light near white, dark near black.
        EXPECT_EQ(image.pixelColor(2, 2).lightness() > 128, light);
    });
}

TEST(paint, GalleryWritesTheFormsAndDisplayScenesInBothThemes)
{
    for (const auto& [scene, size] : { std::pair { QStringLiteral("forms"), QSize(860, 380) },
             std::pair { QStringLiteral("display"), QSize(1080, 620) } }) {
        SCOPED_TRACE(scene.toStdString());
        renderInBothThemes(scene, size, [](const QImage& image, bool light) {
            EXPECT_EQ(image.pixelColor(2, 2).lightness() > 128, light);
        });
    }
}

TEST(paint, GalleryShowsTheOverlaysOpenInsideTheWindowInBothThemes)
{
    renderInBothThemes(QStringLiteral("overlays"), QSize(900, 560), [](const QImage& image, bool light) {
        // The tooltip at the right edge is pulled inside: its inverted fill reaches the last
        // columns of the window (dark on light, light on dark).
        EXPECT_EQ(image.pixelColor(895, 412).lightness() < 128, light);
        // The third level of the context menu is open, its checked entry highlighted.
        EXPECT_NE(image.pixelColor(560, 243), image.pixelColor(2, 2));
    });
}

TEST(paint, GalleryShowsTheInputMenuInThreeLocalesInBothThemes)
{
    renderInBothThemes(
        QStringLiteral("input_menu_locales"), QSize(900, 300), [](const QImage& image, bool light) {
            // Under each of the three inputs a menu is open, its labels drawn in the foreground.
            const int background = image.pixelColor(2, 2).lightness();
            EXPECT_EQ(background > 128, light);
            // For the input at 24 the sampled block is x 102 to 203 and y 90 to 194, 102 by 105
            // pixels. A pixel counts as ink when its lightness is more than 100 away from the
            // background, which works in both themes.
            for (const int left : { 24, 316, 608 }) {
                int ink = 0;
                for (int y = 90; y < 195; ++y) {
                    for (int x = left + 78; x < left + 180; ++x)
                        ink += std::abs(image.pixelColor(x, y).lightness() - background) > 100 ? 1 : 0;
                }
                EXPECT_GT(ink, 100) << "no menu labels under the input at x " << left;
            }
        });
}

TEST(paint, GalleryWritesTheFeedbackScenesInBothThemes)
{
    for (const auto& [scene, size] : { std::pair { QStringLiteral("dialog"), QSize(1188, 560) },
             std::pair { QStringLiteral("inputs"), QSize(520, 600) } }) {
        SCOPED_TRACE(scene.toStdString());
        // Nothing is sampled here; exit code, decoding and size are the whole check.
        renderInBothThemes(scene, size, [](const QImage&, bool) {});
    }
    renderInBothThemes(QStringLiteral("toasts"), QSize(1000, 640), [](const QImage& image, bool) {
        // The toaster's toast has entered: its box, not the page under it, lies at its corner.
        EXPECT_NE(image.pixelColor(200, 530), image.pixelColor(30, 410));
    });
}

TEST(paint, GalleryRejectsUnknownScenesAndThemes)
{
    const GalleryRun unknown = runGallery({ QStringLiteral("--scene"), QStringLiteral("nope"),
        QStringLiteral("--out"), QStringLiteral("/dev/null") });
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.output.contains(QStringLiteral("No scene named \"nope\"")))
        << unknown.output.toStdString();
    EXPECT_TRUE(unknown.output.contains(QStringLiteral("decorator")));
    // The scene is a valid one, so that only the theme can cause the refusal.
    const GalleryRun badTheme
        = runGallery({ QStringLiteral("--scene"), QStringLiteral("decorator"), QStringLiteral("--theme"),
            QStringLiteral("sepia"), QStringLiteral("--out"), QStringLiteral("/dev/null") });
    EXPECT_EQ(badTheme.exitCode, 2);
    const GalleryRun list = runGallery({ QStringLiteral("--list") });
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.output.contains(QStringLiteral("text\t")));
}

} // namespace
} // namespace tovril
