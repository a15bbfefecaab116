#pragma once

// Mergeable, interpolable borders (the kit's own records) and the box border they convert to
// for painting.

#include "packages/tovril/src/utils/color.h"
#include "packages/tovril/src/utils/geometry.h"

#include <optional>

namespace tovril {

// Where a stroke lies relative to the edge: -1 inside, 0 centred, 1 outside.
namespace StrokeAlign {
constexpr double inside = -1.0;
constexpr double center = 0.0;
constexpr double outside = 1.0;
}

enum class BorderStyle { none, solid };

// One painted side of a box border.
struct BoxBorderSide {
    Color color {};
    double width = 0;
    BorderStyle style = BorderStyle::none;
    double strokeAlign = StrokeAlign::inside;

    [[nodiscard]] static constexpr BoxBorderSide none() { return {}; }
    // Colour and numbers interpolate; the style switches at t = 0.5, except that a side
    // appearing from (or fading to) none keeps the solid style while its width is not 0.
    [[nodiscard]] static BoxBorderSide lerp(const BoxBorderSide& a, const BoxBorderSide& b, double t);
    friend bool operator==(const BoxBorderSide&, const BoxBorderSide&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(color, width, style, strokeAlign); }
    [[nodiscard]] QString toString() const;
};

// The painted form of a TovrilBorder: one side per edge (TovrilBoxBorder of the kit).
struct TovrilBoxBorder {
    BoxBorderSide top;
    BoxBorderSide right;
    BoxBorderSide bottom;
    BoxBorderSide left;

    // All four sides alike in colour, width, style and stroke alignment.
    [[nodiscard]] bool isUniform() const { return top == right && top == bottom && top == left; }
    // Whether a rounded border can be painted as one stroked outline: uniform sides, or no
    // visible side, or visible sides of one colour with no solid side of width 0.
    [[nodiscard]] bool radiusSafeForSuper() const;

    // The same side on all four edges.
    [[nodiscard]] static constexpr TovrilBoxBorder all(const BoxBorderSide& side)
    {
        return { side, side, side, side };
    }
    // Side by side; an absent end counts as no border.
    [[nodiscard]] static std::optional<TovrilBoxBorder> lerp(
        const std::optional<TovrilBoxBorder>& a, const std::optional<TovrilBoxBorder>& b, double t);

    friend bool operator==(const TovrilBoxBorder&, const TovrilBoxBorder&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(top, right, bottom, left); }
    [[nodiscard]] QString toString() const;
};

// One edge of a kit border; every field optional.
struct TovrilBorderSide {
    std::optional<Color> color {};
    std::optional<double> width {};
    std::optional<double> strokeAlign {};

    // Present values of `changes` replace this side's.
    [[nodiscard]] TovrilBorderSide copyWith(const TovrilBorderSide& changes) const;
    // Every value the other side sets wins; none gives this side.
    [[nodiscard]] TovrilBorderSide merge(const std::optional<TovrilBorderSide>& other) const;
    // Colours fade through transparency when one end lacks them; width and stroke alignment
    // interpolate with a missing end counting as 0.
    [[nodiscard]] static std::optional<TovrilBorderSide> lerp(
        const std::optional<TovrilBorderSide>& a, const std::optional<TovrilBorderSide>& b, double t);

    // Width given and not 0: a solid side (transparent without colour, inside without stroke
    // alignment). Otherwise an invisible side of width 0.
    [[nodiscard]] BoxBorderSide toBorderSide() const;

    friend bool operator==(const TovrilBorderSide&, const TovrilBorderSide&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(color, width, strokeAlign); }
    [[nodiscard]] QString toString() const;
};

// A kit border: four optional sides, corner radii, the padding the decorator reserves with it
// and the offset at which a ring border is drawn outside the box.
struct TovrilBorder {
    bool canMerge = true;
    std::optional<Insets> padding {};
    std::optional<BorderRadius> radius {};
    std::optional<TovrilBorderSide> top {};
    std::optional<TovrilBorderSide> right {};
    std::optional<TovrilBorderSide> bottom {};
    std::optional<TovrilBorderSide> left {};
    std::optional<double> offset {};

    struct AllArgs {
        std::optional<Color> color {};
        std::optional<double> width {};
        std::optional<BorderRadius> radius {};
        std::optional<Insets> padding {};
        std::optional<double> offset {};
    };
    // The same side (colour, width) on all four edges: `TovrilBorder::all({ .width = 1 })`.
    [[nodiscard]] static TovrilBorder all(const AllArgs& args);

    // Present fields of `changes` replace this border's; canMerge stays.
    [[nodiscard]] TovrilBorder copyWith(const TovrilBorder& changes) const;
    // None: this border. A non-merging other: the other, unchanged. Else the sides merged edge
    // by edge, the other's padding, radius and offset where it has them, canMerge true.
    [[nodiscard]] TovrilBorder merge(const std::optional<TovrilBorder>& other) const;
    // A missing border contributes none for every field. canMerge is b's when b is present.
    [[nodiscard]] static std::optional<TovrilBorder> lerp(
        const std::optional<TovrilBorder>& a, const std::optional<TovrilBorder>& b, double t);

    // Some edge has a width other than 0.
    [[nodiscard]] bool hasBorder() const;
    // The sides converted for painting; a missing edge is an empty side. Padding, radius and
    // offset are left to the caller.
    [[nodiscard]] TovrilBoxBorder toBorder() const;

    friend bool operator==(const TovrilBorder&, const TovrilBorder&) = default;
    [[nodiscard]] std::size_t hash() const
    {
        return hashAll(canMerge, padding, radius, top, right, bottom, left, offset);
    }
    [[nodiscard]] QString toString() const;
};

} // namespace tovril
