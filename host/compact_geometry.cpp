/*
 * Turns the numbers of a method call into a checked compact geometry, and computes window frames
 * from it. A frame is found by choosing a scale or a width, deriving the other dimension through
 * the aspect and chrome, and then placing the result against the visible area. The functions share
 * no state and work on plain values, so the caller keeps whatever a drag or resize started from
 * and passes it in again for each mouse move.
 */
#include "host/compact_geometry.h"

#include <algorithm>
#include <cmath>

namespace corvane::host {

namespace {

// The finite check matters to readCompactGeometry: NaN compares false with everything, so it would
// pass the `<= 0` tests there.
std::optional<double> numberAt(const embedder::Value& arguments, QStringView key)
{
    const embedder::Value& value = arguments[key];
    double number = 0;
    if (value.isInt())
        number = double(value.toInt());
    else if (value.isDouble())
        number = value.toDouble();
    else
        return std::nullopt;
    // A frame cannot be infinitely large or not a number.
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// The largest scale whose frame fits the visible area.
double fitScale(const CompactGeometry& geometry, const QRectF& visible)
{
    // With chrome 40 × 100, aspect 400 × 800 and a visible area of 1000 × 800, height allows 0.875
    // and width 2.4, so 0.875 is returned. The result is negative when the chrome alone exceeds
    // the visible area.
    return std::min((visible.height() - geometry.chromeHeight) / geometry.aspectHeight,
        (visible.width() - geometry.chromeWidth) / geometry.aspectWidth);
}

} // namespace

std::optional<CompactGeometry> readCompactGeometry(const embedder::Value& arguments)
{
    const auto aspectWidth = numberAt(arguments, u"aspectWidth");
    const auto aspectHeight = numberAt(arguments, u"aspectHeight");
    const auto chromeWidth = numberAt(arguments, u"chromeWidth");
    const auto chromeHeight = numberAt(arguments, u"chromeHeight");
    const auto minWidth = numberAt(arguments, u"minWidth");
    if (!aspectWidth || !aspectHeight || !chromeWidth || !chromeHeight || !minWidth)
        return std::nullopt;
    // The aspect sides are divisors in the scale formulas, so zero must not get through. The
    // chrome sizes are not limited here.
    if (*aspectWidth <= 0 || *aspectHeight <= 0 || *minWidth <= 0)
        return std::nullopt;
    return CompactGeometry { *aspectWidth, *aspectHeight, *chromeWidth, *chromeHeight, *minWidth };
}

double scaleOfHeight(const CompactGeometry& geometry, double height)
{
    return (height - geometry.chromeHeight) / geometry.aspectHeight;
}

QRectF clampToVisible(QRectF frame, const QRectF& visible)
{
    if (frame.right() > visible.right())
        frame.moveLeft(visible.right() - frame.width());
    if (frame.left() < visible.left())
        frame.moveLeft(visible.left());
    if (frame.top() < visible.top())
        frame.moveTop(visible.top());
    // For a visible area from 0 to 800, a frame 900 high ends with its top at -100.
    if (frame.bottom() > visible.bottom())
        frame.moveTop(visible.bottom() - frame.height());
    return frame;
}

QRectF compactFrame(const CompactGeometry& geometry, const QRectF& current, const QRectF& visible,
    std::optional<double> scale)
{
    const double wanted = scale.value_or(scaleOfHeight(geometry, current.height()));
    // The minimum wins over the fit: on a screen too small for it the window outgrows the screen.
    const double chosen = std::max(geometry.minScale(), std::min(fitScale(geometry, visible), wanted));
    const QSizeF size = geometry.sizeAt(chosen);
    const QPointF centre = current.center();
    const QRectF frame(
        centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    return clampToVisible(frame, visible);
}

double enteringScale(const CompactGeometry& geometry, const QRectF& current, const QRectF& visible)
{
    // This may fall below the minimum scale; compactFrame raises it.
    return scaleOfHeight(geometry, std::min(0.8 * visible.height(), current.height()));
}

QPointF draggedOrigin(const QPointF& startOrigin, const QPointF& startMouse, const QPointF& mouse,
    const std::optional<QRectF>& visibleUnderMouse, double topSlack)
{
    // Measured from the start of the drag rather than the last move, so rounding does not add up
    // and a window held at the limit meets the mouse again.
    QPointF origin = startOrigin + (mouse - startMouse);
    if (visibleUnderMouse && origin.y() < visibleUnderMouse->top() - topSlack)
        origin.setY(visibleUnderMouse->top() - topSlack);
    return origin;
}

QRectF resizedFrame(const CompactGeometry& geometry, const QRectF& start, double startMouseX, double mouseX,
    const QString& corner, const QRectF& visible)
{
    const bool left = corner.toLower().contains(QLatin1String("left"));
    const bool top = corner.startsWith(QLatin1String("top"));
    const double anchorX = left ? start.right() : start.left();
    const double maxWidth = geometry.sizeAt(fitScale(geometry, visible)).width();
    double width = start.width() + (left ? startMouseX - mouseX : mouseX - startMouseX);
    // Not std::clamp, whose behaviour is undefined when the lower bound exceeds the upper.
    width = std::min(maxWidth, std::max(geometry.minWidth, width));
    const double height = geometry.chromeHeight
        + geometry.aspectHeight * (width - geometry.chromeWidth) / geometry.aspectWidth;
    const double x = left ? anchorX - width : anchorX;
    // From a top corner the bottom edge stays and the top moves; otherwise the top edge stays.
    const double y = top ? start.bottom() - height : start.top();
    return { x, y, width, height };
}

QRectF constrainedCompactFrame(const QRectF& frame, const QRectF& visible, double topSlack)
{
    QRectF constrained = frame;
    // The whole frame moves and keeps its size, so its bottom edge moves down too.
    if (constrained.top() < visible.top() - topSlack)
        constrained.moveTop(visible.top() - topSlack);
    return constrained;
}

} // namespace corvane::host
