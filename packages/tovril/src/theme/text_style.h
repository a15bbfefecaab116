#pragma once

#include "packages/tovril/src/theme/components/record.h"
#include "packages/tovril/src/utils/color.h"

#include <QFont>
#include <QString>

#include <optional>
#include <vector>

namespace tovril {

// Weights w100 ... w900; the value is the CSS/OpenType weight.
enum class FontWeight {
    w100 = 100,
    w200 = 200,
    w300 = 300,
    w400 = 400,
    w500 = 500,
    w600 = 600,
    w700 = 700,
    w800 = 800,
    w900 = 900
};
enum class FontStyle { normal, italic };
enum class TextBaseline { alphabetic, ideographic };
enum class TextLeadingDistribution { proportional, even };
enum class TextDecorationStyle { solid, doubled, dotted, dashed, wavy };

// Lines drawn with the text; combinable.
enum class TextDecoration { none = 0, underline = 1, overline = 2, lineThrough = 4 };
[[nodiscard]] constexpr TextDecoration operator|(TextDecoration a, TextDecoration b)
{
    return TextDecoration(int(a) | int(b));
}
[[nodiscard]] constexpr bool hasDecoration(TextDecoration set, TextDecoration line)
{
    return (int(set) & int(line)) != 0;
}

// One axis of a variable font ("wght" 452).
struct FontVariation {
    QString axis;
    double value = 0;

    friend bool operator==(const FontVariation&, const FontVariation&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(axis, value); }
    [[nodiscard]] QString toString() const;
};
using FontVariationList = std::vector<FontVariation>;

#define TOVRIL_TEXT_STYLE_FIELDS(F)                                                                          \
    F(Color, color)                                                                                          \
    F(QString, fontFamily)                                                                                   \
    F(double, fontSize)                                                                                      \
    F(FontWeight, fontWeight)                                                                                \
    F(FontStyle, fontStyle)                                                                                  \
    F(double, letterSpacing)                                                                                 \
    F(double, wordSpacing)                                                                                   \
    F(TextBaseline, textBaseline)                                                                            \
    F(double, height)                                                                                        \
    F(TextLeadingDistribution, leadingDistribution)                                                          \
    F(TextDecoration, decoration)                                                                            \
    F(Color, decorationColor)                                                                                \
    F(TextDecorationStyle, decorationStyle)                                                                  \
    F(double, decorationThickness)                                                                           \
    F(FontVariationList, fontVariations)

// A text style: every attribute optional (absent attributes inherit from the surrounding style).
// `height` is a factor of the font size. Converted to a QFont only when laying text out.
struct TextStyle {
    // false: this style replaces whatever it is merged into instead of filling it in.
    bool inherit = true;
    TOVRIL_TEXT_STYLE_FIELDS(TOVRIL_RECORD_DECLARE_FIELD)

    static constexpr bool combinesInRecords = true;
    template <class Visit> static void forEachField(Visit&& visit)
    {
        using Self = TextStyle;
        TOVRIL_TEXT_STYLE_FIELDS(TOVRIL_RECORD_VISIT_FIELD)
    }

    // Present attributes of `changes` replace this style's; `inherit` stays.
    [[nodiscard]] TextStyle copyWith(const TextStyle& changes) const;
    // Absent: this style. A non-inheriting other: the other. Else copyWith(other).
    [[nodiscard]] TextStyle merge(const std::optional<TextStyle>& other) const;

    // Both present: colours and numbers interpolate (a side lacking a number takes the other's),
    // weights by step, the rest switches at 0.5. One absent: the present style's colours fade
    // in or out, its weight moves from or to w400, and its other attributes appear from t = 0.5
    // (towards b) or last until t < 0.5 (from a).
    [[nodiscard]] static std::optional<TextStyle> lerp(
        const std::optional<TextStyle>& a, const std::optional<TextStyle>& b, double t);

    // The font for laying out this style: pixel size rounded to whole pixels, weight, italic,
    // absolute letter and word spacing, decoration lines. The family is the style's own name;
    // font substitutions installed by the kit map it to an installed family. A weight below
    // w400 or an italic style first registers the kit's faces left out at start
    // (ensureKitFontFace), so a face is in before any text asks for it.
    [[nodiscard]] QFont toQFont() const;

    friend bool operator==(const TextStyle& a, const TextStyle& b)
    {
        return a.inherit == b.inherit && record::equalFields(a, b);
    }
    [[nodiscard]] std::size_t hash() const { return record::hashFields(hashValue(inherit), *this); }
    [[nodiscard]] QString toString() const;
};

// Steps through the nine weights; an absent side counts as w400.
[[nodiscard]] std::optional<FontWeight> lerpFontWeight(
    const std::optional<FontWeight>& a, const std::optional<FontWeight>& b, double t);

// Axes in both lists interpolate; an axis in one list only is kept until (from a) or from (to b)
// t = 0.5. The ends give the lists themselves.
[[nodiscard]] std::optional<FontVariationList> lerpFontVariations(
    const std::optional<FontVariationList>& a, const std::optional<FontVariationList>& b, double t);

} // namespace tovril
