// The phone around the preview: where the scaled phone and its screen sit, the screen's rounded
// clip, and the chassis' buttons and shadow as painted.

#include "app/preview/phone_chrome.h"
#include "app/preview/preview_device.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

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
    const QRegion full = phoneScreenMask(QSize(390, 844), 1);
    EXPECT_TRUE(full.contains(QPoint(195, 422)));
    EXPECT_FALSE(full.contains(QPoint(1, 1)));
    EXPECT_FALSE(full.contains(QPoint(20, 1)));
    EXPECT_TRUE(full.contains(QPoint(30, 1)));
    EXPECT_FALSE(full.contains(QPoint(388, 842)));
    // Scaled with the phone.
    const QRegion half = phoneScreenMask(QSize(195, 422), 0.5);
    EXPECT_FALSE(half.contains(QPoint(5, 1)));
    EXPECT_TRUE(half.contains(QPoint(15, 1)));
}

// The chassis painted on white at scale 1, with room for its shadow.
QImage paintChassis(bool landscape, bool dark)
{
    const QSizeF frame
        = previewPhoneFrameSize(landscape ? PreviewOrientation::landscape : PreviewOrientation::portrait);
    const int margin = int(PhoneChassisPainter::shadowMargin());
    QImage image((frame + QSizeF(2 * margin, 2 * margin)).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(margin, margin);
    PhoneChassisPainter(landscape, dark).paint(painter, frame);
    return image;
}

QColor at(const QImage& image, double x, double y)
{
    const int margin = int(PhoneChassisPainter::shadowMargin());
    return image.pixelColor(int(x) + margin, int(y) + margin);
}

bool isButtonMetal(const QColor& c)
{
    // The buttons' gradient runs between 0x6E and 0xB4 in a slightly blue grey; the shadow on
    // white is a neutral grey.
    return c.red() >= 0x60 && c.red() <= 0xC0 && c.blue() - c.red() >= 3;
}

TEST(phone_chrome, ButtonsSitOnTheLongEdgesInBothOrientations)
{
    const std::array<QRectF, 4> upright = PhoneChassisPainter::buttonRects(QSizeF(416, 870));
    EXPECT_EQ(upright[0], QRectF(QPointF(0, 3 + 0.14 * 864), QPointF(5, 3 + 0.19 * 864)));
    EXPECT_EQ(upright[3], QRectF(QPointF(411, 3 + 0.24 * 864), QPointF(416, 3 + 0.38 * 864)));

    const QImage portrait = paintChassis(false, false);
    EXPECT_TRUE(isButtonMetal(at(portrait, 1.5, upright[0].center().y())));
    EXPECT_TRUE(isButtonMetal(at(portrait, 414.5, upright[3].center().y())));
    EXPECT_FALSE(isButtonMetal(at(portrait, 1.5, 60)));
    // The body is black inside its rim.
    EXPECT_EQ(at(portrait, 208, 435), QColor(0x06, 0x06, 0x07));

    // On its side the phone is the upright one turned clockwise: the three buttons along the top
    // edge, the single one along the bottom.
    const QImage landscape = paintChassis(true, false);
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
    EXPECT_LT(light.lightness(), 250);
    // Far outside, nothing.
    EXPECT_EQ(at(paintChassis(false, true), -50, -50), QColor(Qt::white));
}

} // namespace
} // namespace corvane::test
