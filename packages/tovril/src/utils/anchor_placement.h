#pragma once

// Where overlay content goes next to its target: the measured (automatic) anchor with its
// vertical flip to a fallback and its horizontal clamp into the overlay, the linked (manual)
// anchor that follows the target unclamped, and the fixed position in overlay coordinates.
// Pure functions of rectangles and sizes, so every case can be checked without a window.

#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/utils/geometry.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace tovril {

// The point an automatic anchor aims at, in overlay coordinates, for a target box (`target`,
// also in overlay coordinates) and content of `contentSize`: the target's alignment point plus
// the offset, moved by the follower alignment so that `anchoredPositionFor` gives the content's
// unclamped top-left.
[[nodiscard]] QPointF computeTargetForAnchor(
    const TovrilAnchorAuto& anchor, const QRectF& target, const QSizeF& contentSize, TextDirection direction);

// The content's top-left for a target that is its top-centre point.
[[nodiscard]] QPointF anchoredPositionFor(const QSizeF& contentSize, const QPointF& target);

// The content's top-left inside an area of `areaSize`: below the target point when it fits or
// when it does not fit above either, else above it; horizontally centred on the point and
// clamped into the area, or centred in the area when wider than it.
[[nodiscard]] QPointF positionFor(const QSizeF& contentSize, const QSizeF& areaSize, const QPointF& target);

// The outcome of placing content with an automatic anchor.
struct AutoPlacement {
    QPointF target;
    bool usedFallback = false;
    // How far the clamp moved the content from where the anchor alone put it.
    QPointF shift;
    // The content's top-left in overlay coordinates.
    QPointF topLeft;
};

// Places content of `contentSize` (empty while it is not measured yet: then neither the
// fallback nor the clamp applies) next to `target` inside an overlay of `overlaySize`. The
// fallback is taken only when the first target overflows the overlay vertically and the
// fallback's does not; otherwise the first target stays, even when it overflows.
[[nodiscard]] AutoPlacement placeAuto(const TovrilAnchorAuto& anchor, const QRectF& target,
    const QSizeF& overlaySize, const QSizeF& contentSize, TextDirection direction);

// The content's top-left for a linked anchor: its follower alignment point on the target's
// alignment point plus the offset; never measured against the overlay.
[[nodiscard]] QPointF placeLinked(
    const TovrilAnchor& anchor, const QRectF& target, const QSizeF& contentSize, TextDirection direction);

// The content's top-left for a fixed position: its top edge at the position and its centre on
// it, clamped like positionFor.
[[nodiscard]] QPointF placeGlobal(
    const TovrilGlobalAnchor& anchor, const QSizeF& overlaySize, const QSizeF& contentSize);

} // namespace tovril
