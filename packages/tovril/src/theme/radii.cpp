/*
 * Turns a radius token into corners derived from the theme's md radius: with a circular md of 8,
 * sm gives 6, lg 10 and xl 14.
 */
#include "packages/tovril/src/theme/radii.h"

#include "packages/tovril/src/theme/style.h"

namespace tovril {

BorderRadius TovrilRadii::forToken(TovrilRadiusToken token) const
{
    switch (token) {
    case TovrilRadiusToken::none:
        return BorderRadius::zero();
    case TovrilRadiusToken::sm:
        return sm();
    case TovrilRadiusToken::md:
        return md;
    case TovrilRadiusToken::lg:
        return lg();
    case TovrilRadiusToken::xl:
        return xl();
    }
    // Reached only by a value outside the five named steps.
    return md;
}

} // namespace tovril
