/*
 * Supplies text, hashing, equality and interpolation for small value types that theme records hold
 * as fields. Enums are printed through name tables indexed by their value, and an anchor passes
 * the work on to whichever alternative it holds. Effects and anchors are handled as values:
 * factories make a new one and the with-methods return a changed copy, so one already in use by a
 * theme stays as it was.
 */
#include "packages/tovril/src/theme/components/record_kinds.h"

#include "packages/tovril/src/theme/components/record.h"

#include <QStringList>

#include <array>

namespace tovril {

namespace {

// The value serves as an index, so a table must list its names in the enumerators' numeric order,
// starting at 0; a misplaced name still compiles and prints the wrong word. N is the table's
// length: with five names, value 1 gives the second name and value 7, having none, gives the text
// 7.
template <std::size_t N, class E> QString nameFrom(const std::array<const char*, N>& names, E value)
{
    const auto index = static_cast<std::size_t>(value);
    return index < N ? QString::fromLatin1(names[index]) : QString::number(index);
}

} // namespace

QString enumName(MouseCursor value)
{
    // Literals of different lengths decay to const char*, which lets std::array deduce one element
    // type and count the names itself.
    return nameFrom(std::array { "deferring", "basic", "click", "forbidden", "text" }, value);
}
QString enumName(MainAxisAlignment value)
{
    return nameFrom(
        std::array { "start", "end", "center", "spaceBetween", "spaceAround", "spaceEvenly" }, value);
}
QString enumName(CrossAxisAlignment value)
{
    return nameFrom(std::array { "start", "end", "center", "stretch", "baseline" }, value);
}
QString enumName(MainAxisSize value) { return nameFrom(std::array { "min", "max" }, value); }
QString enumName(Axis value) { return nameFrom(std::array { "horizontal", "vertical" }, value); }
QString enumName(VerticalDirection value) { return nameFrom(std::array { "up", "down" }, value); }
QString enumName(WrapAlignment value)
{
    return nameFrom(
        std::array { "start", "end", "center", "spaceBetween", "spaceAround", "spaceEvenly" }, value);
}
QString enumName(WrapCrossAlignment value)
{
    return nameFrom(std::array { "start", "end", "center" }, value);
}
QString enumName(TextAlign value)
{
    return nameFrom(std::array { "left", "right", "center", "justify", "start", "end" }, value);
}
QString enumName(DragStartBehavior value) { return nameFrom(std::array { "down", "start" }, value); }
QString enumName(DiagonalDragBehavior value)
{
    return nameFrom(std::array { "none", "weightedEvent", "weightedContinuous", "free" }, value);
}
QString enumName(KeyboardDismissBehavior value) { return nameFrom(std::array { "manual", "onDrag" }, value); }
QString enumName(TovrilButtonVariant value)
{
    return nameFrom(std::array { "primary", "destructive", "outline", "secondary", "ghost", "link" }, value);
}
QString enumName(TovrilButtonSize value)
{
    return nameFrom(std::array { "regular", "sm", "lg", "icon" }, value);
}
QString enumName(EffectKind value)
{
    return nameFrom(std::array { "fade", "scale", "move", "slide", "rotate" }, value);
}
QString enumName(ShapeKind value) { return nameFrom(std::array { "stadium", "circle" }, value); }

QString IconGlyph::toString() const
{
    // The code point is written in lower-case hex without padding, so 0xE145 prints as 0xe145.
    // Both values go to one arg call, so a percent sign in the font name is not taken for another
    // placeholder.
    return QStringLiteral("IconGlyph(0x%1, %2)").arg(QString::number(codePoint, 16), fontFamily);
}

// ---- effects ---------------------------------------------------------------------------------

AnimationEffect AnimationEffect::fade(double from, double to)
{
    // One number fills both components, so fade(0, 1) runs from (0, 0) to (1, 1), and a scalar
    // effect fits the same pair of offsets that move and slide use.
    return { .kind = EffectKind::fade, .begin = { from, from }, .end = { to, to } };
}

AnimationEffect AnimationEffect::scale(double from, double to)
{
    return { .kind = EffectKind::scale, .begin = { from, from }, .end = { to, to } };
}

AnimationEffect AnimationEffect::move(Offset from, Offset to)
{
    return { .kind = EffectKind::move, .begin = from, .end = to };
}

AnimationEffect AnimationEffect::slide(Offset from, Offset to)
{
    return { .kind = EffectKind::slide, .begin = from, .end = to };
}

AnimationEffect AnimationEffect::rotate(double fromTurns, double toTurns)
{
    // The amount sits in the first component alone and the second stays 0, unlike fade and scale,
    // so code that reads a rotation has to take the first.
    return { .kind = EffectKind::rotate, .begin = { fromTurns, 0 }, .end = { toTurns, 0 } };
}

AnimationEffect AnimationEffect::withDuration(Duration value) const
{
    // Working on a copy lets calls be chained and leaves the receiver unchanged, so the returned
    // effect is the one to keep.
    AnimationEffect copy = *this;
    copy.duration = value;
    return copy;
}

AnimationEffect AnimationEffect::withCurve(Curve value) const
{
    AnimationEffect copy = *this;
    copy.curve = value;
    return copy;
}

QString AnimationEffect::toString() const
{
    QString text
        = enumName(kind) + QLatin1Char('(') + begin.toString() + QStringLiteral(" -> ") + end.toString();
    if (duration)
        text += QStringLiteral(", duration: ") + valueText(*duration);
    if (delay)
        text += QStringLiteral(", delay: ") + valueText(*delay);
    if (curve)
        text += QStringLiteral(", curve: ") + curve->toString();
    return text + QLatin1Char(')');
}

EffectList constEffects(std::vector<AnimationEffect> effects) { return internList(std::move(effects)); }

// ---- anchors ---------------------------------------------------------------------------------

TovrilAnchorAuto TovrilAnchorAuto::withFallback(const TovrilAnchorAuto& value) const
{
    // The given anchor is copied into a constant object of its own, so a.withFallback(a) makes a
    // chain one step longer and not a loop, and the recursive ==, hash and toString below come to
    // an end. A fallback already set is replaced: a.withFallback(b).withFallback(c) drops b.
    TovrilAnchorAuto copy = *this;
    copy.fallback = std::make_shared<const TovrilAnchorAuto>(value);
    return copy;
}

bool operator==(const TovrilAnchorAuto& a, const TovrilAnchorAuto& b)
{
    if (!(a.offset == b.offset && a.followerAlignment == b.followerAlignment
            && a.targetAlignment == b.targetAlignment))
        return false;
    // Two anchors without a fallback are equal at this point, and one with against one without is
    // not. When both have one, the contents are compared and not the pointers, so chains built
    // separately can be equal; hash follows the contents too and must stay in step.
    if (!a.fallback || !b.fallback)
        return !a.fallback && !b.fallback;
    return *a.fallback == *b.fallback;
}

std::size_t TovrilAnchorAuto::hash() const
{
    return hashCombine(hashAll(offset, followerAlignment, targetAlignment), fallback ? fallback->hash() : 0);
}

QString TovrilAnchorAuto::toString() const
{
    return QStringLiteral(
        "TovrilAnchorAuto(offset: %1, followerAlignment: %2, targetAlignment: %3, fallback: %4)")
        .arg(offset.toString(), followerAlignment.toString(), targetAlignment.toString(),
            fallback ? fallback->toString() : QStringLiteral("null"));
}

QString TovrilAnchor::toString() const
{
    return QStringLiteral("TovrilAnchor(targetAlignment: %1, followerAlignment: %2, offset: %3)")
        .arg(targetAlignment.toString(), followerAlignment.toString(), offset.toString());
}

QString TovrilGlobalAnchor::toString() const
{
    return QStringLiteral("TovrilGlobalAnchor(") + offset.toString() + QLatin1Char(')');
}

std::size_t TovrilAnchorBase::hash() const
{
    // The index of the held alternative is mixed in, so that two kinds of anchor whose contents
    // happen to hash alike still get different inputs.
    return hashCombine(anchor.index(), std::visit([](const auto& value) { return value.hash(); }, anchor));
}

QString TovrilAnchorBase::toString() const
{
    return std::visit([](const auto& value) { return value.toString(); }, anchor);
}

// ---- positions -------------------------------------------------------------------------------

TovrilPosition TovrilPosition::directional(TextDirection direction)
{
    // Only one horizontal side is set: right-to-left gives top 8 and left 8, and any other
    // direction gives top 8 and right 8.
    if (direction == TextDirection::rtl)
        return { .top = 8, .left = 8 };
    return { .top = 8, .right = 8 };
}

std::optional<TovrilPosition> TovrilPosition::lerp(
    const std::optional<TovrilPosition>& a, const std::optional<TovrilPosition>& b, double)
{
    if (!a && !b)
        return std::nullopt;
    if (!b)
        return TovrilPosition {};
    return TovrilPosition { .top = b->top, .left = b->left, .right = b->right };
}

QString TovrilPosition::toString() const
{
    return QStringLiteral("TovrilPosition(top: %1, left: %2, right: %3, bottom: %4)")
        .arg(formatOptionalNumber(top), formatOptionalNumber(left), formatOptionalNumber(right),
            formatOptionalNumber(bottom));
}

// ---- shapes ----------------------------------------------------------------------------------

std::optional<ShapeBorder> ShapeBorder::lerp(
    const std::optional<ShapeBorder>& a, const std::optional<ShapeBorder>& b, double t)
{
    // With one end absent, the other appears only at its own end of the range and the result is
    // absent in between. With both present, the kind cannot be blended and switches halfway while
    // the side is interpolated: from stadium to circle, t = 0.25 is still a stadium, and t = 0.5
    // is already a circle with a half-way side.
    return record::lerpPresentEnds(a, b, t, [t](const ShapeBorder& from, const ShapeBorder& to) {
        return ShapeBorder { t < 0.5 ? from.kind : to.kind, BoxBorderSide::lerp(from.side, to.side, t) };
    });
}

QString ShapeBorder::toString() const
{
    return QStringLiteral("ShapeBorder(%1, %2)").arg(enumName(kind), side.toString());
}

} // namespace tovril
