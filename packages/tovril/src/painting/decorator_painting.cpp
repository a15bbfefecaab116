/*
 * Merges a theme decoration with a widget's own and flattens the outcome into plain values: a box,
 * its content padding and an optional ring. The two ring queries read only that result, and the
 * reach asks for visibility first, so a ring with no painted side has no reach, whatever its
 * offset.
 */
#include "packages/tovril/src/painting/decorator_painting.h"

#include <algorithm>

namespace tovril {

bool ResolvedDecorator::ringVisible() const
{
    if (!ring)
        return false;
    const TovrilBoxBorder& b = ring->border;
    for (const BoxBorderSide* side : { &b.top, &b.right, &b.bottom, &b.left }) {
        if (side->style == BorderStyle::solid && side->width > 0)
            return true;
    }
    return false;
}

double ResolvedDecorator::ringReach() const
{
    if (!ringVisible())
        return 0;
    const TovrilBoxBorder& b = ring->border;
    double outset = 0;
    // For width 2 the outset is 0 at strokeAlign -1, 1 at 0 and 2 at 1; the widest side decides.
    for (const BoxBorderSide* side : { &b.top, &b.right, &b.bottom, &b.left })
        outset = std::max(outset, side->width * (1.0 + side->strokeAlign) / 2.0);
    // A negative offset can pull the ring inside the box, which counts as 0.
    return std::max(0.0, ring->offset + outset);
}

ResolvedDecorator resolveDecorator(const TovrilDecoration& themeDecoration,
    const std::optional<TovrilDecoration>& decoration, bool focused, TextDirection textDirection)
{
    const TovrilDecoration d = themeDecoration.merge(decoration);
    const bool disable = d.disableSecondaryBorder.value_or(false);
    const std::optional<TovrilBorder>& p = d.primaryBorder(focused);
    const std::optional<TovrilBorder>& s = d.secondaryBorderFor(focused);
    const BoxShape shape = d.shape.value_or(BoxShape::rectangle);

    ResolvedDecorator result;
    BoxDecoration& box = result.box.decoration;
    box.color = d.color;
    box.shape = shape;
    if (p && p->hasBorder())
        box.border = p->toBorder();
    // Taken even when hasBorder() is false, so a box without a border keeps its rounded corners.
    if (p && shape != BoxShape::circle && p->radius)
        box.borderRadius = p->radius->resolve(textDirection);
    result.box.shadows = d.shadows.value_or(ShadowList());
    result.contentPadding = p ? p->padding.value_or(Insets::zero()) : Insets::zero();
    if (s && !disable) {
        result.ring = TovrilOutwardBorderPainter { s->toBorder(), s->offset.value_or(0.0),
            s->radius ? s->radius->resolve(textDirection) : BorderRadius::zero(), textDirection };
        result.ringPadding = s->padding.value_or(Insets::zero());
    }
    return result;
}

} // namespace tovril
