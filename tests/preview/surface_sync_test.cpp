// The browser's surface size follows the preview: bursts of syncs on consecutive frames after a
// first show and a changed phone size, one sync per changed layout size in the desktop mode.
// Frames come from the kit's test ticker; syncs go to a recorder.

#include "app/preview/frame_callbacks.h"
#include "app/preview/preview_surface_sync.h"
#include "app/util/async.h"
#include "packages/tovril/src/foundation/test_ticker.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace corvane::test {
namespace {

struct Sync {
    int frame;
    std::optional<QSizeF> size; // set: a given size; none: the view measured
    bool force;
    friend bool operator==(const Sync&, const Sync&) = default;
};

class surface_sync : public ::testing::Test {
protected:
    surface_sync()
        : scoped(ticker)
    {
        view.resize(300, 600);
    }

    SurfaceSyncTarget recorder()
    {
        return SurfaceSyncTarget {
            .isReady = [this] { return ready; },
            .syncSurfaceSize =
                [this](bool force) {
                    syncs.push_back({ frame, std::nullopt, force });
                },
            .setSurfaceSize =
                [this](QSizeF size, double) {
                    syncs.push_back({ frame, size, true });
                },
        };
    }

    // One display frame, then the event loop's queued work (coroutines resume there).
    void nextFrame()
    {
        ++frame;
        ticker.frame();
        QApplication::processEvents();
        QApplication::processEvents();
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            nextFrame();
    }

    tovril::TestTicker ticker;
    tovril::ScopedTicker scoped;
    QWidget view;
    bool ready = true;
    int frame = 0;
    std::vector<Sync> syncs;
};

const QSizeF kPortrait(390, 844);
const QSizeF kLandscape(844, 390);

TEST_F(surface_sync, APhoneShownFirstSendsItsScreenOnThreeFramesAndARotationOnFour)
{
    view.show();
    PreviewSurfaceSync sync(recorder(), &view, kPortrait);
    frames(6);
    EXPECT_EQ(syncs,
        (std::vector<Sync> { { 1, kPortrait, true }, { 2, kPortrait, true }, { 3, kPortrait, true } }));

    syncs.clear();
    sync.setFixedSize(kLandscape);
    // The same size again changes nothing.
    sync.setFixedSize(kLandscape);
    frames(6);
    EXPECT_EQ(syncs,
        (std::vector<Sync> { { 7, kLandscape, true }, { 8, kLandscape, true }, { 9, kLandscape, true },
            { 10, kLandscape, true } }));

    // Whatever the view's size: the page keeps the phone's.
    syncs.clear();
    view.resize(100, 100);
    frames(2);
    EXPECT_TRUE(syncs.empty());
}

TEST_F(surface_sync, TheDesktopSendsOneUnforcedSyncPerChangedLayoutSize)
{
    view.show();
    PreviewSurfaceSync sync(recorder(), &view, std::nullopt);
    frames(3);
    EXPECT_EQ(syncs, (std::vector<Sync> { { 1, std::nullopt, false } }));

    syncs.clear();
    // Two layouts within one frame: one sync at its end, which measures the latest size.
    view.resize(500, 400);
    view.resize(520, 410);
    frames(3);
    view.resize(520, 410);
    frames(2);
    EXPECT_EQ(syncs, (std::vector<Sync> { { 4, std::nullopt, false } }));

    // A plain request during a burst is absorbed by it; a request outside one sends once.
    syncs.clear();
    sync.setFixedSize(kPortrait);
    sync.setFixedSize(std::nullopt);
    frames(1);
    sync.scheduleSync();
    frames(5);
    EXPECT_EQ(syncs.size(), 4u);
    EXPECT_TRUE(std::all_of(syncs.begin(), syncs.end(), [](const Sync& s) { return s.force && !s.size; }));
}

TEST_F(surface_sync, NothingIsSentWhileTheBrowserIsNotReadyOrTheViewIsHidden)
{
    ready = false;
    view.show();
    PreviewSurfaceSync sync(recorder(), &view, kPortrait);
    frames(4);
    EXPECT_TRUE(syncs.empty());

    ready = true;
    sync.setFixedSize(kLandscape);
    frames(1);
    view.hide();
    frames(4);
    EXPECT_EQ(syncs, (std::vector<Sync> { { 1 + 4, kLandscape, true } }));
}

TEST_F(surface_sync, ABurstOnDemandSendsFourSyncsForcedAtItsEndsAndStopsWhenCancelled)
{
    view.show();
    bool cancelled = false;
    startWithoutWaiting(burstSyncPreviewSurface(
        recorder(), &view, [&] { return cancelled; }, std::nullopt));
    frames(6);
    EXPECT_EQ(syncs,
        (std::vector<Sync> { { 1, std::nullopt, true }, { 2, std::nullopt, false },
            { 3, std::nullopt, false }, { 4, std::nullopt, true } }));

    syncs.clear();
    startWithoutWaiting(burstSyncPreviewSurface(
        recorder(), &view, [&] { return cancelled; }, kPortrait));
    frames(1);
    cancelled = true;
    frames(4);
    EXPECT_EQ(syncs, (std::vector<Sync> { { 7, kPortrait, true } }));
}

} // namespace
} // namespace corvane::test
