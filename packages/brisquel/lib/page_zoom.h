#pragma once

// How a page shown zoomed sees its viewport, and how to size and zoom a widget so that the page
// sees a given size in both directions. Header-only: the browser's native half and the
// application's layout both use it.

#include <QSize>
#include <QSizeF>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace brisquel {

// A range of zoom factors (lower end excluded, upper end included).
struct ZoomRange {
    double low = 0;
    double high = 0;
    [[nodiscard]] bool isEmpty() const { return high <= low; }
    [[nodiscard]] ZoomRange intersected(ZoomRange other) const
    {
        return { std::max(low, other.low), std::min(high, other.high) };
    }
};

// The page's window.innerWidth (or innerHeight) for `pixels` widget pixels at `zoom`, as the
// engine gives it (measured with Qt WebEngine 6.4 on a ratio-1 screen): the pixels divided by
// the zoom and cut to a whole number; above zoom 1 from the middle of the last pixel.
[[nodiscard]] inline int pageExtent(int pixels, double zoom)
{
    const double from = zoom > 1 ? pixels + 0.5 : pixels;
    // The engine's lengths are fixed-point: a quotient a rounding error below a whole number is
    // that number.
    constexpr double kTolerance = 1e-6;
    return int(std::floor(from / zoom + kTolerance));
}

// The zooms at which `pixels` widget pixels give the page exactly `extent`, below or at zoom 1
// and above it.
[[nodiscard]] inline std::array<ZoomRange, 2> pageZoomRanges(int pixels, double extent)
{
    const ZoomRange below { pixels / (extent + 1), std::min(1.0, pixels / extent) };
    const ZoomRange above { std::max(1.0, (pixels + 0.5) / (extent + 1)), (pixels + 0.5) / extent };
    return { below, above };
}

// The widest zoom range at which a widget of `pixels` gives the page exactly `logical`; none when
// no zoom does. A range narrower than what the engine's arithmetic can tell apart counts as none.
[[nodiscard]] inline std::optional<ZoomRange> pageZoomRange(QSize pixels, QSizeF logical)
{
    if (pixels.isEmpty() || logical.isEmpty())
        return std::nullopt;
    std::optional<ZoomRange> best;
    for (const ZoomRange& across : pageZoomRanges(pixels.width(), logical.width())) {
        for (const ZoomRange& down : pageZoomRanges(pixels.height(), logical.height())) {
            const ZoomRange both = across.intersected(down);
            constexpr double kResolution = 2e-4;
            if (both.high - both.low > kResolution * both.high
                && (!best || both.high - both.low > best->high - best->low))
                best = both;
        }
    }
    return best;
}

// The zoom for showing a page laid out at `logical` in a widget of `pixels`: the widget's width
// over the logical width when the page then sees the logical height too, else the middle of the
// zooms that give it both, else the width's ratio (the widget's shape does not fit the page's).
[[nodiscard]] inline double pageZoomFor(QSize pixels, QSizeF logical)
{
    const double byWidth = pixels.width() / logical.width();
    if (pageExtent(pixels.height(), byWidth) == int(std::lround(logical.height())))
        return byWidth;
    if (const std::optional<ZoomRange> range = pageZoomRange(pixels, logical))
        return (range->low + range->high) / 2;
    return byWidth;
}

// The whole-pixel size nearest to `logical` × `scale` in which a zoomed page sees exactly
// `logical`: plain rounding of either side can leave the page a pixel taller or shorter than
// asked. Sizes a few pixels around the rounded one are tried, the nearest wins.
[[nodiscard]] inline QSize pagePixelSize(QSizeF logical, double scale)
{
    const QSizeF target = logical * scale;
    const QSize rounded(
        std::max(1, int(std::lround(target.width()))), std::max(1, int(std::lround(target.height()))));
    constexpr int kReach = 6;
    std::optional<QSize> best;
    double bestDistance = 0;
    for (int dw = -kReach; dw <= kReach; ++dw) {
        for (int dh = -kReach; dh <= kReach; ++dh) {
            const QSize candidate(rounded.width() + dw, rounded.height() + dh);
            if (candidate.isEmpty())
                continue;
            const double distance = std::max(
                std::abs(candidate.width() - target.width()), std::abs(candidate.height() - target.height()));
            if (best && distance >= bestDistance)
                continue;
            if (pageZoomRange(candidate, logical)) {
                best = candidate;
                bestDistance = distance;
            }
        }
    }
    return best.value_or(rounded);
}

} // namespace brisquel
