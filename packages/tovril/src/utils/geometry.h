#pragma once

// Geometric values of the kit: offsets, sizes, corner radii, insets, alignments and box
// constraints, all in logical pixels and all in floating point. Interpolation is linear per
// component; an absent end counts as zero (the value scales in from or out to nothing).

#include "packages/tovril/src/utils/value_support.h"

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cmath>
#include <limits>
#include <optional>

class QWidget;

namespace tovril {

// A logical length rounded to the whole pixels Qt layouts and fonts take.
[[nodiscard]] inline int px(double value) { return int(std::lround(value)); }

enum class TextDirection { ltr, rtl };

// The text direction a widget lays out in.
[[nodiscard]] TextDirection directionOf(const QWidget* widget);

struct Offset {
    double dx = 0;
    double dy = 0;

    [[nodiscard]] constexpr Offset scaled(double factor) const { return { dx * factor, dy * factor }; }
    [[nodiscard]] static Offset lerp(const Offset& a, const Offset& b, double t);
    [[nodiscard]] QPointF toQPointF() const { return { dx, dy }; }
    friend constexpr bool operator==(const Offset&, const Offset&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(dx, dy); }
    [[nodiscard]] QString toString() const;
};

struct Size {
    double width = 0;
    double height = 0;

    [[nodiscard]] static std::optional<Size> lerp(
        const std::optional<Size>& a, const std::optional<Size>& b, double t);
    [[nodiscard]] QSizeF toQSizeF() const { return { width, height }; }
    friend constexpr bool operator==(const Size&, const Size&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(width, height); }
    [[nodiscard]] QString toString() const;
};

// One corner: an x and a y radius.
struct Radius {
    double x = 0;
    double y = 0;

    [[nodiscard]] static constexpr Radius circular(double r) { return { r, r }; }
    [[nodiscard]] static constexpr Radius elliptical(double x, double y) { return { x, y }; }
    [[nodiscard]] constexpr Radius scaled(double factor) const { return { x * factor, y * factor }; }
    [[nodiscard]] constexpr bool isZero() const { return x == 0 && y == 0; }
    [[nodiscard]] static Radius lerp(const Radius& a, const Radius& b, double t);
    friend constexpr bool operator==(const Radius&, const Radius&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(x, y); }
    [[nodiscard]] QString toString() const;
};

// Four corners. Every radius the kit builds names physical corners, so resolving for a text
// direction returns the value itself; the call sites still resolve so that a direction-aware
// form can be added without touching them.
struct BorderRadius {
    Radius topLeft;
    Radius topRight;
    Radius bottomLeft;
    Radius bottomRight;

    [[nodiscard]] static constexpr BorderRadius all(Radius r) { return { r, r, r, r }; }
    [[nodiscard]] static constexpr BorderRadius circular(double r) { return all(Radius::circular(r)); }
    [[nodiscard]] static constexpr BorderRadius only(
        Radius topLeft, Radius topRight, Radius bottomLeft, Radius bottomRight)
    {
        return { topLeft, topRight, bottomLeft, bottomRight };
    }
    [[nodiscard]] static constexpr BorderRadius zero() { return {}; }

    // Every corner's x and y multiplied by `factor`.
    [[nodiscard]] constexpr BorderRadius scaled(double factor) const
    {
        return { topLeft.scaled(factor), topRight.scaled(factor), bottomLeft.scaled(factor),
            bottomRight.scaled(factor) };
    }
    // Applies `fn` to each corner.
    template <class Fn> [[nodiscard]] BorderRadius mapCorners(Fn&& fn) const
    {
        return { fn(topLeft), fn(topRight), fn(bottomLeft), fn(bottomRight) };
    }
    [[nodiscard]] constexpr bool isZero() const
    {
        return topLeft.isZero() && topRight.isZero() && bottomLeft.isZero() && bottomRight.isZero();
    }
    [[nodiscard]] BorderRadius resolve(TextDirection) const { return *this; }

    [[nodiscard]] static BorderRadius lerp(const BorderRadius& a, const BorderRadius& b, double t);
    [[nodiscard]] static std::optional<BorderRadius> lerp(
        const std::optional<BorderRadius>& a, const std::optional<BorderRadius>& b, double t);
    friend constexpr bool operator==(const BorderRadius&, const BorderRadius&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(topLeft, topRight, bottomLeft, bottomRight); }
    [[nodiscard]] QString toString() const;
};

// Insets on four sides. Left and right are physical; start and end follow the text direction
// and are added to the matching physical side when resolved. Directional and physical insets
// can be mixed (interpolating one into the other gives both kinds at once).
struct Insets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double start = 0;
    double end = 0;

    [[nodiscard]] static constexpr Insets all(double v) { return { v, v, v, v, 0, 0 }; }
    [[nodiscard]] static constexpr Insets symmetric(double horizontal, double vertical)
    {
        return { horizontal, vertical, horizontal, vertical, 0, 0 };
    }
    [[nodiscard]] static constexpr Insets fromLTRB(double left, double top, double right, double bottom)
    {
        return { left, top, right, bottom, 0, 0 };
    }
    [[nodiscard]] static constexpr Insets directional(double start, double top, double end, double bottom)
    {
        return { 0, top, 0, bottom, start, end };
    }
    [[nodiscard]] static constexpr Insets zero() { return {}; }

    // Physical insets for a text direction (start on the left for left-to-right text).
    [[nodiscard]] Insets resolve(TextDirection direction) const;
    [[nodiscard]] QMarginsF toQMarginsF(TextDirection direction) const;
    [[nodiscard]] double horizontal() const { return left + right + start + end; }
    [[nodiscard]] double vertical() const { return top + bottom; }
    [[nodiscard]] constexpr Insets scaled(double f) const
    {
        return { left * f, top * f, right * f, bottom * f, start * f, end * f };
    }
    [[nodiscard]] bool isDirectional() const { return start != 0 || end != 0; }

    [[nodiscard]] static Insets lerp(const Insets& a, const Insets& b, double t);
    [[nodiscard]] static std::optional<Insets> lerp(
        const std::optional<Insets>& a, const std::optional<Insets>& b, double t);
    friend constexpr bool operator==(const Insets&, const Insets&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(left, top, right, bottom, start, end); }
    [[nodiscard]] QString toString() const;
};

// A point in a box: x and y from -1 (left/top) to 1 (right/bottom), or `start` along the text
// direction (1 is the end edge). Component records switch alignments at t = 0.5 rather than
// interpolating them, so this type deliberately has no lerp.
struct Alignment {
    double x = 0;
    double start = 0;
    double y = 0;

    [[nodiscard]] static constexpr Alignment physical(double x, double y) { return { x, 0, y }; }
    [[nodiscard]] static constexpr Alignment directional(double start, double y) { return { 0, start, y }; }
    [[nodiscard]] static constexpr Alignment topLeft() { return physical(-1, -1); }
    [[nodiscard]] static constexpr Alignment topCenter() { return physical(0, -1); }
    [[nodiscard]] static constexpr Alignment topRight() { return physical(1, -1); }
    [[nodiscard]] static constexpr Alignment centerLeft() { return physical(-1, 0); }
    [[nodiscard]] static constexpr Alignment center() { return physical(0, 0); }
    [[nodiscard]] static constexpr Alignment centerRight() { return physical(1, 0); }
    [[nodiscard]] static constexpr Alignment bottomLeft() { return physical(-1, 1); }
    [[nodiscard]] static constexpr Alignment bottomCenter() { return physical(0, 1); }
    [[nodiscard]] static constexpr Alignment bottomRight() { return physical(1, 1); }
    [[nodiscard]] static constexpr Alignment topStart() { return directional(-1, -1); }
    [[nodiscard]] static constexpr Alignment centerStart() { return directional(-1, 0); }
    [[nodiscard]] static constexpr Alignment topEnd() { return directional(1, -1); }
    [[nodiscard]] static constexpr Alignment bottomStart() { return directional(-1, 1); }
    [[nodiscard]] static constexpr Alignment bottomEnd() { return directional(1, 1); }

    // The physical alignment for a text direction.
    [[nodiscard]] Alignment resolve(TextDirection direction) const;
    // The point this alignment names inside `rect`, after resolving.
    [[nodiscard]] QPointF withinRect(const QRectF& rect, TextDirection direction) const;

    friend constexpr bool operator==(const Alignment&, const Alignment&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(x, start, y); }
    [[nodiscard]] QString toString() const;
};

// Minimum and maximum width and height; unbounded sides are infinite.
struct BoxConstraints {
    static constexpr double infinity = std::numeric_limits<double>::infinity();

    double minWidth = 0;
    double maxWidth = infinity;
    double minHeight = 0;
    double maxHeight = infinity;

    [[nodiscard]] static constexpr BoxConstraints tightFor(double width, double height)
    {
        return { width, width, height, height };
    }

    // Infinite bounds stay infinite when both ends have them; finite ones interpolate.
    [[nodiscard]] static std::optional<BoxConstraints> lerp(
        const std::optional<BoxConstraints>& a, const std::optional<BoxConstraints>& b, double t);
    friend constexpr bool operator==(const BoxConstraints&, const BoxConstraints&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(minWidth, maxWidth, minHeight, maxHeight); }
    [[nodiscard]] QString toString() const;
};

template <class T> [[nodiscard]] QString optionalToString(const std::optional<T>& value)
{
    return value ? value->toString() : QStringLiteral("null");
}

} // namespace tovril
