#pragma once

#include "packages/tovril/src/utils/geometry.h"

namespace tovril {

enum class TovrilRadiusToken;

// The radius scale of a theme, derived from its md radius by fixed factors.
struct TovrilRadii {
    BorderRadius md;

    [[nodiscard]] BorderRadius sm() const { return scale(0.75); }
    [[nodiscard]] BorderRadius lg() const { return scale(1.25); }
    [[nodiscard]] BorderRadius xl() const { return scale(1.75); }
    [[nodiscard]] BorderRadius xl2() const { return scale(2.0); }
    // md with every corner's x and y multiplied by `factor` (1.25 rounds cards and segment tracks).
    [[nodiscard]] BorderRadius scale(double factor) const { return md.scaled(factor); }
    // The radius a token step names (none is zero).
    [[nodiscard]] BorderRadius forToken(TovrilRadiusToken token) const;

    friend bool operator==(const TovrilRadii&, const TovrilRadii&) = default;
    [[nodiscard]] std::size_t hash() const { return md.hash(); }
    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("TovrilRadii(md: ") + md.toString() + QLatin1Char(')');
    }
};

} // namespace tovril
