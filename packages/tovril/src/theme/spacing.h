#pragma once

#include "packages/tovril/src/utils/geometry.h"

namespace tovril {

// The spacing scale: arguments count steps (fractions allowed), results are insets in pixels.
struct TovrilSpacing {
    double step = 4;

    [[nodiscard]] Insets all(double steps) const { return Insets::all(steps * step); }
    [[nodiscard]] Insets symmetric(double horizontal = 0, double vertical = 0) const
    {
        return Insets::symmetric(horizontal * step, vertical * step);
    }
    [[nodiscard]] Insets only(double top = 0, double bottom = 0) const
    {
        return Insets::fromLTRB(0, top * step, 0, bottom * step);
    }
    // Along the text direction: start and end; top and bottom 0.
    [[nodiscard]] Insets directional(double start = 0, double end = 0) const
    {
        return Insets::directional(start * step, 0, end * step, 0);
    }

    friend bool operator==(const TovrilSpacing&, const TovrilSpacing&) = default;
    [[nodiscard]] std::size_t hash() const { return hashValue(step); }
    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("TovrilSpacing(step: ") + formatNumber(step) + QLatin1Char(')');
    }
};

} // namespace tovril
