// Sizing and zooming a widget so that the page in it sees exactly the size it is laid out at. The
// engine's own answer is checked in the preview pane's tests; here the arithmetic over the whole
// range of scales the phone frame is drawn at.

#include "packages/brisquel/lib/page_zoom.h"

#include <gtest/gtest.h>

namespace {

using brisquel::pageExtent;
using brisquel::pagePixelSize;
using brisquel::pageZoomFor;

// What the engine answered for a 390-wide page (Qt WebEngine 6.4, offscreen).
TEST(page_zoom, TheExtentFollowsWhatTheEngineMeasured)
{
    struct Case {
        int pixels;
        double zoom;
        int extent;
    };
    const Case cases[] = {
        { 717, 331 / 390.0, 844 }, // 844.80
        { 507, 0.6, 845 },
        { 351, 760 / 844.0, 389 },
        { 1082, 500 / 390.0, 844 }, // 843.96
        { 1084, 500 / 390.0, 845 }, // 845.52
        { 1516, 700 / 390.0, 844 }, // 844.63
        { 332, 332 / 390.0, 390 },
        { 844, 1.0, 844 },
    };
    for (const Case& item : cases)
        EXPECT_EQ(pageExtent(item.pixels, item.zoom), item.extent) << item.pixels << " at " << item.zoom;
}

TEST(page_zoom, EveryScaleGetsAWidgetWithinAPixelOfItInWhichThePageSeesThePhoneScreen)
{
    for (const QSizeF logical : { QSizeF(390, 844), QSizeF(844, 390) }) {
        for (int permille = 400; permille <= 3000; ++permille) {
            const double scale = permille / 1000.0;
            const QSize pixels = pagePixelSize(logical, scale);
            const double zoom = pageZoomFor(pixels, logical);
            ASSERT_EQ(
                QSize(pageExtent(pixels.width(), zoom), pageExtent(pixels.height(), zoom)), logical.toSize())
                << "scale " << scale << ": " << pixels.width() << " x " << pixels.height() << " at " << zoom;
            EXPECT_LE(std::abs(pixels.width() - logical.width() * scale), 1.05) << scale;
            EXPECT_LE(std::abs(pixels.height() - logical.height() * scale), 1.05) << scale;
        }
    }
}

TEST(page_zoom, AWidgetOfThePagesOwnShapeKeepsTheWidthsRatio)
{
    EXPECT_DOUBLE_EQ(pageZoomFor(QSize(195, 422), QSizeF(390, 844)), 0.5);
    EXPECT_DOUBLE_EQ(pageZoomFor(QSize(600, 467), QSizeF(600, 467)), 1.0);
    EXPECT_EQ(pagePixelSize(QSizeF(390, 844), 0.5), QSize(195, 422));
    // No zoom fits a widget of another shape: the width decides.
    EXPECT_DOUBLE_EQ(pageZoomFor(QSize(300, 300), QSizeF(390, 844)), 300 / 390.0);
}

} // namespace
