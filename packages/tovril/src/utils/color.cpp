/*
 * Does colour arithmetic on floating-point channels and converts them to 8-bit, QColor and text
 * forms. Conversions to 8 bits or QColor and interpolation clamp to the unit range, because
 * withAlpha and fromArgbF store whatever they are given.
 */
#include "packages/tovril/src/utils/color.h"

#include <algorithm>
#include <cmath>

namespace tovril {

namespace {

double linearise(double component)
{
    // Undoes the sRGB transfer curve: a straight piece near black and a power curve above it.
    if (component <= 0.03928)
        return component / 12.92;
    return std::pow((component + 0.055) / 1.055, 2.4);
}

std::uint32_t quantise(double component)
{
    // A component of 0.5 becomes 127.5 and rounds to 128; without the clamp, a value above 1 would
    // wrap round under the mask.
    return std::uint32_t(std::lround(std::clamp(component, 0.0, 1.0) * 255.0)) & 0xFF;
}

double clampUnit(double value) { return std::clamp(value, 0.0, 1.0); }

} // namespace

Color Color::withAlphaScaled(double factor) const { return withAlpha(clampUnit(m_a * factor)); }

double Color::computeLuminance() const
{
    return 0.2126 * linearise(m_r) + 0.7152 * linearise(m_g) + 0.0722 * linearise(m_b);
}

std::uint32_t Color::toArgb32() const
{
    return (quantise(m_a) << 24) | (quantise(m_r) << 16) | (quantise(m_g) << 8) | quantise(m_b);
}

QColor Color::toQColor() const
{
    return QColor::fromRgbF(
        float(clampUnit(m_r)), float(clampUnit(m_g)), float(clampUnit(m_b)), float(clampUnit(m_a)));
}

Color Color::fromQColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return fromArgbF(rgb.alphaF(), rgb.redF(), rgb.greenF(), rgb.blueF());
}

Color Color::lerp(const Color& a, const Color& b, double t)
{
    return fromArgbF(clampUnit(lerpDouble(a.m_a, b.m_a, t)), clampUnit(lerpDouble(a.m_r, b.m_r, t)),
        clampUnit(lerpDouble(a.m_g, b.m_g, t)), clampUnit(lerpDouble(a.m_b, b.m_b, t)));
}

std::optional<Color> Color::lerp(const std::optional<Color>& a, const std::optional<Color>& b, double t)
{
    if (!a && !b)
        return std::nullopt;
    // A present alpha of 0.8 at t = 0.25 gives 0.2, with red, green and blue unchanged.
    if (!a)
        return b->withAlphaScaled(t);
    if (!b)
        return a->withAlphaScaled(1.0 - t);
    return lerp(*a, *b, t);
}

QString Color::toString() const
{
    // The constructor divides bytes by 255, so only a colour lying exactly on 8-bit steps survives
    // the round trip; alpha 0.5 comes back as 128/255 and takes the long form.
    const Color quantised(toArgb32());
    if (quantised == *this)
        return QStringLiteral("Color(0x%1)").arg(toArgb32(), 8, 16, QLatin1Char('0'));
    return QStringLiteral("Color(alpha: %1, red: %2, green: %3, blue: %4)")
        .arg(formatNumber(m_a), formatNumber(m_r), formatNumber(m_g), formatNumber(m_b));
}

QString toString(const std::optional<Color>& color)
{
    return color ? color->toString() : QStringLiteral("null");
}

} // namespace tovril
