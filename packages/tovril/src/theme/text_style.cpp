/*
 * Combines, blends and converts text styles whose attributes may be absent. Merging lays the
 * present attributes of one style over another. Interpolation first settles which sides exist,
 * then treats an attribute by its kind: colours and numbers blend, weights move in whole steps,
 * the rest switches halfway. The conversion to a QFont works out the weight to draw, has a face
 * registered for it and only then fills in the font.
 */
#include "packages/tovril/src/theme/text_style.h"

#include "packages/tovril/src/foundation/fonts.h"

#include <algorithm>
#include <cmath>

namespace tovril {

namespace {

template <class T> std::optional<T> switchAt(const std::optional<T>& a, const std::optional<T>& b, double t)
{
    // At exactly 0.5 the second side already wins. An absent side is returned as absent, not
    // filled from the other as lerpNumber does.
    return t < 0.5 ? a : b;
}

// Both sides present in principle; a side lacking the number takes the other side's.
std::optional<double> lerpNumber(const std::optional<double>& a, const std::optional<double>& b, double t)
{
    // With 14 on one side and nothing on the other, both ends become 14, so the number holds still
    // instead of growing from zero.
    const std::optional<double> from = a ? a : b;
    const std::optional<double> to = b ? b : a;
    if (!from)
        return std::nullopt;
    return lerpDouble(*from, *to, t);
}

// w100 gives 0 and w900 gives 8, so one index step is one named weight.
int weightIndex(FontWeight weight) { return int(weight) / 100 - 1; }

// The weight the glyphs are drawn at, if the style names one. The platform UI font takes its
// weight from a "wght" variation when a style sets one (the declared weight only picks where the
// axis starts). Its stand-in has static faces, and this Qt cannot set an axis, so the variation is
// drawn as the weight it looks like; every other family keeps its declared weight, as a static
// font does.
std::optional<int> drawnWeight(const TextStyle& style)
{
    if (style.fontFamily == FontFamilies::systemUi && style.fontVariations) {
        for (const FontVariation& variation : *style.fontVariations) {
            // The first such axis decides. Its distance from 400 is divided by the axis ratio, so
            // 400 itself maps to 400, and the rounded result may lie between the named weights.
            if (variation.axis == QLatin1String("wght"))
                return std::clamp(
                    int(std::lround(400 + (variation.value - 400) / kSystemUiWeightAxisRatio)), 100, 900);
        }
    }
    // The platform family also ends up here when its variation list has no weight axis.
    if (style.fontWeight)
        return int(*style.fontWeight);
    return std::nullopt;
}

// Only one side: colours fade, the weight moves from/to normal, everything else shows from 0.5
// (`fadingIn`) or until 0.5.
TextStyle lerpOneSided(const TextStyle& style, double t, bool fadingIn)
{
    // The present style's share: at t = 0.25 it is 0.25 when fading in and 0.75 when fading out.
    const double weight = fadingIn ? t : 1.0 - t;
    const bool shown = fadingIn ? t >= 0.5 : t < 0.5;
    TextStyle result;
    result.inherit = style.inherit;
    TextStyle::forEachField([&](const char*, auto member) {
        if (shown)
            result.*member = style.*member;
    });
    // These three assignments must follow the loop, because they overwrite the plain copies it
    // makes in the shown half and fill the fields it leaves absent in the other.
    result.color = Color::lerp(std::nullopt, style.color, weight);
    result.decorationColor = Color::lerp(std::nullopt, style.decorationColor, weight);
    result.fontWeight = fadingIn ? lerpFontWeight(std::nullopt, style.fontWeight, t)
                                 : lerpFontWeight(style.fontWeight, std::nullopt, t);
    return result;
}

} // namespace

QString FontVariation::toString() const
{
    return QStringLiteral("FontVariation('%1', %2)").arg(axis, formatNumber(value));
}

TextStyle TextStyle::copyWith(const TextStyle& changes) const
{
    // An absent attribute in `changes` means keep, so this cannot clear an attribute.
    return record::copyPresentFields(*this, changes);
}

TextStyle TextStyle::merge(const std::optional<TextStyle>& other) const
{
    if (!other)
        return *this;
    // Taken whole: attributes absent in the other style end up absent even if this one had them.
    if (!other->inherit)
        return *other;
    return copyWith(*other);
}

std::optional<FontWeight> lerpFontWeight(
    const std::optional<FontWeight>& a, const std::optional<FontWeight>& b, double t)
{
    if (!a && !b)
        return std::nullopt;
    // From w700 to an absent side at t = 0.5 the indexes 6 and 3 give 4.5, which rounds to 5 and
    // yields w600.
    const double from = weightIndex(a.value_or(FontWeight::w400));
    const double to = weightIndex(b.value_or(FontWeight::w400));
    // The clamp keeps the index on a named weight if t runs outside 0 to 1.
    const long index = std::clamp(std::lround(lerpDouble(from, to, t)), 0L, 8L);
    return FontWeight(int(index + 1) * 100);
}

std::optional<FontVariationList> lerpFontVariations(
    const std::optional<FontVariationList>& a, const std::optional<FontVariationList>& b, double t)
{
    // Without the early return at 1.0 the shared axes would come out in a's order, and as list
    // equality depends on order, the end could differ from b.
    if (t == 0.0)
        return a;
    if (t == 1.0)
        return b;
    // With no axes on one side the lists switch whole, which keeps an absent list distinct from an
    // empty one.
    if (!a || a->empty() || !b || b->empty())
        return t < 0.5 ? a : b;
    FontVariationList result;
    auto find = [](const FontVariationList& list, const QString& axis) -> const FontVariation* {
        auto it
            = std::find_if(list.begin(), list.end(), [&](const FontVariation& v) { return v.axis == axis; });
        return it == list.end() ? nullptr : &*it;
    };
    for (const FontVariation& from : *a) {
        if (const FontVariation* to = find(*b, from.axis))
            result.push_back({ from.axis, lerpDouble(from.value, to->value, t) });
        else if (t < 0.5)
            result.push_back(from);
    }
    // Shared axes are already in the result, so only those missing from `a` are appended.
    if (t >= 0.5) {
        for (const FontVariation& to : *b) {
            if (!find(*a, to.axis))
                result.push_back(to);
        }
    }
    return result;
}

std::optional<TextStyle> TextStyle::lerp(
    const std::optional<TextStyle>& a, const std::optional<TextStyle>& b, double t)
{
    if (!a && !b)
        return std::nullopt;
    if (!a)
        return lerpOneSided(*b, t, true);
    if (!b)
        return lerpOneSided(*a, t, false);
    // Starts empty, so a field added to the list macro also needs a line here; otherwise it is
    // absent whenever both styles are present.
    TextStyle r;
    r.inherit = t < 0.5 ? a->inherit : b->inherit;
    r.color = Color::lerp(a->color, b->color, t);
    r.fontFamily = switchAt(a->fontFamily, b->fontFamily, t);
    r.fontSize = lerpNumber(a->fontSize, b->fontSize, t);
    r.fontWeight = lerpFontWeight(a->fontWeight, b->fontWeight, t);
    r.fontStyle = switchAt(a->fontStyle, b->fontStyle, t);
    r.letterSpacing = lerpNumber(a->letterSpacing, b->letterSpacing, t);
    r.wordSpacing = lerpNumber(a->wordSpacing, b->wordSpacing, t);
    r.textBaseline = switchAt(a->textBaseline, b->textBaseline, t);
    r.height = lerpNumber(a->height, b->height, t);
    r.leadingDistribution = switchAt(a->leadingDistribution, b->leadingDistribution, t);
    r.decoration = switchAt(a->decoration, b->decoration, t);
    r.decorationColor = Color::lerp(a->decorationColor, b->decorationColor, t);
    r.decorationStyle = switchAt(a->decorationStyle, b->decorationStyle, t);
    r.decorationThickness = lerpNumber(a->decorationThickness, b->decorationThickness, t);
    r.fontVariations = lerpFontVariations(a->fontVariations, b->fontVariations, t);
    return r;
}

QFont TextStyle::toQFont() const
{
    const std::optional<int> weight = drawnWeight(*this);
    // Without a weight the face is requested at 400, while the font below keeps Qt's default
    // weight.
    ensureKitFontFace(weight.value_or(400), fontStyle == FontStyle::italic);
    QFont font;
    if (fontFamily)
        font.setFamilies({ *fontFamily });
    // Qt needs a pixel size above zero, so a size that rounds to 0 becomes 1; 12.8 becomes 13.
    if (fontSize)
        font.setPixelSize(std::max(1, int(std::lround(*fontSize))));
    if (weight)
        font.setWeight(QFont::Weight(*weight));
    if (fontStyle)
        font.setItalic(*fontStyle == FontStyle::italic);
    if (letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    if (wordSpacing)
        font.setWordSpacing(*wordSpacing);
    // A decoration of `none` actively switches all three lines off; an absent one leaves the
    // font's defaults.
    if (decoration) {
        font.setUnderline(hasDecoration(*decoration, TextDecoration::underline));
        font.setOverline(hasDecoration(*decoration, TextDecoration::overline));
        font.setStrikeOut(hasDecoration(*decoration, TextDecoration::lineThrough));
    }
    return font;
}

QString TextStyle::toString() const
{
    QString text = record::fieldsText(QStringLiteral("TextStyle"), *this);
    // `TextStyle(` is 10 characters long, so the insertion lands right behind the bracket.
    // `TextStyle()` has 11, so a longer text has fields following and needs the comma.
    if (!inherit)
        text.insert(
            10, QStringLiteral("inherit: false") + (text.size() > 11 ? QStringLiteral(", ") : QString()));
    return text;
}

} // namespace tovril
