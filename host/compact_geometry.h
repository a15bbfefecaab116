#pragma once

// The compact window's geometry as plain arithmetic on frames, so that every rule can be checked
// with numbers. Screen coordinates here are Qt's: y grows downwards, so a frame's top edge is its
// smallest y.

#include "embedder/value.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace corvane::host {

// The phone's outer frame at scale 1, what the compact layout adds around it, and the smallest
// window width, in points. A window of scale s is (chromeWidth + aspectWidth·s) ×
// (chromeHeight + aspectHeight·s).
struct CompactGeometry {
    double aspectWidth = 0;
    double aspectHeight = 0;
    double chromeWidth = 0;
    double chromeHeight = 0;
    double minWidth = 0;

    [[nodiscard]] double minScale() const { return (minWidth - chromeWidth) / aspectWidth; }
    [[nodiscard]] QSizeF sizeAt(double scale) const
    {
        return { chromeWidth + aspectWidth * scale, chromeHeight + aspectHeight * scale };
    }
    [[nodiscard]] QSizeF minimumWindowSize() const { return sizeAt(minScale()); }
    // How far the top edge may rise above the visible area while compact: half the chrome's
    // width (not its height), for dragging and for every other placement alike.
    [[nodiscard]] double topSlack() const { return chromeWidth / 2; }

    friend bool operator==(const CompactGeometry&, const CompactGeometry&) = default;
};

// The geometry in a call's arguments: all five keys present and numbers (integer or floating
// point), the aspect and the minimum width above 0. Anything else is no geometry at all.
[[nodiscard]] std::optional<CompactGeometry> readCompactGeometry(const embedder::Value& arguments);

// The scale the window's current height stands for.
[[nodiscard]] double scaleOfHeight(const CompactGeometry& geometry, double height);

// Keeps the size and moves the frame into `visible`: right, then left, then top, then bottom,
// so a frame larger than the visible area ends at its left and bottom edges.
[[nodiscard]] QRectF clampToVisible(QRectF frame, const QRectF& visible);

// The compact frame at `scale` (or at the scale of the current height), no larger than fits the
// visible area unless the minimum width needs more, centred on `current` and then kept inside
// `visible`.
[[nodiscard]] QRectF compactFrame(const CompactGeometry& geometry, const QRectF& current,
    const QRectF& visible, std::optional<double> scale);

// The scale a window enters compact mode at: no taller than 80 % of the visible height and no
// taller than it was.
[[nodiscard]] double enteringScale(
    const CompactGeometry& geometry, const QRectF& current, const QRectF& visible);

// The window's top-left while dragged: it follows the mouse, but its top edge stays within the
// slack above the visible top of the screen under the mouse (not limited without a screen).
[[nodiscard]] QPointF draggedOrigin(const QPointF& startOrigin, const QPointF& startMouse,
    const QPointF& mouse, const std::optional<QRectF>& visibleUnderMouse, double topSlack);

// The frame while resized from `corner`: the width follows the mouse's horizontal movement
// between the minimum width and the largest that fits `visible` (the largest wins when the two
// cross), the height follows the width through the aspect, and the opposite edges stay put.
// "left" anywhere in the corner's name, in any case, moves the left edge; the top edge moves only
// when the name begins with "top" exactly.
[[nodiscard]] QRectF resizedFrame(const CompactGeometry& geometry, const QRectF& start, double startMouseX,
    double mouseX, const QString& corner, const QRectF& visible);

// A frame set while compact never has its top edge more than the slack above the visible top.
[[nodiscard]] QRectF constrainedCompactFrame(const QRectF& frame, const QRectF& visible, double topSlack);

} // namespace corvane::host
