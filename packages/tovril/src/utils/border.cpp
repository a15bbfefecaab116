/*
 * Merges, interpolates and converts borders in two forms. Kit borders have optional fields, so
 * merging can tell a value left out from one set to 0; toBorder then resolves what is absent into
 * four concrete sides for painting. Whole-border operations work edge by edge through the side
 * operations, and merge prepares merged sides before handing them to copyWith, which replaces
 * whole fields.
 */
#include "packages/tovril/src/utils/border.h"

namespace tovril {

namespace {

template <class T>
const std::optional<T>& firstPresent(const std::optional<T>& preferred, const std::optional<T>& other)
{
    // Yields a reference to one of the arguments, not a copy, so callers must copy the value
    // before the arguments go away.
    return preferred ? preferred : other;
}

std::optional<TovrilBorderSide> mergeSide(
    const std::optional<TovrilBorderSide>& mine, const std::optional<TovrilBorderSide>& other)
{
    if (!mine)
        return other;
    return mine->merge(other);
}

} // namespace

BoxBorderSide BoxBorderSide::lerp(const BoxBorderSide& a, const BoxBorderSide& b, double t)
{
    BorderStyle style = t < 0.5 ? a.style : b.style;
    // Going from none to solid, the t < 0.5 rule alone would hide the side for the first half.
    // Here it is solid from any t above 0: width 0 to 2 at t = 0.25 gives a solid side of 0.5. At
    // exactly t = 0, or t = 1 when fading out, the none style stands.
    if (a.style == BorderStyle::none && b.style == BorderStyle::solid && t > 0.0)
        style = BorderStyle::solid;
    else if (a.style == BorderStyle::solid && b.style == BorderStyle::none && t < 1.0)
        style = BorderStyle::solid;
    return { Color::lerp(a.color, b.color, t), lerpDouble(a.width, b.width, t), style,
        lerpDouble(a.strokeAlign, b.strokeAlign, t) };
}

QString BoxBorderSide::toString() const
{
    if (style == BorderStyle::none)
        return QStringLiteral("BorderSide.none");
    return QStringLiteral("BorderSide(%1, %2, strokeAlign: %3)")
        .arg(color.toString(), formatNumber(width), formatNumber(strokeAlign));
}

std::optional<TovrilBoxBorder> TovrilBoxBorder::lerp(
    const std::optional<TovrilBoxBorder>& a, const std::optional<TovrilBoxBorder>& b, double t)
{
    if (!a && !b)
        return std::nullopt;
    const TovrilBoxBorder from = a.value_or(TovrilBoxBorder {});
    const TovrilBoxBorder to = b.value_or(TovrilBoxBorder {});
    return TovrilBoxBorder { BoxBorderSide::lerp(from.top, to.top, t),
        BoxBorderSide::lerp(from.right, to.right, t), BoxBorderSide::lerp(from.bottom, to.bottom, t),
        BoxBorderSide::lerp(from.left, to.left, t) };
}

QString TovrilBoxBorder::toString() const
{
    if (isUniform())
        return QStringLiteral("Border.all(") + top.toString() + QLatin1Char(')');
    return QStringLiteral("Border(top: %1, right: %2, bottom: %3, left: %4)")
        .arg(top.toString(), right.toString(), bottom.toString(), left.toString());
}

bool TovrilBoxBorder::radiusSafeForSuper() const
{
    if (isUniform())
        return true;
    const BoxBorderSide* sides[] = { &top, &right, &bottom, &left };
    const BoxBorderSide* firstVisible = nullptr;
    for (const BoxBorderSide* side : sides) {
        // Hidden sides are skipped before the width test, because a side from
        // BoxBorderSide::none() differs from an empty solid one only in style. Widths and stroke
        // alignments of visible sides may differ; only colours are compared, each against the
        // first visible side.
        if (side->style == BorderStyle::none)
            continue;
        if (side->style == BorderStyle::solid && side->width == 0)
            return false;
        if (!firstVisible)
            firstVisible = side;
        else if (!(side->color == firstVisible->color))
            return false;
    }
    return true;
}

TovrilBorderSide TovrilBorderSide::copyWith(const TovrilBorderSide& changes) const
{
    return { firstPresent(changes.color, color), firstPresent(changes.width, width),
        firstPresent(changes.strokeAlign, strokeAlign) };
}

TovrilBorderSide TovrilBorderSide::merge(const std::optional<TovrilBorderSide>& other) const
{
    if (!other)
        return *this;
    return copyWith(*other);
}

std::optional<TovrilBorderSide> TovrilBorderSide::lerp(
    const std::optional<TovrilBorderSide>& a, const std::optional<TovrilBorderSide>& b, double t)
{
    if (!a && !b)
        return std::nullopt;
    // Equal ends return unchanged, so fields absent in both stay absent and no rounding creeps in
    // at any t.
    if (a == b)
        return a;
    const TovrilBorderSide from = a.value_or(TovrilBorderSide {});
    const TovrilBorderSide to = b.value_or(TovrilBorderSide {});
    // The optional overload of Color::lerp runs here: a side appearing in opaque red is the same
    // red at half alpha when t = 0.5, not a darker mix with transparent black.
    return TovrilBorderSide { Color::lerp(from.color, to.color, t),
        lerpOptionalDouble(from.width, to.width, t),
        lerpOptionalDouble(from.strokeAlign, to.strokeAlign, t) };
}

BoxBorderSide TovrilBorderSide::toBorderSide() const
{
    const Color paint = color.value_or(Color::transparent());
    if (width && *width != 0)
        return { paint, *width, BorderStyle::solid, strokeAlign.value_or(StrokeAlign::inside) };
    // The colour survives on an invisible side, so BoxBorderSide::lerp towards a visible side
    // starts from it; a given stroke alignment is dropped.
    return { paint, 0, BorderStyle::none, StrokeAlign::inside };
}

QString TovrilBorderSide::toString() const
{
    return QStringLiteral("TovrilBorderSide(color: %1, width: %2, strokeAlign: %3)")
        .arg(tovril::toString(color), formatOptionalNumber(width), formatOptionalNumber(strokeAlign));
}

TovrilBorder TovrilBorder::all(const AllArgs& args)
{
    // Stroke alignment stays absent, which toBorderSide turns into inside.
    const TovrilBorderSide side { args.color, args.width, std::nullopt };
    return { .canMerge = true,
        .padding = args.padding,
        .radius = args.radius,
        .top = side,
        .right = side,
        .bottom = side,
        .left = side,
        .offset = args.offset };
}

TovrilBorder TovrilBorder::copyWith(const TovrilBorder& changes) const
{
    // canMerge is a plain bool and cannot say "not given", so it comes from this border. A side in
    // `changes` replaces the old one whole: red with width 1, changed by a side that has only
    // width 2, loses its red, whereas merge keeps red with width 2.
    return { .canMerge = canMerge,
        .padding = firstPresent(changes.padding, padding),
        .radius = firstPresent(changes.radius, radius),
        .top = firstPresent(changes.top, top),
        .right = firstPresent(changes.right, right),
        .bottom = firstPresent(changes.bottom, bottom),
        .left = firstPresent(changes.left, left),
        .offset = firstPresent(changes.offset, offset) };
}

TovrilBorder TovrilBorder::merge(const std::optional<TovrilBorder>& other) const
{
    if (!other)
        return *this;
    // The other border's flag alone decides; this border's own canMerge is not consulted.
    if (!other->canMerge)
        return *other;
    TovrilBorder result = copyWith({ .padding = other->padding,
        .radius = other->radius,
        .top = mergeSide(top, other->top),
        .right = mergeSide(right, other->right),
        .bottom = mergeSide(bottom, other->bottom),
        .left = mergeSide(left, other->left),
        .offset = other->offset });
    // copyWith kept this border's flag, which may be false; left so, the result would replace
    // instead of merge when passed to a later merge.
    result.canMerge = true;
    return result;
}

std::optional<TovrilBorder> TovrilBorder::lerp(
    const std::optional<TovrilBorder>& a, const std::optional<TovrilBorder>& b, double t)
{
    if (!a && !b)
        return std::nullopt;
    if (a == b)
        return a;
    const TovrilBorder none { .canMerge = true };
    const TovrilBorder& from = a ? *a : none;
    const TovrilBorder& to = b ? *b : none;
    // The flag has no halfway value, so when b is present its flag holds for the whole transition,
    // even at t = 0.
    return TovrilBorder {
        .canMerge = b ? b->canMerge : (a ? a->canMerge : true),
        .padding = Insets::lerp(from.padding, to.padding, t),
        .radius = BorderRadius::lerp(from.radius, to.radius, t),
        .top = TovrilBorderSide::lerp(from.top, to.top, t),
        .right = TovrilBorderSide::lerp(from.right, to.right, t),
        .bottom = TovrilBorderSide::lerp(from.bottom, to.bottom, t),
        .left = TovrilBorderSide::lerp(from.left, to.left, t),
        .offset = lerpOptionalDouble(from.offset, to.offset, t),
    };
}

bool TovrilBorder::hasBorder() const
{
    // Applies the same width test as toBorderSide, so the answer is true exactly when toBorder
    // yields a solid side; a transparent side with a width counts.
    for (const auto* side : { &top, &right, &bottom, &left }) {
        if (*side && (*side)->width.value_or(0) != 0)
            return true;
    }
    return false;
}

TovrilBoxBorder TovrilBorder::toBorder() const
{
    auto convert = [](const std::optional<TovrilBorderSide>& side) {
        return side ? side->toBorderSide() : BoxBorderSide::none();
    };
    return { convert(top), convert(right), convert(bottom), convert(left) };
}

QString TovrilBorder::toString() const
{
    return QStringLiteral("TovrilBorder(canMerge: ") + valueText(canMerge) + QStringLiteral(", padding: ")
        + optionalToString(padding) + QStringLiteral(", radius: ") + optionalToString(radius)
        + QStringLiteral(", top: ") + optionalToString(top) + QStringLiteral(", right: ")
        + optionalToString(right) + QStringLiteral(", bottom: ") + optionalToString(bottom)
        + QStringLiteral(", left: ") + optionalToString(left) + QStringLiteral(", offset: ")
        + formatOptionalNumber(offset) + QLatin1Char(')');
}

} // namespace tovril
