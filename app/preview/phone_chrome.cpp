/*
 * Fits a phone into the preview area and paints its shadow, side buttons, body and screen edge.
 * PhoneChassisPainter works in unscaled phone units; the widgets receive rectangles that are
 * already scaled, plus the scale, through place(), and their paint events work from what it
 * stored. Two caches save work: shadow pictures shared by all painters, and one finished image in
 * each frame widget, redrawn when its size, scale or theme differs.
 */
#include "app/preview/phone_chrome.h"

#include "app/preview/preview_device.h"
#include "packages/tovril/src/painting/gaussian_blur.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace corvane {

namespace {

const QColor kRimTop(0xB4, 0xB4, 0xBA);
const QColor kRimMiddle(0x6E, 0x6E, 0x74);
const QColor kRimBottom(0x8A, 0x8A, 0x90);

constexpr double kBodyInset = 3;
constexpr double kBodyRadius = 46;
constexpr double kWideShadowOffset = 10;
constexpr double kWideShadowSigma = 14;

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    // Deflating can take the radius below zero; such a box gets square corners.
    path.addRoundedRect(rect, std::max(0.0, radius), std::max(0.0, radius));
    return path;
}

// A rounded rectangle made smaller on every side, its radius with it.
struct RoundedBox {
    QRectF rect;
    double radius;
    // Taking the same amount off the radius keeps nested outlines concentric: 46 deflated by 1.2
    // gives 44.8, and by 1.2 again 43.6.
    [[nodiscard]] RoundedBox deflated(double by) const
    {
        return { rect.adjusted(by, by, -by, -by), radius - by };
    }
    [[nodiscard]] QPainterPath path() const { return roundedPath(rect, radius); }
};

QLinearGradient rimGradient(QPointF from, QPointF to)
{
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, kRimTop);
    gradient.setColorAt(0.55, kRimMiddle);
    gradient.setColorAt(1, kRimBottom);
    return gradient;
}

// A blurred copy of `shape` in `color`: the shape's mask is drawn at the painter's device scale,
// blurred there, and drawn back without scaling.
void paintBlurredShape(QPainter& canvas, const QPainterPath& shape, const QColor& color, double sigma)
{
    const QTransform toDevice = canvas.deviceTransform();
    // The determinant is the area factor, so its root is the length factor whatever the rotation:
    // a uniform scale of 2 gives 4, then 2.
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    const QRectF deviceBounds = toDevice.map(shape).boundingRect();
    // Grown outwards to whole pixels, so the result can be drawn back at an integer position
    // without resampling.
    const QRect pixels = deviceBounds.toAlignedRect();
    if (pixels.isEmpty() || scale <= 0)
        return;
    QImage mask(pixels.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        // Confined to its own block so that painting on the mask has ended before it is blurred.
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.translate(-pixels.topLeft());
        // Combined with the translation above: a point is first mapped to device pixels, then
        // shifted so that the shape's bounds start at the mask's corner.
        maskPainter.setTransform(toDevice, true);
        maskPainter.fillPath(shape, Qt::black);
    }
    int margin = 0;
    // The blur works in device pixels, so sigma grows with the scale: 14 at scale 2 becomes 28,
    // and the shadow looks equally soft.
    const QImage blurred = tovril::gaussianBlurAlpha(mask, sigma * scale, &margin);
    QImage tinted(blurred.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter tint(&tinted);
        tint.drawImage(0, 0, blurred);
        // Keeps the blurred coverage and replaces its colour; the colour's own alpha multiplies
        // in, so half coverage at alpha 56 ends near 28.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), color);
    }
    canvas.save();
    // The tinted image is already in device pixels and must not be transformed again.
    canvas.resetTransform();
    // The blurred image reaches past the mask by the margin on each side, so it starts that much
    // further up and left.
    canvas.drawImage(pixels.topLeft() - QPoint(margin, margin), tinted);
    canvas.restore();
}

// A widget with no theme counts as light.
bool themeIsDark(const QWidget* widget)
{
    const tovril::TovrilThemeData* theme = tovril::TovrilTheme::maybeOf(widget, false);
    return theme && theme->brightness() == tovril::Brightness::dark;
}

} // namespace

PhoneViewportGeometry phoneViewportGeometry(QSizeF available, QSizeF screenSize, QMarginsF insets)
{
    // A square screen counts as portrait.
    const bool landscape = screenSize.width() > screenSize.height();
    const QSizeF frame
        = previewPhoneFrameSize(landscape ? PreviewOrientation::landscape : PreviewOrientation::portrait);
    const QRectF area = QRectF(QPointF(0, 0), available).marginsRemoved(insets);
    // The smaller ratio lets the whole frame fit: a 400 by 800 frame in a 600 by 400 area gives
    // min(1.5, 0.5) = 0.5. Insets larger than the space give 0 instead of a negative scale.
    const double scale
        = std::max(0.0, std::min(area.width() / frame.width(), area.height() / frame.height()));
    const QSizeF scaled = frame * scale;
    const QRectF box(area.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    const QRectF screen(
        box.topLeft() + QPointF(kPreviewPhoneBezel, kPreviewPhoneBezel) * scale, screenSize * scale);
    return { box, screen, scale };
}

// A blur has all but faded three sigmas out, and the wide shadow is also shifted down by its
// offset: 10 + 3 * 14 = 52 units, used on all four sides.
double PhoneChassisPainter::shadowMargin() { return kWideShadowOffset + 3 * kWideShadowSigma; }

// Expects the portrait size. Heights are fractions of the body without its 3-unit inset at either
// end: for a height of 806, h is 800 and the first button runs from 115 to 155. Buttons are 5 wide
// and the body starts 3 in, so the body later covers their inner 2 units.
std::array<QRectF, 4> PhoneChassisPainter::buttonRects(QSizeF size)
{
    const double w = size.width();
    const double h = size.height() - 6;
    const auto span = [&](double x0, double x1, double from, double to) {
        return QRectF(QPointF(x0, 3 + from * h), QPointF(x1, 3 + to * h));
    };
    return { span(0, 5, 0.14, 0.19), span(0, 5, 0.21, 0.30), span(0, 5, 0.31, 0.40),
        span(w - 5, w, 0.24, 0.38) };
}

double PhoneChassisPainter::shadowResolution(double deviceScale)
{
    // 1 or 2: a phone scaled down (a small window) takes the picture drawn at its full size, one
    // on a dense screen a sharper one.
    return deviceScale > 1 ? 2.0 : 1.0;
}

QImage PhoneChassisPainter::shadowPicture(QSizeF size, double resolution) const
{
    // Blurring the shadows is the costly part of the chassis, and resizing the window scales the
    // phone at every step: the shadows of a frame size are drawn once at a few resolutions and
    // scaled where they are shown (they are soft enough to look the same).
    struct Key {
        double width;
        double height;
        double resolution;
        bool dark;
        // Gives the map its ordering. Sizes are compared exactly, so a slightly different size
        // gets its own picture.
        auto operator<=>(const Key&) const = default;
    };
    // Shared by all painters without a lock, so shadows must be painted from one thread.
    static std::map<Key, QImage> pictures;
    const Key key { size.width(), size.height(), resolution, m_dark };
    if (auto found = pictures.find(key); found != pictures.end())
        return found->second;

    const double margin = shadowMargin();
    // The margin surrounds the frame before scaling: 400 by 800 at resolution 2 becomes 504 by 904
    // units, then 1008 by 1808 pixels.
    const QSize pixels = ((size + QSizeF(2 * margin, 2 * margin)) * resolution).toSize();
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter canvas(&picture);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.scale(resolution, resolution);
        canvas.translate(margin, margin);
        const QRectF body(
            kBodyInset, kBodyInset, size.width() - 2 * kBodyInset, size.height() - 2 * kBodyInset);
        // The wide, soft shadow, made stronger for the dark theme; the second one below is tight
        // and the same in both themes.
        paintBlurredShape(canvas, roundedPath(body.translated(0, kWideShadowOffset), kBodyRadius),
            QColor(0, 0, 0, m_dark ? 191 : 115), kWideShadowSigma);
        paintBlurredShape(canvas, roundedPath(body.translated(0, 2), kBodyRadius), QColor(0, 0, 0, 56), 3);
    }
    // A handful of frame sizes and themes at most; a bound keeps odd callers from piling up more.
    if (pictures.size() >= 8)
        pictures.clear();
    // A ninth distinct key empties the map first, so it holds at most 8 pictures.
    pictures.emplace(key, picture);
    return picture;
}

void PhoneChassisPainter::paintShadow(QPainter& canvas, QSizeF size) const
{
    const QTransform toDevice = canvas.deviceTransform();
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    if (scale <= 0 || size.isEmpty())
        return;
    const double margin = shadowMargin();
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target rectangle has the same margin the picture was drawn with, so the shadow lines up
    // with the frame at either resolution.
    canvas.drawImage(QRectF(QPointF(-margin, -margin), size + QSizeF(2 * margin, 2 * margin)),
        shadowPicture(size, shadowResolution(scale)));
    canvas.restore();
}

void PhoneChassisPainter::paintButtons(QPainter& canvas, QSizeF size) const
{
    canvas.save();
    QSizeF upright = size;
    if (m_landscape) {
        // Landscape reuses the portrait layout, turned clockwise: a point (x, y) lands at (width -
        // y, x), so the buttons of the left edge end up along the top.
        upright = size.transposed();
        canvas.translate(size.width(), 0);
        canvas.rotate(90);
    }
    for (const QRectF& button : buttonRects(upright)) {
        const QPointF top(button.center().x(), button.top());
        const QPointF bottom(button.center().x(), button.bottom());
        canvas.fillPath(roundedPath(button, 1.5), rimGradient(top, bottom));

        QLinearGradient sheen(top, bottom);
        sheen.setColorAt(0, QColor(255, 255, 255, 0x66));
        sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
        sheen.setColorAt(1, QColor(0, 0, 0, 0x73));
        canvas.strokePath(
            roundedPath(button.adjusted(0.9, 0.9, -0.9, -0.9), 1.5 - 0.9), QPen(QBrush(sheen), 0.5));
        // Centred 0.3 inside the edge and 0.6 wide, the outline covers 0 to 0.6. The sheen,
        // centred at 0.9 and 0.5 wide, covers 0.65 to 1.15, so the two do not overlap.
        canvas.strokePath(
            roundedPath(button.adjusted(0.3, 0.3, -0.3, -0.3), 1.5 - 0.3), QPen(Qt::black, 0.6));
    }
    canvas.restore();
}

void PhoneChassisPainter::paint(QPainter& canvas, QSizeF size) const
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    const RoundedBox body { QRectF(kBodyInset, kBodyInset, size.width() - 2 * kBodyInset,
                                size.height() - 2 * kBodyInset),
        kBodyRadius };
    // Painted back to front: the buttons cover the shadow, and the body then hides their inner
    // ends.
    paintShadow(canvas, size);
    paintButtons(canvas, size);
    canvas.fillPath(body.path(), Qt::black);
    // Each smaller fill leaves a ring of the one beneath: 1.2 units of black outline, 1.2 of rim
    // gradient, 1.9 of dark grey, then the near-black face.
    const RoundedBox rim = body.deflated(1.2);
    canvas.fillPath(rim.path(),
        rimGradient(
            QPointF(kBodyInset, kBodyInset), QPointF(size.width() - kBodyInset, size.height() - kBodyInset)));
    const RoundedBox inner = rim.deflated(1.2);
    canvas.fillPath(inner.path(), QColor(0x2E, 0x2E, 0x32));
    canvas.fillPath(inner.deflated(1.9).path(), QColor(0x06, 0x06, 0x07));
    canvas.restore();
}

// --- PhoneDeviceFrame ----------------------------------------------------------------------

PhoneDeviceFrame::PhoneDeviceFrame(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PhoneDeviceFrame::place(const QRectF& frame, double scale, bool landscape)
{
    const double margin = PhoneChassisPainter::shadowMargin() * scale;
    // Grown to whole pixels, because a widget's geometry is integral. A frame at x = 60.5 with a
    // margin of 26 starts at 34.5, so the widget starts at 34 and the frame's origin lies 26.5
    // inside it.
    const QRect covered = frame.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    // Back to unscaled units for the painter. The lower bound avoids dividing by zero at scale 0,
    // a case that paintEvent skips.
    m_frameSize = frame.size() / std::max(scale, 1e-6);
    m_scale = scale;
    m_painter = PhoneChassisPainter(landscape, themeIsDark(this));
    // Where the frame's origin falls inside the widget.
    setProperty("frameOrigin", frame.topLeft() - QPointF(covered.topLeft()));
    setGeometry(covered);
    update();
}

void PhoneDeviceFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

void PhoneDeviceFrame::paintEvent(QPaintEvent*)
{
    if (m_frameSize.isEmpty() || m_scale <= 0)
        return;
    // Read again at each paint, since the theme can change without another call to place().
    const bool dark = themeIsDark(this);
    if (dark != m_painter.dark())
        m_painter = PhoneChassisPainter(m_painter.landscape(), dark);
    const double ratio = devicePixelRatioF();
    // Creation and comparison round size() * ratio the same way, so a fractional ratio does not
    // force a redraw at every paint.
    if (m_cache.isNull() || m_cacheFrameSize != m_frameSize || !qFuzzyCompare(m_cacheScale, m_scale * ratio)
        || m_cacheDark != dark || m_cache.size() != size() * ratio) {
        m_cache = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        // Set before painting starts, so the canvas takes widget units while the image holds
        // device pixels.
        m_cache.setDevicePixelRatio(ratio);
        m_cache.fill(Qt::transparent);
        QPainter canvas(&m_cache);
        canvas.translate(property("frameOrigin").toPointF());
        canvas.scale(m_scale, m_scale);
        m_painter.paint(canvas, m_frameSize);
        m_cacheFrameSize = m_frameSize;
        m_cacheScale = m_scale * ratio;
        m_cacheDark = dark;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_cache);
}

// --- PhoneScreenBorder ---------------------------------------------------------------------

PhoneScreenBorder::PhoneScreenBorder(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PhoneScreenBorder::place(const QRectF& screen, double scale)
{
    m_scale = scale;
    // One spare pixel on each side leaves room for the antialiased edge.
    const QRect covered = screen.adjusted(-1, -1, 1, 1).toAlignedRect();
    // The same rectangle in the widget's own coordinates, with its fraction of a pixel kept.
    m_screen = screen.translated(-QPointF(covered.topLeft()));
    setGeometry(covered);
    update();
}

void PhoneScreenBorder::paintEvent(QPaintEvent*)
{
    if (m_screen.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One phone unit wide, but at least half a pixel so the line stays visible: scale 0.3 gives
    // 0.5.
    const double width = std::max(1.0 * m_scale, 0.5);
    // A pen paints half its width to either side, so the path moves in by that half and the
    // stroke's outer edge meets the screen's edge; the radius shrinks to match.
    const QRectF line = m_screen.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const double radius = kPhoneScreenRadius * m_scale - width / 2;
    painter.setPen(QPen(QColor(0, 0, 0, 179), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(line, radius, radius);
}

QRegion phoneScreenMask(QSize size, double scale)
{
    QPainterPath path;
    const double radius = kPhoneScreenRadius * scale;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    // A region holds whole pixels without partial coverage, so the rounded corners come out
    // stepped.
    return QRegion(path.toFillPolygon().toPolygon());
}

} // namespace corvane
