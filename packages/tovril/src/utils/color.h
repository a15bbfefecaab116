#pragma once

#include "packages/tovril/src/utils/value_support.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace tovril {

// A colour of the kit. Channels are kept as fractions of 1 in floating point so that washes
// ("alpha × 0.3") and interpolations stay exact; the value is quantised only when painting
// (toQColor, toArgb32). Written 0xAARRGGBB in code, like the theme tables.
class Color {
public:
    constexpr Color() = default;
    constexpr explicit Color(std::uint32_t argb)
        : m_a(double((argb >> 24) & 0xFF) / 255.0)
        , m_r(double((argb >> 16) & 0xFF) / 255.0)
        , m_g(double((argb >> 8) & 0xFF) / 255.0)
        , m_b(double(argb & 0xFF) / 255.0)
    {
    }
    [[nodiscard]] static constexpr Color fromArgbF(double a, double r, double g, double b)
    {
        Color c;
        c.m_a = a;
        c.m_r = r;
        c.m_g = g;
        c.m_b = b;
        return c;
    }
    [[nodiscard]] static constexpr Color transparent() { return Color(); }

    [[nodiscard]] constexpr double alpha() const { return m_a; }
    [[nodiscard]] constexpr double red() const { return m_r; }
    [[nodiscard]] constexpr double green() const { return m_g; }
    [[nodiscard]] constexpr double blue() const { return m_b; }

    // The alpha replaced ("with alpha set to 0.3").
    [[nodiscard]] constexpr Color withAlpha(double alpha) const { return fromArgbF(alpha, m_r, m_g, m_b); }
    // The alpha multiplied ("washed by 0.1"), clamped to [0, 1].
    [[nodiscard]] Color withAlphaScaled(double factor) const;

    // Sum of the linearised channels weighted as in the W3C contrast definition.
    [[nodiscard]] double computeLuminance() const;

    // Each channel rounded to 8 bits: the form used for painting and for diagnostics.
    [[nodiscard]] std::uint32_t toArgb32() const;
    [[nodiscard]] QColor toQColor() const;
    [[nodiscard]] static Color fromQColor(const QColor& color);

    // Each channel linearly, clamped to [0, 1]. A missing end fades through transparency: the
    // present colour with its alpha scaled by its weight.
    [[nodiscard]] static Color lerp(const Color& a, const Color& b, double t);
    [[nodiscard]] static std::optional<Color> lerp(
        const std::optional<Color>& a, const std::optional<Color>& b, double t);

    friend constexpr bool operator==(const Color& a, const Color& b)
    {
        return a.m_a == b.m_a && a.m_r == b.m_r && a.m_g == b.m_g && a.m_b == b.m_b;
    }
    [[nodiscard]] std::size_t hash() const { return hashAll(m_a, m_r, m_g, m_b); }
    // "Color(0xff1295f0)"; a colour between two 8-bit steps shows its channels in full.
    [[nodiscard]] QString toString() const;

private:
    double m_a = 0;
    double m_r = 0;
    double m_g = 0;
    double m_b = 0;
};

[[nodiscard]] QString toString(const std::optional<Color>& color);

} // namespace tovril
