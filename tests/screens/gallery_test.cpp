#include "tests/support/test_support.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct GalleryRun {
    int exitCode = -1;
    QString output;
};

GalleryRun runGallery(const QStringList& arguments)
{
    QProcess gallery;
    gallery.setProgram(QStringLiteral(CORVANE_BIN_DIR) + QStringLiteral("/corvane_gallery"));
    gallery.setArguments(arguments);
    gallery.setProcessChannelMode(QProcess::MergedChannels);
    gallery.start();
    GalleryRun run;
    if (!gallery.waitForFinished(120'000)) {
        gallery.kill();
        gallery.waitForFinished();
        return run;
    }
    run.exitCode = gallery.exitCode();
    run.output = QString::fromUtf8(gallery.readAll());
    return run;
}

// The control sheets come out in the three looks, each on its own background.
TEST(theme_gallery, WritesTheControlSheetsInEveryLook)
{
    test::TempDir dir;
    const GalleryRun run = runGallery({ QStringLiteral("--out"), dir.path() });
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const struct {
        const char* look;
        QRgb background;
    } looks[] = { { "light", 0xFFFFFFFF }, { "dark", 0xFF020817 }, { "landing", 0xFF020817 } };
    for (const char* scene : { "theme", "shared_controls", "settings_controls" }) {
        for (const auto& look : looks) {
            const QString file
                = dir.file(QStringLiteral("%1-%2.png").arg(QLatin1String(scene), QLatin1String(look.look)));
            const QImage image(file);
            ASSERT_FALSE(image.isNull()) << file.toStdString();
            EXPECT_GT(image.width(), 300);
            EXPECT_EQ(image.pixel(2, 2), look.background) << file.toStdString();
        }
    }
}

TEST(theme_gallery, RejectsUnknownScenesAndLooks)
{
    test::TempDir dir;
    EXPECT_EQ(
        runGallery({ QStringLiteral("--scene"), QStringLiteral("nope"), QStringLiteral("--out"), dir.path() })
            .exitCode,
        2);
    EXPECT_EQ(
        runGallery({ QStringLiteral("--look"), QStringLiteral("sepia"), QStringLiteral("--out"), dir.path() })
            .exitCode,
        2);
    EXPECT_EQ(runGallery({ QStringLiteral("--scene"), QStringLiteral("theme") }).exitCode, 2);
}

} // namespace
} // namespace corvane
