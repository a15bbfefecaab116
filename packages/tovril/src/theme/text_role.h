#pragma once

#include "packages/tovril/src/theme/text_style.h"

#include <optional>

namespace tovril {

// Re-sizes a base text style for a use (a button label, a dialog title): the style tokens hold
// these, and the default looks apply them to the text theme's roles.
struct TovrilTextRole {
    double size = 14;
    std::optional<FontWeight> weight {};
    std::optional<double> letterSpacing {};
    std::optional<double> lineHeight {};
    bool roleFlag = false;

    // `style` at this role's size; the role's weight, letter spacing and line height where it
    // has them. Without a line height the factor follows the size: up to 12 → 16/12, up to 14
    // → 20/14, up to 16 → 1.5, up to 18 → 28/18, above → 1.5.
    [[nodiscard]] TextStyle apply(const TextStyle& style) const;
    [[nodiscard]] static double lineHeightForSize(double size);

    friend bool operator==(const TovrilTextRole&, const TovrilTextRole&) = default;
    [[nodiscard]] std::size_t hash() const
    {
        return hashAll(size, weight, letterSpacing, lineHeight, roleFlag);
    }
    // "TovrilTextRole(14.0, FontWeight.w500)"; "null" for a role without weight.
    [[nodiscard]] QString toString() const;
};

} // namespace tovril
