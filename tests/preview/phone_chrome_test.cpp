// The phone around the preview: where the scaled phone and its screen sit, the screen's rounded
// clip, and the chassis' buttons and shadow as painted.

#include "app/preview/phone_chrome.h"
#include "app/preview/preview_device.h"
#include "packages/tovril/src/painting/gaussian_blur.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// The phone is the screen plus 13 on every side, 416 × 870 upright. For the wide row the insets
// leave 968 × 435; the height allows 435 / 870 = 0.5 and the width more, so 0.5 wins. The frame is
// then 208 wide and starts at 16 + (968 - 208) / 2 = 396, and the screen 13 × 0.5 = 6.5 further
// in.
TEST(phone_chrome, ThePhoneIsScaledUniformlyToFitAndCentred)
{
    struct Row {
        const char* name;
        QSizeF available;
        QSizeF screen;
        double inset;
        double scale;
        QRectF frame;
        QRectF screenRect;
    };
    const std::vector<Row> rows {
        { "exact fit", { 448, 902 }, { 390, 844 }, 16, 1.0, { 16, 16, 416, 870 }, { 29, 29, 390, 844 } },
        { "wide and low: height decides", { 1000, 467 }, { 390, 844 }, 16, 0.5, { 396, 16, 208, 435 },
            { 402.5, 22.5, 195, 422 } },
        { "on its side", { 870, 416 }, { 844, 390 }, 0, 1.0, { 0, 0, 870, 416 }, { 13, 13, 844, 390 } },
        { "narrow: width decides", { 240, 900 }, { 390, 844 }, 16, 0.5, { 16, 232.5, 208, 435 },
            { 22.5, 239, 195, 422 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PhoneViewportGeometry g = phoneViewportGeometry(
            row.available, row.screen, QMarginsF(row.inset, row.inset, row.inset, row.inset));
        EXPECT_DOUBLE_EQ(g.scale, row.scale);
        EXPECT_EQ(g.frame, row.frame);
        EXPECT_EQ(g.screen, row.screenRect);
    }
    EXPECT_EQ(previewPhoneFrameSize(PreviewOrientation::portrait), QSizeF(416, 870));
    EXPECT_EQ(previewPhoneFrameSize(PreviewOrientation::landscape), QSizeF(870, 416));
}

TEST(phone_chrome, TheScreenIsClippedToItsRoundedCorners)
{
    // The points at x 20 and 30 enclose the place where the rounded corner crosses the row y = 1.
    // (388, 842) mirrors (1, 1) in the opposite corner.
    const QRegion full = phoneScreenMask(QSize(390, 844), 1);
    EXPECT_TRUE(full.contains(QPoint(195, 422)));
    EXPECT_FALSE(full.contains(QPoint(1, 1)));
    EXPECT_FALSE(full.contains(QPoint(20, 1)));
    EXPECT_TRUE(full.contains(QPoint(30, 1)));
    EXPECT_FALSE(full.contains(QPoint(388, 842)));
    // Scaled with the phone.
    const QRegion half = phoneScreenMask(QSize(195, 422), 0.5);
    // An unscaled corner would still cut off (15, 1), as it does (20, 1) above, so the second
    // check fails if the radius does not shrink with the phone.
    EXPECT_FALSE(half.contains(QPoint(5, 1)));
    EXPECT_TRUE(half.contains(QPoint(15, 1)));
}

// The chassis painted on white at scale 1, with room for its shadow.
QImage paintChassis(bool landscape, bool dark)
{
    const QSizeF frame
        = previewPhoneFrameSize(landscape ? PreviewOrientation::landscape : PreviewOrientation::portrait);
    // Cut to a whole number here and in at(), so both agree on where the frame begins in the
    // image.
    const int margin = int(PhoneChassisPainter::shadowMargin());
    QImage image((frame + QSizeF(2 * margin, 2 * margin)).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(margin, margin);
    PhoneChassisPainter(landscape, dark).paint(painter, frame);
    return image;
}

// Takes coordinates of the frame, not of the image. Negative ones reach into the margin around the
// phone, and a point beyond that margin has no pixel to read.
QColor at(const QImage& image, double x, double y)
{
    const int margin = int(PhoneChassisPainter::shadowMargin());
    return image.pixelColor(int(x) + margin, int(y) + margin);
}

// A neutral grey has equal red and blue, so the required difference of 3 is what tells metal from
// shadow. The range of red leaves some slack around the gradient's ends.
bool isButtonMetal(const QColor& c)
{
    // The buttons' gradient runs between 0x6E and 0xB4 in a slightly blue grey; the shadow on
    // white is a neutral grey.
    return c.red() >= 0x60 && c.red() <= 0xC0 && c.blue() - c.red() >= 3;
}

TEST(phone_chrome, ButtonsSitOnTheLongEdgesInBothOrientations)
{
    const std::array<QRectF, 4> upright = PhoneChassisPainter::buttonRects(QSizeF(416, 870));
    // 864 is the height of the body, 870 less 3 at either end. The first button thus runs from 3 +
    // 0.14 × 864 = 123.96 to 167.16.
    EXPECT_EQ(upright[0], QRectF(QPointF(0, 3 + 0.14 * 864), QPointF(5, 3 + 0.19 * 864)));
    EXPECT_EQ(upright[3], QRectF(QPointF(411, 3 + 0.24 * 864), QPointF(416, 3 + 0.38 * 864)));

    const QImage portrait = paintChassis(false, false);
    // The body begins 3 in from the frame, so 1.5 from the edge lies in the strip where only a
    // button can be. The check at y = 60 is above the first button and finds none.
    EXPECT_TRUE(isButtonMetal(at(portrait, 1.5, upright[0].center().y())));
    EXPECT_TRUE(isButtonMetal(at(portrait, 414.5, upright[3].center().y())));
    EXPECT_FALSE(isButtonMetal(at(portrait, 1.5, 60)));
    // The body is black inside its rim.
    EXPECT_EQ(at(portrait, 208, 435), QColor(0x06, 0x06, 0x07));

    // On its side the phone is the upright one turned clockwise: the three buttons along the top
    // edge, the single one along the bottom.
    const QImage landscape = paintChassis(true, false);
    // A clockwise turn takes (x, y) to (870 - y, x). The first button's centre at y = 145.56
    // therefore lands at x = 724.44 on the top edge.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(isButtonMetal(at(landscape, 870 - upright[i].center().y(), 1.5))) << i;
    EXPECT_TRUE(isButtonMetal(at(landscape, 870 - upright[3].center().y(), 414.5)));
    EXPECT_FALSE(isButtonMetal(at(landscape, 870 - upright[3].center().y(), 1.5)));
}

TEST(phone_chrome, ADarkThemeDeepensTheShadow)
{
    const QColor light = at(paintChassis(false, false), 208, 870 + 12);
    const QColor dark = at(paintChassis(false, true), 208, 870 + 12);
    EXPECT_LT(dark.lightness(), light.lightness());
    // Makes sure the light theme has a shadow here at all; the comparison above alone would also
    // hold if only the dark one did.
    EXPECT_LT(light.lightness(), 250);
    // Far outside, nothing.
    EXPECT_EQ(at(paintChassis(false, true), -50, -50), QColor(Qt::white));
}

// The chassis' shadows blurred directly at `scale` on white: the body (inset 3, corner radius 46)
// moved down 10, black at 45 %, blurred with sigma 14, then moved down 2, black at 22 %, sigma 3.
QImage referenceShadow(QSizeF frame, double scale, int margin)
{
    QImage image(
        (frame * scale + QSizeF(2 * margin, 2 * margin)).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Built in the frame's own units; the scale is applied only when the mask is drawn, so corner
    // radius and offset scale along with the body.
    const QRectF body = QRectF(QPointF(0, 0), frame).adjusted(3, 3, -3, -3);
    auto blurred = [&](double down, int alpha, double sigma) {
        QPainterPath path;
        path.addRoundedRect(body.translated(0, down), 46, 46);
        const QRectF device = QTransform::fromScale(scale, scale).map(path).boundingRect();
        // Rounded outwards to whole pixels so that the smoothed edge of the shape is not cut off.
        const QRect pixels = device.toAlignedRect();
        QImage mask(pixels.size(), QImage::Format_Alpha8);
        mask.fill(0);
        {
            // The painter has its own scope because it must be finished with the mask before the
            // blur reads it.
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing);
            // Translating before scaling keeps the offset in pixels. The other way round, the
            // offset would itself be scaled and the shape would miss the mask.
            maskPainter.translate(-pixels.topLeft());
            maskPainter.scale(scale, scale);
            maskPainter.fillPath(path, Qt::black);
        }
        int reach = 0;
        // Sigma is given in the frame's units and so is scaled to pixels. `reach` receives how far
        // the blurred image extends past the mask on each side, which the final placement
        // subtracts again.
        const QImage soft = tovril::gaussianBlurAlpha(mask, sigma * scale, &reach);
        QImage tinted(soft.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        QPainter tint(&tinted);
        tint.drawImage(0, 0, soft);
        // Keeps the blurred alpha and replaces the colour, so the fill that follows turns the mask
        // into black of the given strength.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), QColor(0, 0, 0, alpha));
        tint.end();
        painter.drawImage(pixels.topLeft() + QPoint(margin - reach, margin - reach), tinted);
    };
    // The strengths are out of 255: 115 is 45 % and 56 is 22 %.
    blurred(10, 115, 14);
    blurred(2, 56, 3);
    return image;
}

TEST(phone_chrome, TheShadowIsDrawnOncePerFrameSizeAndLooksTheSameAtEveryScale)
{
    const QSizeF frame = previewPhoneFrameSize(PreviewOrientation::portrait);
    const PhoneChassisPainter chassis(false, false);
    // One picture serves every scale up to 1; a denser screen takes a sharper one.
    EXPECT_EQ(PhoneChassisPainter::shadowResolution(0.45), 1);
    EXPECT_EQ(PhoneChassisPainter::shadowResolution(1), 1);
    EXPECT_EQ(PhoneChassisPainter::shadowResolution(1.5), 2);
    // Equal cache keys mean the very same picture came back, so a second request that drew the
    // shadow afresh would fail the next check.
    const qint64 picture = chassis.shadowPicture(frame, 1).cacheKey();
    EXPECT_EQ(chassis.shadowPicture(frame, 1).cacheKey(), picture);
    EXPECT_NE(PhoneChassisPainter(false, true).shadowPicture(frame, 1).cacheKey(), picture)
        << "the dark theme's deeper shadow is a picture of its own";

    // 0.5 and 0.73 shrink the stored picture, 1.0 shows it as it is, and 1.3 is above 1 and needs
    // the sharper one.
    for (const double scale : { 0.5, 0.73, 1.0, 1.3 }) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        const int margin = 60;
        QImage painted(
            (frame * scale + QSizeF(2 * margin, 2 * margin)).toSize(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::white);
        {
            QPainter painter(&painted);
            painter.translate(margin, margin);
            painter.scale(scale, scale);
            chassis.paint(painter, frame);
        }
        const QImage reference = referenceShadow(frame, scale, margin);
        // Below the phone and beside it, where only the shadow shows.
        int worst = 0;
        // Cut to whole pixels; the scans start one pixel further out so that the phone's own
        // smoothed edge is not compared.
        const int bottom = margin + int(frame.height() * scale);
        const int right = margin + int(frame.width() * scale);
        for (int y = bottom + 1; y < painted.height(); y += 2)
            for (int x = margin; x < right; x += 7)
                worst = std::max(worst, std::abs(qGray(painted.pixel(x, y)) - qGray(reference.pixel(x, y))));
        // Leaves out 60 pixels at the top and bottom to stay beside the straight part of the edge.
        // The steps of 2 and 11 take samples instead of every pixel.
        for (int x = right + 1; x < painted.width(); x += 2)
            for (int y = margin + 60; y < bottom - 60; y += 11)
                worst = std::max(worst, std::abs(qGray(painted.pixel(x, y)) - qGray(reference.pixel(x, y))));
        EXPECT_LE(worst, 3);
        // Agreement alone would also be met by two pictures without a shadow, so this asks for
        // visible darkness just below the middle of the phone.
        EXPECT_LT(qGray(painted.pixel(margin + int(frame.width() * scale / 2), bottom + 2)), 235)
            << "a shadow shows below the phone";
    }
}

} // namespace
} // namespace corvane::test
