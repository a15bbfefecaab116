/*
 * Turns an anchor, a target box and a content size into the content's top-left corner. The
 * automatic path computes a target that stands for the content's top-centre point, may swap it for
 * the fallback's, then flips and clamps it inside the overlay. The linked path only subtracts two
 * alignment points, and the global path goes straight to the flip and clamp.
 */
#include "packages/tovril/src/utils/anchor_placement.h"

#include <algorithm>

namespace tovril {

QPointF computeTargetForAnchor(
    const TovrilAnchorAuto& anchor, const QRectF& target, const QSizeF& contentSize, TextDirection direction)
{
    const Alignment t = anchor.targetAlignment.resolve(direction);
    const Alignment f = anchor.followerAlignment.resolve(direction);
    const QPointF childPoint((t.x + 1) / 2 * target.width(), (t.y + 1) / 2 * target.height());
    // The x term leaves out the half width that anchoredPositionFor takes off later. Follower
    // alignment (-1, -1) with content 100 by 40 adds (-50, -40), so the final top-left lies 100
    // left of the point and 40 above it.
    const QPointF followerTerm(f.x / 2 * contentSize.width(), (f.y - 1) / 2 * contentSize.height());
    return target.topLeft() + childPoint + anchor.offset.toQPointF() + followerTerm;
}

QPointF anchoredPositionFor(const QSizeF& contentSize, const QPointF& target)
{
    return { target.x() - contentSize.width() / 2, target.y() };
}

QPointF positionFor(const QSizeF& contentSize, const QSizeF& areaSize, const QPointF& target)
{
    const double w = contentSize.width();
    const double h = contentSize.height();
    const double areaWidth = areaSize.width();
    const double areaHeight = areaSize.height();
    const bool fitsBelow = target.y() + h <= areaHeight;
    const bool fitsAbove = target.y() - h >= 0;
    // In an area 300 high, content 80 high with its target at y = 250 would end at 330 below, so
    // its top goes to 170.
    const double y
        = fitsAbove && !fitsBelow ? std::max(target.y() - h, 0.0) : std::min(target.y(), areaHeight);
    const double free = areaWidth - w;
    // std::clamp needs a lower bound no greater than the upper one, so a negative `free` is
    // handled first: content 260 wide in an area of 200 starts at -30.
    const double x = free <= 0 ? free / 2 : std::clamp(target.x() - w / 2, 0.0, free);
    return { x, y };
}

AutoPlacement placeAuto(const TovrilAnchorAuto& anchor, const QRectF& target, const QSizeF& overlaySize,
    const QSizeF& contentSize, TextDirection direction)
{
    AutoPlacement placement;
    placement.target = computeTargetForAnchor(anchor, target, contentSize, direction);
    const bool measured = !contentSize.isEmpty();
    // The target's y is already the content's top, since anchoredPositionFor leaves y alone.
    const auto fits = [&](const QPointF& point) {
        return point.y() >= 0 && overlaySize.height() >= point.y() + contentSize.height();
    };
    if (anchor.fallback && measured && !fits(placement.target)) {
        const QPointF second = computeTargetForAnchor(*anchor.fallback, target, contentSize, direction);
        if (fits(second)) {
            placement.target = second;
            placement.usedFallback = true;
        }
    }
    const QPointF anchored = anchoredPositionFor(contentSize, placement.target);
    placement.topLeft = anchored;
    if (measured) {
        placement.topLeft = positionFor(contentSize, overlaySize, placement.target);
        placement.shift = placement.topLeft - anchored;
    }
    return placement;
}

QPointF placeLinked(
    const TovrilAnchor& anchor, const QRectF& target, const QSizeF& contentSize, TextDirection direction)
{
    const QPointF targetPoint
        = anchor.targetAlignment.withinRect(target, direction) + anchor.offset.toQPointF();
    const QPointF followerPoint
        = anchor.followerAlignment.withinRect(QRectF(QPointF(), contentSize), direction);
    return targetPoint - followerPoint;
}

QPointF placeGlobal(const TovrilGlobalAnchor& anchor, const QSizeF& overlaySize, const QSizeF& contentSize)
{
    // Both sizes have the same type and change places in this call, so a mix-up would still
    // compile.
    return positionFor(contentSize, overlaySize, anchor.offset.toQPointF());
}

} // namespace tovril
