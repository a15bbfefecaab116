#pragma once

// Painting of the kit's boxes: rounded rectangles with per-corner radii, four-sided borders
// (uniform, one colour with differing widths, or differing colours clipped to the corners),
// ring borders drawn outside a box, and outer shadows that never show under the box itself.

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/utils/border.h"
#include "packages/tovril/src/utils/box_shadow.h"
#include "packages/tovril/src/utils/geometry.h"

#include <QPainterPath>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace tovril {

// The outline of `rect` with these corners. Corners that do not fit are scaled down together
// (all by the same factor), as for any rounded rectangle.
[[nodiscard]] QPainterPath roundedRectPath(const QRectF& rect, const BorderRadius& radius);

// A plain box decoration: fill, border, corner radii and shape (a circle is the largest circle
// centred in the rectangle and has no corners).
struct BoxDecoration {
    std::optional<Color> color {};
    std::optional<TovrilBoxBorder> border {};
    std::optional<BorderRadius> borderRadius {};
    BoxShape shape = BoxShape::rectangle;

    // The area the decoration covers in `rect`.
    [[nodiscard]] QPainterPath clipPath(const QRectF& rect) const;
    // Fill, then border.
    void paint(QPainter& painter, const QRectF& rect) const;

    friend bool operator==(const BoxDecoration&, const BoxDecoration&) = default;
};

// Paints `border` around `rect`. A rounded rectangle whose visible sides differ in colour is
// painted side by side (each side a band along its edge, neighbours meeting diagonally) and
// clipped to the rounded outline; everything else is painted as one outline ring.
void paintBoxBorder(QPainter& painter, const QRectF& rect, const TovrilBoxBorder& border,
    BoxShape shape = BoxShape::rectangle, const std::optional<BorderRadius>& radius = std::nullopt);

// A ring border drawn around a box of `size` at the origin, `offset` outside it: with sides
// aligned inside, a side of width w covers the band from offset − w to offset outside the box.
struct TovrilOutwardBorderPainter {
    TovrilBoxBorder border;
    double offset = 0;
    BorderRadius borderRadius;
    TextDirection textDirection = TextDirection::ltr;

    // The rectangle painted on, in the box's coordinates.
    [[nodiscard]] QRectF ringRect(const QSizeF& size) const;
    void paint(QPainter& painter, const QSizeF& size) const;
    [[nodiscard]] bool shouldRepaint(const TovrilOutwardBorderPainter& old) const { return !(*this == old); }
    friend bool operator==(const TovrilOutwardBorderPainter&, const TovrilOutwardBorderPainter&) = default;
};

// How far outside `rect` the shadows can paint: the largest spread + 3 sigma + offset.
[[nodiscard]] double shadowExtent(const std::vector<BoxShadow>& shadows);

// The shape one shadow fills for its (moved, spread) rectangle: a rounded box's corners grow
// with the spread (a negative spread shrinks them, never below 0); other shapes keep their own
// outline.
[[nodiscard]] QPainterPath spreadPath(
    const BoxDecoration& decoration, const QRectF& rect, const BoxShadow& shadow);

// Paints the shadows of a box at `rect`, in list order, blurred by their sigma, and only outside
// the box's own shape. Nothing is painted for an empty list, an empty rectangle or shadows that
// reach nowhere (no blur, spread or offset).
void paintOuterShadows(QPainter& painter, const QRectF& rect, const BoxDecoration& decoration,
    const std::vector<BoxShadow>& shadows, TextDirection textDirection = TextDirection::ltr);

// A box decoration with outer shadows around it.
struct TovrilShadowDecoration {
    BoxDecoration decoration;
    ShadowList shadows;

    [[nodiscard]] static TovrilShadowDecoration box(const std::optional<TovrilBoxBorder>& border,
        const std::optional<BorderRadius>& borderRadius, const std::optional<Color>& color,
        ShadowList shadows);

    [[nodiscard]] const std::vector<BoxShadow>& shadowList() const;
    // Shadows make painting costly; a plain box is not.
    [[nodiscard]] bool isComplex() const { return !shadowList().empty(); }
    [[nodiscard]] QPainterPath clipPath(const QRectF& rect) const { return decoration.clipPath(rect); }
    // Shadows first, then the box.
    void paint(QPainter& painter, const QRectF& rect, TextDirection textDirection = TextDirection::ltr) const;

    // Equal inner decorations and element-wise equal shadows.
    friend bool operator==(const TovrilShadowDecoration& a, const TovrilShadowDecoration& b)
    {
        return a.decoration == b.decoration && sameShadows(a.shadows, b.shadows);
    }
};

} // namespace tovril
