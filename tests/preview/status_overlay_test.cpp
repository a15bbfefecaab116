// The status overlay over the preview: what it says and shows for each phase, error and wait,
// and how it lays out its picture and footer.

#include "app/preview/preview_status_overlay.h"
#include "packages/tovril/src/widgets/progress.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/screen_test.h"

namespace corvane::test {
namespace {

// The three pictures the table below expects: the crash for a failure or an error, the bored one
// while nothing runs, the running one while something is under way.
const QString kCrash = QStringLiteral("assets/pipkin-crash.webp");
const QString kBored = QStringLiteral("assets/quilla-bored.webp");
const QString kRunning = QStringLiteral("assets/quilla-running.webp");

TEST(status_overlay, EachPhaseErrorAndWaitHasItsTitlePictureAndFooter)
{
    using F = PreviewOverlayFooter;
    // One case: the three inputs, and the whole content they must give. The name goes into the
    // trace, so a failing row can be told from its neighbours.
    struct Row {
        const char* name;
        PreviewPhase phase;
        std::optional<QString> error;
        bool waiting;
        PreviewOverlayContent expected;
    };
    const std::optional<QString> none;
    // The rows also fix which input wins. An error beats both the phase and the wait, even when it
    // is only white space, which gives the crash title without a detail. A wait turns ready into
    // the loading content but leaves connecting as it is. Texts are trimmed, so "  Exception:
    // boom\n" is shown as "Exception: boom".
    const std::vector<Row> rows {
        { "idle", PreviewPhase::idle, none, false,
            { true, false, "Ready when you are", none, kBored, F::stopped } },
        { "stopping", PreviewPhase::stopping, none, false,
            { true, false, "Ready when you are", none, kBored, F::stopped } },
        { "fetching", PreviewPhase::fetchingDependencies, none, false,
            { true, false, "Fetching packages", none, kRunning, F::progress } },
        { "booting", PreviewPhase::startingVellmarch, none, false,
            { true, false, "Booting Vellmarch", none, kRunning, F::progress } },
        { "server", PreviewPhase::waitingForServer, none, false,
            { true, false, "Spinning up the server", none, kRunning, F::progress } },
        { "loading", PreviewPhase::loadingApp, none, false,
            { true, false, "Loading the app", none, kRunning, F::progress } },
        { "connecting", PreviewPhase::connecting, none, false,
            { true, false, "Waking Flutter", none, kRunning, F::progress } },
        { "connecting, waiting", PreviewPhase::connecting, none, true,
            { true, false, "Waking Flutter", none, kRunning, F::progress } },
        { "ready", PreviewPhase::ready, none, false, { false, false, "", none, "", F::none } },
        { "ready while the browser is made", PreviewPhase::ready, none, true,
            { true, false, "Loading the app", none, kRunning, F::progress } },
        { "failed without a text", PreviewPhase::failed, none, false,
            { true, true, "Pipkin took a tumble", none, kCrash, F::none } },
        { "an error while ready", PreviewPhase::ready, QStringLiteral("  Exception: boom\n"), false,
            { true, true, "Pipkin took a tumble", QStringLiteral("Exception: boom"), kCrash, F::none } },
        { "an error of white space", PreviewPhase::loadingApp, QStringLiteral(" \n\t"), true,
            { true, true, "Pipkin took a tumble", none, kCrash, F::none } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(previewOverlayContent(row.phase, row.error, row.waiting), row.expected);
    }
}

class status_overlay_layout : public ScreenTest { };

TEST_F(status_overlay_layout, EachPictureIsDecodedOnceForEveryOverlayAndPhase)
{
    auto* first = new PreviewStatusOverlay;
    show(first, QSize(400, 600));
    first->setInputs(PreviewPhase::waitingForServer, std::nullopt, false);
    // A QImage's cache key stays the same for copies that share their pixels, while a second
    // decoding would get a new key. Equal keys therefore show that the picture was reused and not
    // merely that it looks alike.
    const qint64 waiting = first->art().cacheKey();
    ASSERT_FALSE(first->art().isNull());
    first->setInputs(PreviewPhase::stopping, std::nullopt, false);
    EXPECT_NE(first->art().cacheKey(), waiting) << "another phase, another picture";
    // Going back to the first phase must give the first key again, so the picture has to be kept
    // while another one is on show.
    first->setInputs(PreviewPhase::waitingForServer, std::nullopt, false);
    EXPECT_EQ(first->art().cacheKey(), waiting);

    // A new overlay, as after another project was opened, shows the same decoded picture.
    PreviewStatusOverlay second;
    second.setInputs(PreviewPhase::waitingForServer, std::nullopt, false);
    EXPECT_EQ(second.art().cacheKey(), waiting);
    EXPECT_EQ(PreviewStatusOverlay::decodedArt(QStringLiteral("assets/no-such-picture.webp")), QImage());
}

TEST_F(status_overlay_layout, APictureClampedToItsRangeWithTheFooterBelowTheTitle)
{
    auto* overlay = new PreviewStatusOverlay;
    // A surface 150 high is too low for the picture at its usual share, so its side stops at the
    // lower bound of 96; the 900 high surface further down reaches the upper bound of 280.
    overlay->setFixedSize(800, 150);
    show(overlay, QSize(800, 150));
    overlay->setInputs(PreviewPhase::waitingForServer, std::nullopt, false);
    EXPECT_DOUBLE_EQ(overlay->artSide(), 96);
    EXPECT_TRUE(overlay->progress()->isVisible());
    EXPECT_FALSE(overlay->stoppedText()->isVisible());
    // 52.8 is 0.55 of the 96 wide picture. A widget's width is a whole number, hence the tolerance
    // of 1.
    EXPECT_NEAR(overlay->progress()->width(), 52.8, 1);
    EXPECT_EQ(overlay->progress()->height(), 3);
    EXPECT_GT(overlay->titleText()->geometry().top(), overlay->artRect().bottom());
    EXPECT_GT(overlay->progress()->geometry().top(), overlay->titleText()->geometry().bottom());
    EXPECT_EQ(overlay->titleText()->text(), QStringLiteral("Spinning up the server"));
    // The pictures are the application's own, read through the image plug-in for their format.
    EXPECT_FALSE(overlay->art().isNull());

    // The overlay's size was fixed above, so resizing the window alone would not change it. The
    // layout has to settle before the new side is read.
    overlay->setFixedSize(800, 900);
    window()->resize(800, 900);
    settle();
    EXPECT_DOUBLE_EQ(overlay->artSide(), 280);

    overlay->setInputs(PreviewPhase::stopping, std::nullopt, false);
    EXPECT_FALSE(overlay->art().isNull());
    EXPECT_TRUE(overlay->stoppedText()->isVisible());
    EXPECT_FALSE(overlay->progress()->isVisible());
    EXPECT_EQ(overlay->stoppedText()->text(), QStringLiteral("System stopped"));

    // Ready without a wait has nothing to show, so the whole overlay hides; the failure that
    // follows must bring it back.
    overlay->setInputs(PreviewPhase::ready, std::nullopt, false);
    EXPECT_FALSE(overlay->isVisible());

    // The overlay's own colour covers the surface.
    overlay->setInputs(PreviewPhase::failed, QStringLiteral("The runner stopped."), false);
    EXPECT_TRUE(overlay->detailText()->isVisible());
    EXPECT_EQ(overlay->grab().toImage().pixelColor(3, 3), QColor(0x12, 0x12, 0x2A));
}

} // namespace
} // namespace corvane::test
