/*
 * Paints borders and shadows onto small canvases and checks single pixels at positions worked out
 * from the geometry, then checks the Gaussian blurs directly on images. A pixel is named by its
 * upper left corner, so a box from x 20 with width 40 covers pixels 20 to 59. White stands for
 * unpainted canvas throughout. The image blur is compared with a slow reference computed in the
 * test itself.
 */
#include "packages/tovril/src/painting/box_painting.h"
#include "packages/tovril/src/painting/gaussian_blur.h"
#include "tests/kit_qt/pixel_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tovril {
namespace {

using test::canvas;
using test::colourNear;

const QColor white(Qt::white);
const Color red(0xFFFF0000);
const Color blue(0xFF0000FF);

// Only the top side can differ in colour; the other three share one side value. The sides are
// aligned inside, so their width is taken from the box: width 4 on a box starting at y 10 fills y
// 10 to 13.
TovrilBoxBorder sides(Color top, Color rest, double width)
{
    const BoxBorderSide t { top, width, BorderStyle::solid, StrokeAlign::inside };
    const BoxBorderSide r { rest, width, BorderStyle::solid, StrokeAlign::inside };
    return { t, r, r, r };
}

TEST(paint, RingBorderPaintsBandTouchingTheBoxFromOutside)
{
    // A ring of width 3 at offset 3 around a 40 × 30 box at (20, 20).
    const TovrilOutwardBorderPainter ring { TovrilBorder::all({ .color = blue, .width = 3 }).toBorder(), 3,
        BorderRadius::zero(), TextDirection::ltr };
    const QImage image = canvas(QSize(80, 70), [&](QPainter& p) {
        // The painter is given only a size and draws the box from the origin, so the translation
        // places it. The box then covers x 20 to 59, and the left band lies just outside it at x
        // 17 to 19.
        p.translate(20, 20);
        ring.paint(p, QSizeF(40, 30));
    });
    for (int x : { 17, 18, 19 })
        EXPECT_TRUE(colourNear(image, QPoint(x, 35), QColor(0, 0, 255))) << x;
    EXPECT_TRUE(colourNear(image, QPoint(16, 35), white)) << "nothing beyond the offset";
    EXPECT_TRUE(colourNear(image, QPoint(20, 35), white)) << "nothing on the box itself";
    EXPECT_TRUE(colourNear(image, QPoint(40, 50), QColor(0, 0, 255))) << "bottom band at y 50..52";
    EXPECT_TRUE(colourNear(image, QPoint(40, 53), white));
}

TEST(paint, RoundedBorderWithDifferentColoursIsClippedToCorners)
{
    const QRectF box(10, 10, 60, 40);
    const QImage image = canvas(QSize(80, 60), [&](QPainter& p) {
        paintBoxBorder(p, box, sides(red, blue, 4), BoxShape::rectangle, BorderRadius::circular(12));
    });
    EXPECT_TRUE(colourNear(image, QPoint(40, 11), QColor(255, 0, 0)));
    EXPECT_TRUE(colourNear(image, QPoint(11, 30), QColor(0, 0, 255)));
    EXPECT_TRUE(colourNear(image, QPoint(40, 48), QColor(0, 0, 255)));
    // The corner circle has its centre at (22, 22). The middle of this pixel, (11.5, 11.5), is
    // about 14.8 away from it, more than the radius of 12, so the side colours must be cut off
    // here.
    EXPECT_TRUE(colourNear(image, QPoint(11, 11), white)) << "outside the rounded corner";
    EXPECT_TRUE(colourNear(image, QPoint(40, 30), white)) << "the inside stays unpainted";
}

TEST(paint, UniformAndOneColourBordersFollowTheRadius)
{
    const QRectF box(10, 10, 60, 40);
    TovrilBoxBorder uneven = sides(blue, blue, 2);
    uneven.left.width = 6;
    // Covers equal sides and sides that share a colour but not a width; both have to follow the
    // rounded corner.
    for (const TovrilBoxBorder& border : { sides(blue, blue, 2), uneven }) {
        const QImage image = canvas(QSize(80, 60), [&](QPainter& p) {
            paintBoxBorder(p, box, border, BoxShape::rectangle, BorderRadius::circular(12));
        });
        EXPECT_TRUE(colourNear(image, QPoint(40, 10), QColor(0, 0, 255)));
        EXPECT_TRUE(colourNear(image, QPoint(11, 11), white));
        EXPECT_TRUE(colourNear(image, QPoint(40, 13), white)) << "2 px top side";
        // A left side 2 wide ends at x 11 and one 6 wide ends at x 15, so x 14 is blue only for
        // the uneven border.
        EXPECT_EQ(image.pixelColor(14, 30) == QColor(0, 0, 255), border.left.width == 6);
    }
    // Without a radius, differing colours are painted side by side with square corners.
    const QImage square
        = canvas(QSize(80, 60), [&](QPainter& p) { paintBoxBorder(p, box, sides(red, blue, 4)); });
    // The two sides meet in the 4 by 4 corner square. This pixel is nearer the top edge and the
    // next one nearer the left edge, so each takes the colour of its own side.
    EXPECT_TRUE(colourNear(square, QPoint(12, 10), QColor(255, 0, 0)));
    EXPECT_TRUE(colourNear(square, QPoint(10, 12), QColor(0, 0, 255)));
    EXPECT_TRUE(colourNear(square, QPoint(20, 30), white));
}

TEST(paint, ShadowIsPaintedOutsideTheBoxOnly)
{
    // Spread −1 and blur 6 under a box with corner radius 8, moved 4 down.
    const BoxDecoration box { std::nullopt, std::nullopt, BorderRadius::circular(8), BoxShape::rectangle };
    const BoxShadow shadow { Color(0xFF000000), Offset { 0, 4 }, 6, -1 };
    // The box covers x 30 to 89 and y 30 to 69. Before blurring, the shadow covers x 31 to 88 and
    // y 35 to 72: one unit smaller on every side, then moved 4 down.
    const QRectF rect(30, 30, 60, 40);
    const QImage image
        = canvas(QSize(120, 110), [&](QPainter& p) { paintOuterShadows(p, rect, box, { shadow }); });

    // Inside the box nothing of the shadow shows, up to the rounded edge.
    for (QPoint inside : { QPoint(60, 50), QPoint(31, 50), QPoint(60, 69), QPoint(33, 67) })
        EXPECT_TRUE(colourNear(image, inside, white)) << inside.x() << "," << inside.y();
    // Just below the box the shadow is dark; far away it has faded out.
    EXPECT_LT(image.pixelColor(60, 71).red(), 200);
    EXPECT_LT(image.pixelColor(60, 71).red(), image.pixelColor(60, 78).red());
    // Blur 6 gives a sigma of 6 * 0.57735 + 0.5, about 3.96, and the shadow fades out within three
    // sigma, about 11.9. Its lower edge at 73 therefore reaches to about 85, well short of y 105.
    EXPECT_TRUE(colourNear(image, QPoint(60, 105), white));
    EXPECT_TRUE(colourNear(image, QPoint(5, 50), white));
    // The corner under the rounded box is rounded too: outside the box at its corner, a shadow.
    EXPECT_LT(image.pixelColor(31, 69).red(), 250);
}

TEST(paint, ShadowGeometryWithoutBlur)
{
    // With blur 0 the shadow is the spread path exactly: radius 8 − 1 = 7, one unit smaller on
    // every side, moved by its offset (here 0, 20, so its lower part is outside the box).
    const BoxDecoration box { std::nullopt, std::nullopt, BorderRadius::circular(8), BoxShape::rectangle };
    const QRectF rect(20, 20, 40, 30);
    const QImage image = canvas(QSize(80, 90), [&](QPainter& p) {
        paintOuterShadows(p, rect, box, { BoxShadow { Color(0xFF000000), Offset { 0, 20 }, 0, -1 } });
    });
    // The box ends at y 50; spread −1 makes that 49 and the offset of 20 makes it 69, so row 68 is
    // the last dark one.
    EXPECT_TRUE(colourNear(image, QPoint(40, 68), QColor(0, 0, 0))) << "shadow spans y 41..69";
    EXPECT_TRUE(colourNear(image, QPoint(40, 69), white));
    EXPECT_TRUE(colourNear(image, QPoint(21, 60), QColor(0, 0, 0)));
    EXPECT_TRUE(colourNear(image, QPoint(20, 60), white)) << "one unit in from the left";
    // The shadow's corner circle has its centre at (28, 62), and the middle of this pixel is about
    // 7.8 away from it, just beyond the radius of 7.
    EXPECT_TRUE(colourNear(image, QPoint(22, 67), white)) << "rounded corner of radius 7";
    EXPECT_TRUE(colourNear(image, QPoint(40, 45), white)) << "covered by the box";
}

TEST(paint, ShadowThatReachesNowherePaintsNothing)
{
    const BoxDecoration box;
    const QImage image = canvas(QSize(50, 50), [&](QPainter& p) {
        // With no offset, blur or spread the shadow coincides with the box, and the part under the
        // box is left out.
        paintOuterShadows(
            p, QRectF(10, 10, 30, 30), box, { BoxShadow { Color(0xFF000000), Offset {}, 0, 0 } });
        // A box without width casts nothing, even though blur and spread would give its shadow
        // some size.
        paintOuterShadows(
            p, QRectF(10, 10, 0, 30), box, { BoxShadow { Color(0xFF000000), Offset {}, 4, 2 } });
        paintOuterShadows(p, QRectF(10, 10, 30, 30), box, {});
    });
    // Samples every seventh pixel, 8 by 8 in all, with no tolerance, so even a faint trace at one
    // of them fails.
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 50; x += 7)
            ASSERT_TRUE(colourNear(image, QPoint(x, y), white, 0));
    // Spread 2, three sigma (about 11.89) and the larger offset by magnitude, 5, add up to about
    // 18.89. The doubles are compared exactly, so reordering the arithmetic in shadowExtent can
    // break this in the last bit.
    EXPECT_EQ(shadowExtent({ BoxShadow { Color(0xFF000000), Offset { 3, -5 }, 6, 2 } }),
        2 + 3 * (6 * 0.57735 + 0.5) + 5);
}

TEST(paint, GaussianBlurKeepsMassAndSymmetry)
{
    QImage square(20, 20, QImage::Format_Alpha8);
    square.fill(255);
    int margin = 0;
    // The margin is three sigma, 6, and is added on every side: 20 + 2 * 6 = 32. The old square
    // then covers pixels 6 to 25, and the middle is farther than 6 from its edges, so it averages
    // only solid pixels.
    const QImage blurred = gaussianBlurAlpha(square, 2.0, &margin);
    EXPECT_EQ(margin, 6);
    EXPECT_EQ(blurred.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(blurred.pixel(16, 16)), 255) << "the middle stays solid";
    // The old edge lies between blurred pixels 5 and 6: they straddle one half.
    EXPECT_NEAR((qAlpha(blurred.pixel(5, 16)) + qAlpha(blurred.pixel(6, 16))) / 2.0, 127.5, 1.0);
    EXPECT_EQ(qAlpha(blurred.pixel(0, 16)), qAlpha(blurred.pixel(31, 16)));
    // margin still holds 6 from the first call, so the zero checked next shows that it is written
    // for sigma 0 as well.
    EXPECT_EQ(gaussianBlurAlpha(square, 0, &margin), square);
    EXPECT_EQ(margin, 0);
}

TEST(paint, ImageBlurMatchesTheGaussianComputedPixelByPixel)
{
    // Stripes, a half-transparent square and a soft ramp; odd sizes so no pass lines up evenly.
    QImage picture(37, 23, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Stripes three pixels wide. The ramp runs in the blue channel from 90 to 90 + 6 * 22
            // = 222, which stays within a byte.
            QColor colour = (x / 3) % 2 ? QColor(250, 20, 40) : QColor(10, 200, 90 + 6 * y);
            if (x > 20 && y > 8 && y < 18)
                colour = QColor(30, 60, 255, 120);
            // The premultiplied format stores colour times alpha: blue 255 at alpha 120 is kept as
            // 120.
            picture.setPixelColor(x, y, colour);
        }
    }
    // The reference radius for these is 2, 3, 6 and 11. At 11 the window is 23 high, the full
    // height of the picture, so every row but the middle one has it cut off at an edge.
    for (const double sigma : { 0.6, 1.0, 2.0, 3.5 }) {
        const QImage blurred = gaussianBlurImage(picture, sigma);
        // These two checks must stop the test on failure, because the loop below reads the result
        // through raw 32-bit rows using the picture's width and height.
        ASSERT_EQ(blurred.size(), picture.size());
        ASSERT_EQ(blurred.format(), QImage::Format_ARGB32_Premultiplied);
        // The reference: every pixel a weighted mean of the pixels inside the picture within
        // three sigma, each channel of the premultiplied value on its own.
        const int radius = int(std::ceil(3 * sigma));
        int worst = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                double sum[4] = { 0, 0, 0, 0 };
                double weights = 0;
                // The window is clipped to the picture, and dividing by the weights actually used
                // keeps edges from darkening. At the corner with sigma 1 it has 4 by 4 samples
                // instead of 7 by 7.
                for (int j = std::max(0, y - radius); j <= std::min(picture.height() - 1, y + radius); ++j) {
                    for (int i = std::max(0, x - radius); i <= std::min(picture.width() - 1, x + radius);
                         ++i) {
                        // This weight is the product of a row part and a column part, so blurring
                        // rows and then columns gives the same mean apart from rounding.
                        const double w
                            = std::exp(-((i - x) * (i - x) + (j - y) * (j - y)) / (2 * sigma * sigma));
                        // Reads the stored premultiplied value; QImage::pixel() would divide the
                        // alpha out again.
                        const QRgb p = reinterpret_cast<const QRgb*>(picture.constScanLine(j))[i];
                        sum[0] += w * qRed(p);
                        sum[1] += w * qGreen(p);
                        sum[2] += w * qBlue(p);
                        sum[3] += w * qAlpha(p);
                        weights += w;
                    }
                }
                const QRgb got = reinterpret_cast<const QRgb*>(blurred.constScanLine(y))[x];
                const int channels[4] = { qRed(got), qGreen(got), qBlue(got), qAlpha(got) };
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, std::abs(channels[c] - int(std::lround(sum[c] / weights))));
            }
        }
        // worst is the largest difference in any channel of any pixel, so a single pixel off by 2
        // fails this sigma, while the remaining sigmas still run.
        EXPECT_LE(worst, 1) << "sigma " << sigma;
    }
    EXPECT_EQ(gaussianBlurImage(picture, 0), picture);
}

} // namespace
} // namespace tovril
