#pragma once

// The kinds of value that component theme records carry besides colours, numbers, insets, radii,
// text styles, borders and decorations: layout enumerations, cursors, icon glyphs, animation
// effects, anchors, positions, shapes and component builders. Each is a plain value with
// equality, a hash and a text form; none of them interpolates in a record except the shape and
// the position (see record.h for the rule).

#include "packages/tovril/src/utils/border.h"
#include "packages/tovril/src/utils/curves.h"
#include "packages/tovril/src/utils/geometry.h"
#include "packages/tovril/src/utils/icon_code_points.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QWidget;

namespace tovril {

// ---- enumerations ----------------------------------------------------------------------------

// Which pointer the mouse shows over a control; `deferring` shows whatever lies beneath.
enum class MouseCursor { deferring, basic, click, forbidden, text };
enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class CrossAxisAlignment { start, end, center, stretch, baseline };
enum class MainAxisSize { min, max };
enum class Axis { horizontal, vertical };
enum class VerticalDirection { up, down };
// Placement of items along a wrapping line, and of the lines.
enum class WrapAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
// Placement of items across a wrapping line.
enum class WrapCrossAlignment { start, end, center };
enum class TextAlign { left, right, center, justify, start, end };
enum class DragStartBehavior { down, start };
enum class DiagonalDragBehavior { none, weightedEvent, weightedContinuous, free };
enum class KeyboardDismissBehavior { manual, onDrag };

enum class TovrilButtonVariant { primary, destructive, outline, secondary, ghost, link };
enum class TovrilButtonSize { regular, sm, lg, icon };

[[nodiscard]] QString enumName(MouseCursor value);
[[nodiscard]] QString enumName(MainAxisAlignment value);
[[nodiscard]] QString enumName(CrossAxisAlignment value);
[[nodiscard]] QString enumName(MainAxisSize value);
[[nodiscard]] QString enumName(Axis value);
[[nodiscard]] QString enumName(VerticalDirection value);
[[nodiscard]] QString enumName(WrapAlignment value);
[[nodiscard]] QString enumName(WrapCrossAlignment value);
[[nodiscard]] QString enumName(TextAlign value);
[[nodiscard]] QString enumName(DragStartBehavior value);
[[nodiscard]] QString enumName(DiagonalDragBehavior value);
[[nodiscard]] QString enumName(KeyboardDismissBehavior value);
[[nodiscard]] QString enumName(TovrilButtonVariant value);
[[nodiscard]] QString enumName(TovrilButtonSize value);

// ---- icon glyphs -----------------------------------------------------------------------------

// A glyph of an icon font, named by its code point.
struct IconGlyph {
    static inline const QString lucide = QStringLiteral("Lucide");

    int codePoint = 0;
    QString fontFamily = lucide;

    friend bool operator==(const IconGlyph&, const IconGlyph&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(codePoint, fontFamily); }
    // "IconGlyph(0xe1b2, Lucide)".
    [[nodiscard]] QString toString() const;
};

namespace glyphs {
inline const IconGlyph calendar { LucideIcons::calendar };
inline const IconGlyph check { LucideIcons::check };
inline const IconGlyph chevronDown { LucideIcons::chevronDown };
inline const IconGlyph chevronLeft { LucideIcons::chevronLeft };
inline const IconGlyph chevronRight { LucideIcons::chevronRight };
inline const IconGlyph chevronUp { LucideIcons::chevronUp };
inline const IconGlyph close { LucideIcons::x };
} // namespace glyphs

// ---- animation effects -----------------------------------------------------------------------

enum class EffectKind { fade, scale, move, slide, rotate };
[[nodiscard]] QString enumName(EffectKind value);

// One effect of an animation run over a child: an opacity (fade: `begin.dx` to `end.dx`), a
// scale about the centre (x and y), a move in pixels, a slide in fractions of the child's size,
// or a rotation in turns (`dx`). An effect without its own duration, delay or curve takes the
// animation wrapper's (300 ms, none, linear).
struct AnimationEffect {
    EffectKind kind = EffectKind::fade;
    Offset begin {};
    Offset end {};
    std::optional<Duration> duration {};
    std::optional<Duration> delay {};
    std::optional<Curve> curve {};

    [[nodiscard]] static AnimationEffect fade(double from, double to);
    [[nodiscard]] static AnimationEffect scale(double from, double to);
    [[nodiscard]] static AnimationEffect move(Offset from, Offset to);
    [[nodiscard]] static AnimationEffect slide(Offset from, Offset to);
    [[nodiscard]] static AnimationEffect rotate(double fromTurns, double toTurns);
    [[nodiscard]] AnimationEffect withDuration(Duration value) const;
    [[nodiscard]] AnimationEffect withCurve(Curve value) const;

    friend bool operator==(const AnimationEffect&, const AnimationEffect&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(kind, begin, end, duration, delay, curve); }
    [[nodiscard]] QString toString() const;
};

// Effect lists are shared and immutable, and records compare them by identity, like shadow
// lists (box_shadow.h): defaults come from constEffects().
using EffectList = std::shared_ptr<const std::vector<AnimationEffect>>;
[[nodiscard]] EffectList constEffects(std::vector<AnimationEffect> effects);

// ---- anchors ---------------------------------------------------------------------------------

// Placement next to a target, measured: the follower's alignment point goes to the target's
// alignment point plus `offset`; when the content does not fit vertically, `fallback` is tried
// (its own fallback is never consulted).
struct TovrilAnchorAuto {
    Offset offset {};
    Alignment followerAlignment = Alignment::bottomCenter();
    Alignment targetAlignment = Alignment::bottomCenter();
    std::shared_ptr<const TovrilAnchorAuto> fallback {};

    [[nodiscard]] TovrilAnchorAuto withFallback(const TovrilAnchorAuto& value) const;

    friend bool operator==(const TovrilAnchorAuto& a, const TovrilAnchorAuto& b);
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

// Placement linked to the target and following it, not measured or clamped.
struct TovrilAnchor {
    Alignment targetAlignment = Alignment::bottomLeft();
    Alignment followerAlignment = Alignment::topLeft();
    Offset offset {};

    friend bool operator==(const TovrilAnchor&, const TovrilAnchor&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(targetAlignment, followerAlignment, offset); }
    [[nodiscard]] QString toString() const;
};

// A position in the overlay's coordinates.
struct TovrilGlobalAnchor {
    Offset offset {};

    friend bool operator==(const TovrilGlobalAnchor&, const TovrilGlobalAnchor&) = default;
    [[nodiscard]] std::size_t hash() const { return offset.hash(); }
    [[nodiscard]] QString toString() const;
};

// Any of the three anchors; equal when of the same kind with equal fields.
struct TovrilAnchorBase {
    std::variant<TovrilAnchorAuto, TovrilAnchor, TovrilGlobalAnchor> anchor;

    TovrilAnchorBase(TovrilAnchorAuto value)
        : anchor(std::move(value))
    {
    }
    TovrilAnchorBase(TovrilAnchor value)
        : anchor(value)
    {
    }
    TovrilAnchorBase(TovrilGlobalAnchor value)
        : anchor(value)
    {
    }

    friend bool operator==(const TovrilAnchorBase&, const TovrilAnchorBase&) = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

// ---- positions -------------------------------------------------------------------------------

// A slot in a stack by its edges; `bottom` is never set by the kit.
struct TovrilPosition {
    std::optional<double> top {};
    std::optional<double> left {};
    std::optional<double> right {};
    std::optional<double> bottom {};

    // Top 8 and 8 from the end edge.
    [[nodiscard]] static TovrilPosition directional(TextDirection direction);
    // Jumps to b's top, left and right whatever t is (nothing of b gives an empty position);
    // positions therefore never move smoothly during a theme animation.
    [[nodiscard]] static std::optional<TovrilPosition> lerp(
        const std::optional<TovrilPosition>& a, const std::optional<TovrilPosition>& b, double t);

    // `bottom` takes no part.
    friend bool operator==(const TovrilPosition& a, const TovrilPosition& b)
    {
        return a.top == b.top && a.left == b.left && a.right == b.right;
    }
    [[nodiscard]] std::size_t hash() const { return hashAll(top, left, right); }
    [[nodiscard]] QString toString() const;
};

// ---- shapes ----------------------------------------------------------------------------------

enum class ShapeKind { stadium, circle };
[[nodiscard]] QString enumName(ShapeKind value);

// The outline of a pill (fully rounded ends) or a circle, with an optional outline side drawn
// inside the edge. Interpolation moves the side and switches the kind at t = 0.5.
struct ShapeBorder {
    ShapeKind kind = ShapeKind::stadium;
    BoxBorderSide side {};

    [[nodiscard]] static std::optional<ShapeBorder> lerp(
        const std::optional<ShapeBorder>& a, const std::optional<ShapeBorder>& b, double t);
    friend bool operator==(const ShapeBorder&, const ShapeBorder&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(kind, side); }
    [[nodiscard]] QString toString() const;
};

// ---- component builders ----------------------------------------------------------------------

// Builds a widget for a slot of a component (a replacement close button). Made once per owner
// and compared by identity, so copies of a theme stay equal.
struct TovrilWidgetBuilder {
    std::shared_ptr<const std::function<QWidget*(QWidget* parent)>> build {};

    friend bool operator==(const TovrilWidgetBuilder& a, const TovrilWidgetBuilder& b)
    {
        return a.build == b.build;
    }
    [[nodiscard]] std::size_t hash() const { return hashValue(build); }
    [[nodiscard]] QString toString() const
    {
        return build ? QStringLiteral("TovrilWidgetBuilder") : QStringLiteral("null");
    }
};

} // namespace tovril
