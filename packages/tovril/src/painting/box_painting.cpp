/*
 * Paints boxes: their fill, their border and the shadows around them. Outlines come from
 * roundedRectPath or a centred circle, and most borders are the area between an outer and an inner
 * outline, filled in one go; sides that cannot be drawn so are painted as four separate bands.
 * Shadows are drawn into an image of their own, blurred through cached masks, and the box's shape
 * is erased from that image before it reaches the painter. A shadow decoration therefore paints
 * its shadows first and the box afterwards.
 */
#include "packages/tovril/src/painting/box_painting.h"

#include "packages/tovril/src/painting/gaussian_blur.h"

#include <QCache>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace tovril {
namespace {

// Corner radii of a rounded rectangle after fitting: when the radii along a side add up to more
// than the side, every radius shrinks by the same factor.
BorderRadius fittedRadii(const QRectF& rect, BorderRadius r)
{
    // Negative radii count as zero. paintOneColourRounded passes them for its inner outline where
    // a side is wider than the corner's radius.
    auto clampCorner = [](Radius c) { return Radius { std::max(0.0, c.x), std::max(0.0, c.y) }; };
    r = r.mapCorners(clampCorner);
    // The tightest side decides for all corners, which keeps their proportions. With a width of
    // 100 and top radii of 80 and 40, the sum of 120 gives a factor of 100 / 120, and the radii
    // become about 66.7 and 33.3.
    double scale = 1.0;
    auto limit = [&](double length, double sum) {
        if (sum > 0 && sum > length)
            scale = std::min(scale, length / sum);
    };
    limit(rect.width(), r.topLeft.x + r.topRight.x);
    limit(rect.width(), r.bottomLeft.x + r.bottomRight.x);
    limit(rect.height(), r.topLeft.y + r.bottomLeft.y);
    limit(rect.height(), r.topRight.y + r.bottomRight.y);
    return scale < 1.0 ? r.scaled(scale) : r;
}

// Grows (or shrinks) a rectangle per side.
QRectF inflated(const QRectF& rect, double left, double top, double right, double bottom)
{
    return rect.adjusted(-left, -top, right, bottom);
}

// How far a side's stroke reaches beyond the edge: 0 inside, w/2 centred, w outside.
double outsetOf(const BoxBorderSide& side) { return side.width * (1.0 + side.strokeAlign) / 2.0; }

bool visible(const BoxBorderSide& side) { return side.style == BorderStyle::solid; }

QColor qColor(const Color& color) { return color.toQColor(); }

QPainterPath circlePath(const QRectF& rect, double grow = 0)
{
    // The circle fits the shorter side; grow moves its edge outwards or, when negative, inwards. A
    // rectangle of 40 by 30 with grow -4 gives radius 11. At a radius of zero or less the path
    // stays empty, which fillRing treats as a ring without a hole.
    const double radius = std::min(rect.width(), rect.height()) / 2.0 + grow;
    QPainterPath path;
    if (radius > 0)
        path.addEllipse(rect.center(), radius, radius);
    return path;
}

// Odd-even filling paints what lies in exactly one of the two paths, so inner must lie within
// outer. An empty inner leaves outer filled whole.
void fillRing(QPainter& painter, const QPainterPath& outer, const QPainterPath& inner, const Color& color)
{
    QPainterPath ring = outer;
    ring.addPath(inner);
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, qColor(color));
}

// Hairline sides (solid, width 0) are one device pixel wide whatever the scale.
void strokeHairline(QPainter& painter, const QPainterPath& path, const Color& color)
{
    QPen pen(qColor(color));
    pen.setWidthF(0);
    pen.setCosmetic(true);
    painter.strokePath(path, pen);
}

// Each visible side as a band along its edge; neighbours meet on the diagonal.
// With `clip`, each band is cut to it by path intersection, so the cut edge stays
// anti-aliased (a clip region would not).
void paintSidesSideBySide(
    QPainter& painter, const QRectF& box, const TovrilBoxBorder& b, const QPainterPath* clip = nullptr)
{
    // A side of width 4 reaches 0, 2 or 4 beyond the box for a strokeAlign of -1, 0 or 1.
    const QRectF r = inflated(box, outsetOf(b.left), outsetOf(b.top), outsetOf(b.right), outsetOf(b.bottom));
    auto band = [&](const BoxBorderSide& side, const QPolygonF& polygon, QLineF hairline) {
        if (!visible(side))
            return;
        if (side.width == 0) {
            QPainterPath path;
            path.moveTo(hairline.p1());
            path.lineTo(hairline.p2());
            // An open line has no area to intersect with the clip, so here the painter itself is
            // clipped; save and restore keep that clip from affecting the sides that follow.
            painter.save();
            if (clip)
                painter.setClipPath(*clip, Qt::IntersectClip);
            strokeHairline(painter, path, side.color);
            painter.restore();
            return;
        }
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        if (clip)
            path = path.intersected(*clip);
        painter.fillPath(path, qColor(side.color));
    };
    const double l = r.left(), t = r.top(), rr = r.right(), bt = r.bottom();
    // Each polygon runs along the outer edge and returns along the inner one, whose ends are set
    // in by the neighbouring widths. With left 4 and top 2, the top and left bands share the line
    // from (l, t) to (l + 4, t + 2), so they meet there without overlapping.
    band(b.top,
        QPolygonF({ { l, t }, { rr, t }, { rr - b.right.width, t + b.top.width },
            { l + b.left.width, t + b.top.width } }),
        QLineF(l, t, rr, t));
    band(b.right,
        QPolygonF({ { rr, t }, { rr, bt }, { rr - b.right.width, bt - b.bottom.width },
            { rr - b.right.width, t + b.top.width } }),
        QLineF(rr, t, rr, bt));
    band(b.bottom,
        QPolygonF({ { rr, bt }, { l, bt }, { l + b.left.width, bt - b.bottom.width },
            { rr - b.right.width, bt - b.bottom.width } }),
        QLineF(l, bt, rr, bt));
    band(b.left,
        QPolygonF({ { l, bt }, { l, t }, { l + b.left.width, t + b.top.width },
            { l + b.left.width, bt - b.bottom.width } }),
        QLineF(l, t, l, bt));
}

void paintUniform(QPainter& painter, const QRectF& rect, const BoxBorderSide& side, BoxShape shape,
    const std::optional<BorderRadius>& radius)
{
    if (!visible(side))
        return;
    const double outset = outsetOf(side);
    if (shape == BoxShape::circle) {
        if (side.width == 0)
            strokeHairline(painter, circlePath(rect), side.color);
        else
            fillRing(painter, circlePath(rect, outset), circlePath(rect, outset - side.width), side.color);
        return;
    }
    // A centred stroke of width 2 on a box of 100 by 50 with radius 8 has an outset of 1: the
    // outer outline is 102 by 52 with radius 9, the inner one 98 by 48 with radius 7. Changing the
    // radii along with the edges keeps the stroke equally thick round the corners.
    const QRectF outerRect = rect.adjusted(-outset, -outset, outset, outset);
    const BorderRadius outerRadius = radius ? radius->mapCorners([outset](Radius c) {
        return Radius { std::max(0.0, c.x + outset), std::max(0.0, c.y + outset) };
    })
                                            : BorderRadius::zero();
    // Width 0 also makes the outset 0, so the line runs on rect itself with the radii as given.
    if (side.width == 0) {
        strokeHairline(painter, roundedRectPath(rect, radius.value_or(BorderRadius::zero())), side.color);
        return;
    }
    const double w = side.width;
    const QRectF innerRect = outerRect.adjusted(w, w, -w, -w);
    const BorderRadius innerRadius = outerRadius.mapCorners([w](Radius c) {
        return Radius { std::max(0.0, c.x - w), std::max(0.0, c.y - w) };
    });
    // A stroke that uses up the whole box leaves inner empty, and the border becomes a solid
    // shape.
    QPainterPath inner;
    if (innerRect.width() > 0 && innerRect.height() > 0)
        inner = roundedRectPath(innerRect, innerRadius);
    fillRing(painter, roundedRectPath(outerRect, outerRadius), inner, side.color);
}

// Visible sides share one colour but not their widths: the area between the rounded outline
// and the outline moved in by each side's width.
void paintOneColourRounded(
    QPainter& painter, const QRectF& rect, const TovrilBoxBorder& b, const BorderRadius& radius)
{
    // Only the colour is taken from this side; the widths are read side by side below. Without a
    // visible side nothing is drawn.
    const BoxBorderSide* first = nullptr;
    for (const BoxBorderSide* side : { &b.top, &b.right, &b.bottom, &b.left }) {
        if (visible(*side)) {
            first = side;
            break;
        }
    }
    if (!first)
        return;
    // A side that is not visible counts as width 0, so the outer and inner outlines coincide along
    // it and no colour lands there.
    auto widthOf = [](const BoxBorderSide& s) { return visible(s) ? s.width : 0.0; };
    const double lw = widthOf(b.left), tw = widthOf(b.top), rw = widthOf(b.right), bw = widthOf(b.bottom);
    const double lo = outsetOf(b.left), to = outsetOf(b.top), ro = outsetOf(b.right), bo = outsetOf(b.bottom);
    const QRectF outerRect = inflated(rect, lo, to, ro, bo);
    const BorderRadius outerRadius { { radius.topLeft.x + lo, radius.topLeft.y + to },
        { radius.topRight.x + ro, radius.topRight.y + to },
        { radius.bottomLeft.x + lo, radius.bottomLeft.y + bo },
        { radius.bottomRight.x + ro, radius.bottomRight.y + bo } };
    const QRectF innerRect = outerRect.adjusted(lw, tw, -rw, -bw);
    // Each corner loses the widths of its two sides, one on each axis, so unequal sides give an
    // elliptical inner curve: an outer radius of 10 with left 4 and top 2 becomes 6 by 8.
    const BorderRadius innerRadius { { outerRadius.topLeft.x - lw, outerRadius.topLeft.y - tw },
        { outerRadius.topRight.x - rw, outerRadius.topRight.y - tw },
        { outerRadius.bottomLeft.x - lw, outerRadius.bottomLeft.y - bw },
        { outerRadius.bottomRight.x - rw, outerRadius.bottomRight.y - bw } };
    QPainterPath inner;
    if (innerRect.width() > 0 && innerRect.height() > 0)
        inner = roundedRectPath(innerRect, innerRadius);
    fillRing(painter, roundedRectPath(outerRect, outerRadius), inner, first->color);
}

// Blurred shapes are costly and shadows repaint on every frame of an animated panel; masks are
// kept by shape, blur and scale (colours are applied afterwards).
QImage shadowMask(const QPainterPath& path, double sigma, double scale, QPointF* origin)
{
    // The origin is snapped down to a whole device pixel and the remainder stays in the local
    // path. At scale 2 a left edge of 10.3 snaps to 10 and the shape starts at 0.3, so its
    // anti-aliased edge falls where it would have without the snap.
    const QRectF bounds = path.boundingRect();
    const QPointF topLeft(
        std::floor(bounds.left() * scale) / scale, std::floor(bounds.top() * scale) / scale);
    const QPainterPath local = path.translated(-topLeft);

    // The key is the raw bytes of the blur, the scale and each path element in local coordinates.
    // The absolute position is left out, so a shape shown elsewhere at the same sub-pixel offset
    // can reuse its mask.
    QByteArray key;
    auto put = [&key](double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(sigma);
    put(scale);
    for (int i = 0; i < local.elementCount(); ++i) {
        const QPainterPath::Element e = local.elementAt(i);
        put(e.x);
        put(e.y);
        put(double(e.type));
    }
    static QCache<QByteArray, QImage> cache(16 * 1024 * 1024);
    // The blur spreads three sigmas, counted in device pixels, so the image begins that far above
    // and left of the shape. Sigma 4 at scale 2 gives a margin of 24 pixels, or 12 units. The
    // origin is set before the cache is asked, as a hit must report it too.
    int margin = int(std::ceil(3.0 * sigma * scale));
    *origin = topLeft - QPointF(margin / scale, margin / scale);
    if (const QImage* hit = cache.object(key))
        return *hit;

    const QSize size(int(std::ceil(local.boundingRect().right() * scale)) + 1,
        int(std::ceil(local.boundingRect().bottom() * scale)) + 1);
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The block ends the painter before the mask is read by the blur.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(scale, scale);
        p.fillPath(local, Qt::black);
    }
    QImage blurred = gaussianBlurAlpha(mask, sigma * scale, &margin);
    // The cache owns the inserted image and may discard it at any insertion, so the caller gets
    // the local copy rather than a pointer to it.
    cache.insert(key, new QImage(blurred), int(std::max<qsizetype>(1, blurred.sizeInBytes() / 1024)));
    return blurred;
}

} // namespace

QPainterPath roundedRectPath(const QRectF& rect, const BorderRadius& radius)
{
    QPainterPath path;
    if (radius.isZero()) {
        path.addRect(rect);
        return path;
    }
    const BorderRadius r = fittedRadii(rect, radius);
    const double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    // The outline runs clockwise from the top edge. arcTo counts angles anticlockwise from three
    // o'clock, so each corner sweeps -90 degrees, and its ellipse is twice the radii in size
    // because only one quarter of it is used. A corner without a radius gets no arc and the two
    // straight edges meet there.
    path.moveTo(l + r.topLeft.x, t);
    path.lineTo(rt - r.topRight.x, t);
    if (!r.topRight.isZero())
        path.arcTo(QRectF(rt - 2 * r.topRight.x, t, 2 * r.topRight.x, 2 * r.topRight.y), 90, -90);
    path.lineTo(rt, b - r.bottomRight.y);
    if (!r.bottomRight.isZero())
        path.arcTo(QRectF(rt - 2 * r.bottomRight.x, b - 2 * r.bottomRight.y, 2 * r.bottomRight.x,
                       2 * r.bottomRight.y),
            0, -90);
    path.lineTo(l + r.bottomLeft.x, b);
    if (!r.bottomLeft.isZero())
        path.arcTo(QRectF(l, b - 2 * r.bottomLeft.y, 2 * r.bottomLeft.x, 2 * r.bottomLeft.y), 270, -90);
    path.lineTo(l, t + r.topLeft.y);
    if (!r.topLeft.isZero())
        path.arcTo(QRectF(l, t, 2 * r.topLeft.x, 2 * r.topLeft.y), 180, -90);
    path.closeSubpath();
    return path;
}

QPainterPath BoxDecoration::clipPath(const QRectF& rect) const
{
    // A circle ignores borderRadius. The same outline serves the fill and the erasing of shadows
    // under the box, so the two edges agree.
    if (shape == BoxShape::circle)
        return circlePath(rect);
    if (borderRadius)
        return roundedRectPath(rect, *borderRadius);
    QPainterPath path;
    path.addRect(rect);
    return path;
}

void BoxDecoration::paint(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (color && color->alpha() > 0)
        painter.fillPath(clipPath(rect), qColor(*color));
    // The border follows the fill, which would otherwise cover whatever part of the stroke lies
    // inside rect.
    if (border)
        paintBoxBorder(painter, rect, *border, shape, borderRadius);
    painter.restore();
}

void paintBoxBorder(QPainter& painter, const QRectF& rect, const TovrilBoxBorder& border, BoxShape shape,
    const std::optional<BorderRadius>& radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A radius counts only on a rectangle and only when it is not zero; otherwise the border is
    // drawn with square corners or as a circle. The order of the tests below matters:
    // paintOneColourRounded is reached only after radiusSafeForSuper has held, and uniform borders
    // have already taken the simpler path.
    const bool rounded = shape == BoxShape::rectangle && radius && !radius->isZero();
    if (rounded && !border.radiusSafeForSuper()) {
        // Sides of different colours cannot follow a curve one by one: paint them square and
        // cut them to the rounded outline.
        const QPainterPath outline = roundedRectPath(rect, *radius);
        paintSidesSideBySide(painter, rect, border, &outline);
    } else if (border.isUniform()) {
        paintUniform(painter, rect, border.top, shape, rounded ? radius : std::nullopt);
    } else if (rounded) {
        paintOneColourRounded(painter, rect, border, *radius);
    } else if (shape == BoxShape::circle) {
        // Circles take one side for the whole ring.
        for (const BoxBorderSide* side : { &border.top, &border.right, &border.bottom, &border.left }) {
            // The first visible side in the order top, right, bottom, left supplies both width and
            // colour.
            if (visible(*side)) {
                paintUniform(painter, rect, *side, shape, std::nullopt);
                break;
            }
        }
    } else {
        paintSidesSideBySide(painter, rect, border);
    }
    painter.restore();
}

QRectF TovrilOutwardBorderPainter::ringRect(const QSizeF& size) const
{
    // A size of 40 by 20 with offset 2 gives a ring rectangle from (-2, -2) to (42, 22). The
    // origin is the box's top left corner, so the painter must be translated there.
    return QRectF(QPointF(0, 0), size).adjusted(-offset, -offset, offset, offset);
}

void TovrilOutwardBorderPainter::paint(QPainter& painter, const QSizeF& size) const
{
    // The radius is resolved for the text direction and applies to the ring as it stands; it is
    // not enlarged by offset.
    paintBoxBorder(painter, ringRect(size), border, BoxShape::rectangle, borderRadius.resolve(textDirection));
}

double shadowExtent(const std::vector<BoxShadow>& shadows)
{
    // One distance serves all four sides, so the larger of the two offsets is used. Spread 2,
    // sigma 4 and an offset of (0, 6) give 2 + 12 + 6 = 20. Starting from 0 keeps the result from
    // going negative when a negative spread outweighs the rest.
    double extent = 0;
    for (const BoxShadow& s : shadows) {
        const double reach
            = s.spreadRadius + 3.0 * s.blurSigma() + std::max(std::abs(s.offset.dx), std::abs(s.offset.dy));
        extent = std::max(extent, reach);
    }
    return extent;
}

QPainterPath spreadPath(const BoxDecoration& decoration, const QRectF& rect, const BoxShadow& shadow)
{
    // rect must already include the spread; only the radii are adjusted here. Radius 8 with spread
    // 4 becomes 12, and with spread -10 it becomes 0. Circles and square boxes need no such step,
    // as their outline follows from the enlarged rect alone.
    if (decoration.shape == BoxShape::rectangle && decoration.borderRadius && shadow.spreadRadius != 0) {
        const double spread = shadow.spreadRadius;
        const BorderRadius grown = decoration.borderRadius->mapCorners([spread](Radius c) {
            return Radius { std::max(0.0, c.x + spread), std::max(0.0, c.y + spread) };
        });
        return roundedRectPath(rect, grown);
    }
    return decoration.clipPath(rect);
}

void paintOuterShadows(QPainter& painter, const QRectF& rect, const BoxDecoration& decoration,
    const std::vector<BoxShadow>& shadows, TextDirection)
{
    if (shadows.empty() || rect.left() >= rect.right() || rect.top() >= rect.bottom())
        return;
    const double extent = shadowExtent(shadows);
    if (extent <= 0)
        return;

    // Shadows go into a layer of their own, from which the box's shape is then erased: unlike a
    // clip, erasing keeps the edge under a rounded corner anti-aliased.
    const QRectF reach = rect.adjusted(-(extent + 1), -(extent + 1), extent + 1, extent + 1);
    // Whole units on every side keep the layer's corner off fractional positions; the extra unit
    // added to the extent leaves room for anti-aliased edges.
    const QRectF area(QPointF(std::floor(reach.left()), std::floor(reach.top())),
        QPointF(std::ceil(reach.right()), std::ceil(reach.bottom())));
    const QTransform device = painter.deviceTransform();
    // The length of the transformed horizontal unit gives the scale even under rotation: a quarter
    // turn at ratio 2 has m11 = 0 and m12 = 2, which still yields 2. The layer never goes below
    // one pixel per unit.
    const double scale = std::max(1.0, std::hypot(device.m11(), device.m12()));
    QImage layer(QSize(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale))),
        QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing, true);
        // From here on the layer is drawn in the same coordinates as rect.
        lp.translate(-area.topLeft());
        for (const BoxShadow& shadow : shadows) {
            const QRectF shadowRect = rect.translated(shadow.offset.dx, shadow.offset.dy)
                                          .adjusted(-shadow.spreadRadius, -shadow.spreadRadius,
                                              shadow.spreadRadius, shadow.spreadRadius);
            // A negative spread can use up the whole box: at a width of 20, spread -10 leaves
            // nothing to draw.
            if (shadowRect.width() <= 0 || shadowRect.height() <= 0)
                continue;
            const QPainterPath path = spreadPath(decoration, shadowRect, shadow);
            const double sigma = shadow.blurSigma();
            // Without blur the shape is filled directly and needs no mask.
            if (sigma <= 0) {
                lp.fillPath(path, qColor(shadow.color));
                continue;
            }
            QPointF origin;
            const QImage mask = shadowMask(path, sigma, scale, &origin);
            QImage coloured(mask.size(), QImage::Format_ARGB32_Premultiplied);
            coloured.fill(qColor(shadow.color));
            {
                // DestinationIn keeps the colour only in proportion to the mask, so a
                // half-transparent colour under a mask value of one half ends at a quarter. Both
                // images still have a pixel ratio of 1 here, so they line up pixel for pixel; the
                // ratio is set afterwards for drawing into the layer.
                QPainter cp(&coloured);
                cp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                cp.drawImage(0, 0, mask);
            }
            coloured.setDevicePixelRatio(scale);
            lp.drawImage(origin, coloured);
        }
        // Only the opacity of the black counts: it removes the shadows already drawn inside the
        // box, so they do not show through a translucent fill. This has to come after the last
        // shadow.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        lp.fillPath(decoration.clipPath(rect), Qt::black);
    }
    painter.drawImage(area.topLeft(), layer);
}

TovrilShadowDecoration TovrilShadowDecoration::box(const std::optional<TovrilBoxBorder>& border,
    const std::optional<BorderRadius>& borderRadius, const std::optional<Color>& color, ShadowList shadows)
{
    return { BoxDecoration { color, border, borderRadius, BoxShape::rectangle }, std::move(shadows) };
}

const std::vector<BoxShadow>& TovrilShadowDecoration::shadowList() const
{
    // A static empty list lets the method return a reference even when no shadows are set.
    static const std::vector<BoxShadow> none;
    return shadows ? *shadows : none;
}

void TovrilShadowDecoration::paint(QPainter& painter, const QRectF& rect, TextDirection textDirection) const
{
    // Shadows come first so that a border reaching beyond rect is painted over them.
    paintOuterShadows(painter, rect, decoration, shadowList(), textDirection);
    decoration.paint(painter, rect);
}

} // namespace tovril
