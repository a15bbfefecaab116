/*
 * Implements interpolation, text-direction resolving and text forms for the geometric value types.
 * Plain lerps blend component by component. The overloads that take optionals go through one
 * shared helper, which lets an absent end stand for zero, while box constraints have their own
 * path because their bounds may be infinite. Directional insets and alignments are turned into
 * physical ones by resolve, and toQMarginsF and withinRect call it before they produce Qt values.
 */
#include "packages/tovril/src/utils/geometry.h"

#include <cmath>

namespace tovril {

namespace {

// Both ends present: per component. One absent: the present one scaled by its weight.
template <class T, class Lerp>
std::optional<T> lerpScaling(const std::optional<T>& a, const std::optional<T>& b, double t, Lerp lerp)
{
    if (!a && !b)
        return std::nullopt;
    // T {} has to be all zeros for this to scale. Size, BorderRadius and Insets default that way;
    // BoxConstraints defaults to infinite maxima and therefore does not use this helper. From
    // nothing to Size(10, 20) at t = 0.25 the result is Size(2.5, 5).
    if (!a)
        return lerp(T {}, *b, t);
    if (!b)
        return lerp(*a, T {}, t);
    return lerp(*a, *b, t);
}

double lerpBound(double a, double b, double t)
{
    // Blending two infinities linearly would subtract them and give NaN, so the value switches at
    // the midpoint instead.
    if (std::isinf(a) && std::isinf(b))
        return t < 0.5 ? a : b;
    return lerpDouble(a, b, t);
}

} // namespace

Offset Offset::lerp(const Offset& a, const Offset& b, double t)
{
    return { lerpDouble(a.dx, b.dx, t), lerpDouble(a.dy, b.dy, t) };
}

QString Offset::toString() const
{
    return QStringLiteral("Offset(%1, %2)").arg(formatNumber(dx), formatNumber(dy));
}

std::optional<Size> Size::lerp(const std::optional<Size>& a, const std::optional<Size>& b, double t)
{
    return lerpScaling(a, b, t, [](const Size& x, const Size& y, double f) {
        return Size { lerpDouble(x.width, y.width, f), lerpDouble(x.height, y.height, f) };
    });
}

QString Size::toString() const
{
    return QStringLiteral("Size(%1, %2)").arg(formatNumber(width), formatNumber(height));
}

Radius Radius::lerp(const Radius& a, const Radius& b, double t)
{
    return { lerpDouble(a.x, b.x, t), lerpDouble(a.y, b.y, t) };
}

QString Radius::toString() const
{
    if (x == y)
        return QStringLiteral("Radius.circular(%1)").arg(formatNumber(x));
    return QStringLiteral("Radius.elliptical(%1, %2)").arg(formatNumber(x), formatNumber(y));
}

BorderRadius BorderRadius::lerp(const BorderRadius& a, const BorderRadius& b, double t)
{
    return { Radius::lerp(a.topLeft, b.topLeft, t), Radius::lerp(a.topRight, b.topRight, t),
        Radius::lerp(a.bottomLeft, b.bottomLeft, t), Radius::lerp(a.bottomRight, b.bottomRight, t) };
}

std::optional<BorderRadius> BorderRadius::lerp(
    const std::optional<BorderRadius>& a, const std::optional<BorderRadius>& b, double t)
{
    // The lambda passes plain values, which match the non-optional overload exactly, so this does
    // not call itself.
    return lerpScaling(a, b, t,
        [](const BorderRadius& x, const BorderRadius& y, double f) { return BorderRadius::lerp(x, y, f); });
}

QString BorderRadius::toString() const
{
    // Picks the shortest form that loses nothing: one number for four equal circular corners, one
    // radius for four equal elliptical ones, otherwise all four.
    if (topLeft == topRight && topLeft == bottomLeft && topLeft == bottomRight) {
        if (topLeft.x == topLeft.y)
            return QStringLiteral("BorderRadius.circular(%1)").arg(formatNumber(topLeft.x));
        return QStringLiteral("BorderRadius.all(%1)").arg(topLeft.toString());
    }
    return QStringLiteral("BorderRadius.only(topLeft: %1, topRight: %2, bottomLeft: %3, bottomRight: %4)")
        .arg(topLeft.toString(), topRight.toString(), bottomLeft.toString(), bottomRight.toString());
}

Insets Insets::resolve(TextDirection direction) const
{
    const bool ltr = direction == TextDirection::ltr;
    // Start and end trade sides with the direction. With left 2, start 8 and end 4, right-to-left
    // gives left 2 + 4 = 6 and right 0 + 8 = 8. The result has zero start and end, so resolving it
    // again changes nothing.
    return { left + (ltr ? start : end), top, right + (ltr ? end : start), bottom, 0, 0 };
}

QMarginsF Insets::toQMarginsF(TextDirection direction) const
{
    const Insets r = resolve(direction);
    return { r.left, r.top, r.right, r.bottom };
}

Insets Insets::lerp(const Insets& a, const Insets& b, double t)
{
    return { lerpDouble(a.left, b.left, t), lerpDouble(a.top, b.top, t), lerpDouble(a.right, b.right, t),
        lerpDouble(a.bottom, b.bottom, t), lerpDouble(a.start, b.start, t), lerpDouble(a.end, b.end, t) };
}

std::optional<Insets> Insets::lerp(const std::optional<Insets>& a, const std::optional<Insets>& b, double t)
{
    return lerpScaling(
        a, b, t, [](const Insets& x, const Insets& y, double f) { return Insets::lerp(x, y, f); });
}

QString Insets::toString() const
{
    if (!isDirectional())
        return QStringLiteral("Insets(%1, %2, %3, %4)")
            .arg(formatNumber(left), formatNumber(top), formatNumber(right), formatNumber(bottom));
    // Zero physical sides allow the purely directional form. Top and bottom belong to both kinds,
    // so the mixed form below prints them once and writes 0.0 in the directional part.
    if (left == 0 && right == 0)
        return QStringLiteral("Insets.directional(%1, %2, %3, %4)")
            .arg(formatNumber(start), formatNumber(top), formatNumber(end), formatNumber(bottom));
    return QStringLiteral("Insets(%1, %2, %3, %4) + Insets.directional(%5, 0.0, %6, 0.0)")
        .arg(formatNumber(left), formatNumber(top), formatNumber(right), formatNumber(bottom),
            formatNumber(start), formatNumber(end));
}

Alignment Alignment::resolve(TextDirection direction) const
{
    // Only the start part flips for right-to-left text: topStart has start -1, which becomes x =
    // 1, the right edge. The result carries no start part.
    return physical(x + (direction == TextDirection::ltr ? start : -start), y);
}

QPointF Alignment::withinRect(const QRectF& rect, TextDirection direction) const
{
    const Alignment a = resolve(direction);
    const double halfWidth = rect.width() / 2.0;
    const double halfHeight = rect.height() / 2.0;
    // Measured from the centre in half extents. For a rect with left 10 and width 200, x = 0.5
    // gives 10 + 100 + 50 = 160. Nothing is clamped, so values beyond -1 and 1 name points outside
    // the rect.
    return { rect.left() + halfWidth + a.x * halfWidth, rect.top() + halfHeight + a.y * halfHeight };
}

QString Alignment::toString() const
{
    // Tested first, so an alignment with both x and start at zero prints in the physical form.
    if (start == 0)
        return QStringLiteral("Alignment(%1, %2)").arg(formatNumber(x), formatNumber(y));
    if (x == 0)
        return QStringLiteral("AlignmentDirectional(%1, %2)").arg(formatNumber(start), formatNumber(y));
    return QStringLiteral("Alignment(%1, %2) + AlignmentDirectional(%3, 0.0)")
        .arg(formatNumber(x), formatNumber(y), formatNumber(start));
}

std::optional<BoxConstraints> BoxConstraints::lerp(
    const std::optional<BoxConstraints>& a, const std::optional<BoxConstraints>& b, double t)
{
    if (!a && !b)
        return std::nullopt;
    // An absent end scales the present one towards zero (infinite bounds stay infinite).
    const BoxConstraints zero { 0, 0, 0, 0 };
    const BoxConstraints& x = a ? *a : zero;
    const BoxConstraints& y = b ? *b : zero;
    auto bound = [t](double p, double q) {
        // With one infinite end there is no useful blend, so the finite value holds just at its
        // own end. Going from 100 to infinity gives 100 at t = 0 and infinity for any t above it;
        // the reverse stays infinite until t reaches 1.
        if (std::isinf(p) != std::isinf(q))
            return std::isinf(p) ? (t < 1.0 ? p : q) : (t > 0.0 ? q : p);
        return lerpBound(p, q, t);
    };
    return BoxConstraints { bound(x.minWidth, y.minWidth), bound(x.maxWidth, y.maxWidth),
        bound(x.minHeight, y.minHeight), bound(x.maxHeight, y.maxHeight) };
}

QString BoxConstraints::toString() const
{
    return QStringLiteral("BoxConstraints(%1<=w<=%2, %3<=h<=%4)")
        .arg(
            formatNumber(minWidth), formatNumber(maxWidth), formatNumber(minHeight), formatNumber(maxHeight));
}

} // namespace tovril
