#pragma once

#include "packages/tovril/src/utils/value_support.h"

namespace tovril {

// The size classes of the responsive breakpoints, smallest first.
enum class TovrilBreakpointClass { tn, sm, md, lg, xl, xxl };

// A width at which a size class begins. Breakpoints of different classes never compare equal,
// whatever their widths.
struct TovrilBreakpoint {
    TovrilBreakpointClass sizeClass = TovrilBreakpointClass::tn;
    double value = 0;

    [[nodiscard]] static double lerp(const TovrilBreakpoint& a, const TovrilBreakpoint& b, double t)
    {
        return lerpDouble(a.value, b.value, t);
    }
    friend bool operator==(const TovrilBreakpoint&, const TovrilBreakpoint&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(sizeClass, value); }
};

struct TovrilBreakpoints {
    TovrilBreakpoints(double tn = 0, double sm = 640, double md = 768, double lg = 1024, double xl = 1280,
        double xxl = 1536);

    TovrilBreakpoint tn;
    TovrilBreakpoint sm;
    TovrilBreakpoint md;
    TovrilBreakpoint lg;
    TovrilBreakpoint xl;
    TovrilBreakpoint xxl;

    // The largest breakpoint whose width `width` reaches (tn below every other).
    [[nodiscard]] const TovrilBreakpoint& forWidth(double width) const;

    [[nodiscard]] static TovrilBreakpoints lerp(
        const TovrilBreakpoints& a, const TovrilBreakpoints& b, double t);
    friend bool operator==(const TovrilBreakpoints&, const TovrilBreakpoints&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(tn, sm, md, lg, xl, xxl); }
};

} // namespace tovril
