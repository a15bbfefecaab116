#include "tests/kit_qt/pixel_support.h"
#include "tests/support/test_support.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace tovril {
namespace {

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

TEST(paint, GalleryWritesTheDecoratorSceneInBothThemes)
{
    corvane::test::TempDir dir;
    for (const QString& theme : { QStringLiteral("light"), QStringLiteral("dark") }) {
        const QString out = dir.file(QStringLiteral("decorator-%1.png").arg(theme));
        const GalleryRun run
            = runGallery({ QStringLiteral("--scene"), QStringLiteral("decorator"), QStringLiteral("--theme"),
                             theme, QStringLiteral("--out"), out },
                out);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        ASSERT_FALSE(run.image.isNull()) << out.toStdString();
        EXPECT_EQ(run.image.size(), QSize(560, 300));
        // The background is the theme's: light near white, dark near black.
        const QColor corner = run.image.pixelColor(2, 2);
        EXPECT_EQ(corner.lightness() > 128, theme == QStringLiteral("light")) << theme.toStdString();
    }
}

TEST(paint, GalleryWritesTheFormsAndDisplayScenesInBothThemes)
{
    corvane::test::TempDir dir;
    struct Scene {
        QString name;
        QSize size;
    };
    for (const Scene& scene : { Scene { QStringLiteral("forms"), QSize(860, 380) },
             Scene { QStringLiteral("display"), QSize(1080, 620) } }) {
        for (const QString& theme : { QStringLiteral("light"), QStringLiteral("dark") }) {
            const QString out = dir.file(QStringLiteral("%1-%2.png").arg(scene.name, theme));
            const GalleryRun run = runGallery(
                { QStringLiteral("--scene"), scene.name, QStringLiteral("--theme"), theme, QStringLiteral("--out"), out },
                out);
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
            ASSERT_FALSE(run.image.isNull()) << out.toStdString();
            EXPECT_EQ(run.image.size(), scene.size);
            EXPECT_EQ(run.image.pixelColor(2, 2).lightness() > 128, theme == QStringLiteral("light"))
                << scene.name.toStdString() << " " << theme.toStdString();
        }
    }
}

TEST(paint, GalleryShowsTheOverlaysOpenInsideTheWindowInBothThemes)
{
    corvane::test::TempDir dir;
    for (const QString& theme : { QStringLiteral("light"), QStringLiteral("dark") }) {
        const QString out = dir.file(QStringLiteral("overlays-%1.png").arg(theme));
        const GalleryRun run
            = runGallery({ QStringLiteral("--scene"), QStringLiteral("overlays"), QStringLiteral("--theme"),
                             theme, QStringLiteral("--out"), out },
                out);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        ASSERT_FALSE(run.image.isNull()) << out.toStdString();
        EXPECT_EQ(run.image.size(), QSize(900, 560));
        const bool light = theme == QStringLiteral("light");
        // The tooltip at the right edge is pulled inside: its inverted fill reaches the last
        // columns of the window (dark on light, light on dark).
        const QColor tooltip = run.image.pixelColor(895, 412);
        EXPECT_EQ(tooltip.lightness() < 128, light) << theme.toStdString();
        // The third level of the context menu is open, its checked entry highlighted.
        const QColor background = run.image.pixelColor(2, 2);
        const QColor highlight = run.image.pixelColor(575, 256);
        EXPECT_NE(highlight, background) << theme.toStdString();
    }
}

TEST(paint, GalleryRejectsUnknownScenesAndThemes)
{
    const GalleryRun unknown = runGallery({ QStringLiteral("--scene"), QStringLiteral("nope"),
        QStringLiteral("--out"), QStringLiteral("/dev/null") });
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.output.contains(QStringLiteral("No scene named \"nope\"")))
        << unknown.output.toStdString();
    EXPECT_TRUE(unknown.output.contains(QStringLiteral("decorator")));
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
