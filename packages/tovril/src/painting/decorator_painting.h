#pragma once

#include "packages/tovril/src/painting/box_painting.h"
#include "packages/tovril/src/theme/components/decoration.h"

#include <optional>

namespace tovril {

// What a decorator draws for one state: the box (fill, primary border, corners, shape and
// shadows), the padding around its content, and the ring (the secondary border) outside it with
// the room reserved for the ring.
struct ResolvedDecorator {
    TovrilShadowDecoration box;
    Insets contentPadding;
    std::optional<TovrilOutwardBorderPainter> ring;
    Insets ringPadding;

    // Whether the ring paints anything (some side wider than 0).
    [[nodiscard]] bool ringVisible() const;
    // How far the ring reaches outside the box (0 without a visible ring).
    [[nodiscard]] double ringReach() const;

    friend bool operator==(const ResolvedDecorator&, const ResolvedDecorator&) = default;
};

// The theme's decoration merged with the decorator's own; while focused the focused borders,
// falling back to the normal ones. No ring when the secondary border is absent or disabled;
// the ring's padding is reserved only then too.
[[nodiscard]] ResolvedDecorator resolveDecorator(const TovrilDecoration& themeDecoration,
    const std::optional<TovrilDecoration>& decoration, bool focused,
    TextDirection textDirection = TextDirection::ltr);

} // namespace tovril
