/*
 * Turns a base text style into one of a given size: the base is copied, then its size, its line
 * height and whichever optional settings the role has are written over it.
 */
#include "packages/tovril/src/theme/text_role.h"

namespace tovril {

double TovrilTextRole::lineHeightForSize(double size)
{
    if (size <= 12)
        return 16.0 / 12.0;
    if (size <= 14)
        return 20.0 / 14.0;
    if (size <= 16)
        return 1.5;
    if (size <= 18)
        return 28.0 / 18.0;
    return 1.5;
}

TextStyle TovrilTextRole::apply(const TextStyle& style) const
{
    TextStyle result = style;
    result.fontSize = size;
    if (weight)
        result.fontWeight = weight;
    if (letterSpacing)
        result.letterSpacing = letterSpacing;
    // The base style's own factor is not kept: size 14 without a line height gives 20/14, a
    // 20-pixel line.
    result.height = lineHeight ? *lineHeight : lineHeightForSize(size);
    return result;
}

QString TovrilTextRole::toString() const
{
    return QStringLiteral("TovrilTextRole(%1, %2)")
        .arg(formatNumber(size),
            weight ? QStringLiteral("FontWeight.w%1").arg(int(*weight)) : QStringLiteral("null"));
}

} // namespace tovril
