/*
 * Runs the corvane_gallery program as a child process and judges it from outside, by its exit code
 * and by the PNG files it writes. Tests go through runGallery, which takes command-line arguments
 * and hands back the exit code with the merged output. They then sample pixels, compare the
 * pictures of two runs, or expect exit code 2 for arguments the program refuses. Pictures are
 * named scene-look.png, so a test finds them again from the arguments it passed.
 */
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct GalleryRun {
    // Stays -1 when the program could not be started or ran out of time, so such a run matches
    // neither the 0 nor the 2 that the tests expect.
    int exitCode = -1;
    QString output;
};

GalleryRun runGallery(const QStringList& arguments)
{
    QProcess gallery;
    gallery.setProgram(QStringLiteral(CORVANE_BIN_DIR) + QStringLiteral("/corvane_gallery"));
    gallery.setArguments(arguments);
    // Error output joins standard output, so the text printed by a failed assertion holds both.
    gallery.setProcessChannelMode(QProcess::MergedChannels);
    gallery.start();
    GalleryRun run;
    // Allows two minutes. After the kill, the second wait lets the process end before the QProcess
    // is destroyed. Output gathered until then is dropped.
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
    // Only the sheets this test reads: the whole gallery takes minutes on a loaded machine.
    const GalleryRun run = runGallery({ QStringLiteral("--scene"), QStringLiteral("theme"),
        QStringLiteral("--scene"), QStringLiteral("shared_controls"), QStringLiteral("--scene"),
        QStringLiteral("settings_controls"), QStringLiteral("--out"), dir.path() });
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const struct {
        const char* look;
        // Colours are 0xAARRGGBB with full alpha. The dark and landing looks share one background
        // value.
        QRgb background;
    } looks[] = { { "light", 0xFFFFFFFF }, { "dark", 0xFF020817 }, { "landing", 0xFF020817 } };
    for (const char* scene : { "theme", "shared_controls", "settings_controls" }) {
        for (const auto& look : looks) {
            const QString file
                = dir.file(QStringLiteral("%1-%2.png").arg(QLatin1String(scene), QLatin1String(look.look)));
            // QImage is null both for a missing file and for one it cannot decode, so the next
            // check covers either case.
            const QImage image(file);
            ASSERT_FALSE(image.isNull()) << file.toStdString();
            EXPECT_GT(image.width(), 300);
            EXPECT_EQ(image.pixel(2, 2), look.background) << file.toStdString();
        }
    }
}

// Scenes with log times, spinners, progress and entrances come out byte for byte the same on
// every run, so a changed picture always means a changed screen.
TEST(theme_gallery, PicturesAreTheSameOnEveryRun)
{
    const QStringList scenes { QStringLiteral("shell_wide"), QStringLiteral("status_bar"),
        QStringLiteral("preview"), QStringLiteral("log_view_operation_running"),
        QStringLiteral("new_project_creating"), QStringLiteral("root_compact") };
    QStringList arguments { QStringLiteral("--look"), QStringLiteral("light") };
    for (const QString& scene : scenes)
        arguments << QStringLiteral("--scene") << scene;
    test::TempDir first;
    test::TempDir second;
    // Separate folders keep the second run from overwriting the pictures of the first.
    for (const test::TempDir* dir : { &first, &second }) {
        const GalleryRun run = runGallery(arguments + QStringList { QStringLiteral("--out"), dir->path() });
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    }
    for (const QString& scene : scenes) {
        const QString name = scene + QStringLiteral("-light.png");
        QFile a(first.file(name));
        QFile b(second.file(name));
        // Must stop here on failure: two files that did not open would both read as empty and
        // compare equal.
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
        // Compared inside EXPECT_TRUE so that a mismatch prints the picture's name and not the
        // bytes of two PNG files.
        EXPECT_TRUE(a.readAll() == b.readAll()) << name.toStdString();
    }

    // The root over the compact phone window: see-through around the phone, the phone drawn.
    const QImage root(first.file(QStringLiteral("root_compact-light.png")));
    ASSERT_FALSE(root.isNull());
    EXPECT_EQ(qAlpha(root.pixel(3, 3)), 0);
    EXPECT_EQ(qAlpha(root.pixel(root.width() / 2, root.height() / 2)), 255);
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
    // A known scene without --out is refused with the same exit code.
    EXPECT_EQ(runGallery({ QStringLiteral("--scene"), QStringLiteral("theme") }).exitCode, 2);
}

} // namespace
} // namespace corvane
