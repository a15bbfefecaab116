/*
 * Derives, blends, compares, hashes and prints colour schemes, and builds the two slate presets.
 * Copying, blending and printing run over the colour lists through a macro or a visitor, so a
 * colour added to a list reaches them without an edit here. The custom map is not in those lists
 * and needs its own step beside them.
 */
#include "packages/tovril/src/theme/color_scheme/color_scheme.h"

#include "packages/tovril/src/theme/components/record.h"

#include <QStringList>

namespace tovril {

TovrilColorScheme TovrilColorScheme::copyWith(const Changes& changes) const
{
    TovrilColorScheme result = *this;
// Expands to one check per colour. An empty optional means keep, so a change can set a colour but
// cannot ask for its default back.
#define TOVRIL_COLOR_SCHEME_COPY(name)                                                                       \
    if (changes.name)                                                                                        \
        result.name = *changes.name;
    TOVRIL_COLOR_SCHEME_COLORS(TOVRIL_COLOR_SCHEME_COPY)
#undef TOVRIL_COLOR_SCHEME_COPY
    return result;
}

Color TovrilColorScheme::contrastingForeground(const Color& color)
{
    // The comparison is strict: a luminance of exactly 0.45 still gets the light text. White (1.0)
    // gets the dark one, black (0.0) the light one.
    return color.computeLuminance() > 0.45 ? Color(0xFF09090B) : Color(0xFFFAFAFA);
}

TovrilColorScheme TovrilColorScheme::applyAccent() const
{
    // This is the static constant, not the scheme's accent field, which stays as it was together
    // with accentForeground.
    const Color accent = accentColor;
    return copyWith({ .primary = accent,
        .primaryForeground = contrastingForeground(accent),
        .ring = accent,
        .selection = accent.withAlpha(0.3) });
}

TovrilColorScheme TovrilColorScheme::lerp(const TovrilColorScheme& a, const TovrilColorScheme& b, double t)
{
    // canMerge is not among the visited fields, so the result has its default, true, whatever a
    // and b hold.
    TovrilColorScheme result;
    // The member pointer leads to a Color for the twenty and to an optional for the extras, hence
    // the generic lambda: Color::lerp is resolved for each kind.
    forEachField([&](const char*, auto member) { result.*member = Color::lerp(a.*member, b.*member, t); });
    for (const QString& key : ColorMap::unionKeys(a.custom, b.custom)) {
        const Color* from = a.custom.find(key);
        const Color* to = b.custom.find(key);
        // A key found only in a is inserted at every t, so it is still in the result at t = 1.
        result.custom.insert(key, Color::lerp(from ? *from : a.foreground, to ? *to : b.foreground, t));
    }
    return result;
}

bool operator==(const TovrilColorScheme& a, const TovrilColorScheme& b)
{
    return record::equalFields(a, b) && a.custom == b.custom;
}

std::size_t TovrilColorScheme::hash() const
{
    // Equality ignores the custom map's order, so custom.hash() must not depend on it either, or
    // equal schemes would hash differently.
    return hashCombine(record::hashFields(hashText("TovrilColorScheme"), *this), custom.hash());
}

QString TovrilColorScheme::toString() const
{
    QStringList parts;
    // Visits the twenty colours only: schemes that differ just in an extra colour print the same
    // text.
    forEachColor([&](const char* name, auto member) {
        parts.append(QString::fromLatin1(name) + QStringLiteral(": ") + (this->*member).toString());
    });
    for (const auto& [name, color] : custom)
        parts.append(QStringLiteral("custom.") + name + QStringLiteral(": ") + color.toString());
    return QStringLiteral("TovrilColorScheme(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

TovrilColorScheme TovrilSlateColorScheme::light(ColorMap custom)
{
    // Designated initialisers must follow the declaration order. A colour left out would take the
    // member's default instead of a slate value.
    return {
        .background = Color(0xFFFFFFFF),
        .foreground = Color(0xFF020817),
        .card = Color(0xFFFFFFFF),
        .cardForeground = Color(0xFF020817),
        .popover = Color(0xFFFFFFFF),
        .popoverForeground = Color(0xFF020817),
        .primary = Color(0xFF0F172A),
        .primaryForeground = Color(0xFFF8FAFC),
        .secondary = Color(0xFFF1F5F9),
        .secondaryForeground = Color(0xFF0F172A),
        .muted = Color(0xFFF1F5F9),
        .mutedForeground = Color(0xFF64748B),
        .accent = Color(0xFFF1F5F9),
        .accentForeground = Color(0xFF0F172A),
        .destructive = Color(0xFFEF4444),
        .destructiveForeground = Color(0xFFF8FAFC),
        .border = Color(0xFFE2E8F0),
        .input = Color(0xFFE2E8F0),
        .ring = Color(0xFF020817),
        .selection = Color(0xFFB4D7FF),
        .custom = std::move(custom),
    };
}

TovrilColorScheme TovrilSlateColorScheme::dark(ColorMap custom)
{
    // Border and input are white at low alpha (0x1A is 26 of 255, about 10%; 0x26 is 38, about
    // 15%), so they tint what lies beneath.
    return {
        .background = Color(0xFF020817),
        .foreground = Color(0xFFF8FAFC),
        .card = Color(0xFF020817),
        .cardForeground = Color(0xFFF8FAFC),
        .popover = Color(0xFF020817),
        .popoverForeground = Color(0xFFF8FAFC),
        .primary = Color(0xFFF8FAFC),
        .primaryForeground = Color(0xFF0F172A),
        .secondary = Color(0xFF1E293B),
        .secondaryForeground = Color(0xFFF8FAFC),
        .muted = Color(0xFF1E293B),
        .mutedForeground = Color(0xFF94A3B8),
        .accent = Color(0xFF1E293B),
        .accentForeground = Color(0xFFF8FAFC),
        .destructive = Color(0xFFEF4444),
        .destructiveForeground = Color(0xFFF8FAFC),
        .border = Color(0x1AFFFFFF),
        .input = Color(0x26FFFFFF),
        .ring = Color(0xFFCBD5E1),
        .selection = Color(0xFF355172),
        .custom = std::move(custom),
    };
}

} // namespace tovril
