/*
 * Pairs six widths with their size classes, picks the class a given width falls in, and blends two
 * such sets.
 */
#include "packages/tovril/src/utils/responsive.h"

namespace tovril {

TovrilBreakpoints::TovrilBreakpoints(double tn, double sm, double md, double lg, double xl, double xxl)
    : tn { TovrilBreakpointClass::tn, tn }
    , sm { TovrilBreakpointClass::sm, sm }
    , md { TovrilBreakpointClass::md, md }
    , lg { TovrilBreakpointClass::lg, lg }
    , xl { TovrilBreakpointClass::xl, xl }
    , xxl { TovrilBreakpointClass::xxl, xxl }
{
}

const TovrilBreakpoint& TovrilBreakpoints::forWidth(double width) const
{
    // Tried from the largest down, so the first match wins: with the defaults, 800 fails 1536,
    // 1280 and 1024 and stops at md (768). A width that reaches none gets tn, untested.
    for (const TovrilBreakpoint* b : { &xxl, &xl, &lg, &md, &sm }) {
        if (width >= b->value)
            return *b;
    }
    return tn;
}

TovrilBreakpoints TovrilBreakpoints::lerp(const TovrilBreakpoints& a, const TovrilBreakpoints& b, double t)
{
    return TovrilBreakpoints(TovrilBreakpoint::lerp(a.tn, b.tn, t), TovrilBreakpoint::lerp(a.sm, b.sm, t),
        TovrilBreakpoint::lerp(a.md, b.md, t), TovrilBreakpoint::lerp(a.lg, b.lg, t),
        TovrilBreakpoint::lerp(a.xl, b.xl, t), TovrilBreakpoint::lerp(a.xxl, b.xxl, t));
}

} // namespace tovril
