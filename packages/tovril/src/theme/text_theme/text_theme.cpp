/*
 * Builds a set of typographic roles with default metrics and combines such sets by copying with
 * changes, merging and interpolating. The role list macro in the header drives these operations as
 * well as comparing, hashing and printing, so they agree on the roles and their order; the
 * constructor spells the roles out. Merging works out the new values and leaves the writing to
 * copyWith. The family and the custom named styles travel beside the roles and are handled on
 * their own.
 */
#include "packages/tovril/src/theme/text_theme/text_theme.h"

#include <QStringList>

namespace tovril {

namespace {

TextStyle roleStyle(const QString& family, double size, FontWeight weight, double letterSpacing,
    double height, FontStyle fontStyle = FontStyle::normal)
{
    TextStyle style;
    style.fontFamily = family;
    style.fontSize = size;
    style.fontWeight = weight;
    style.fontStyle = fontStyle;
    style.letterSpacing = letterSpacing;
    style.height = height;
    style.textBaseline = TextBaseline::alphabetic;
    style.leadingDistribution = TextLeadingDistribution::even;
    // Set rather than left absent, so merging a role over an underlined style removes the line.
    style.decoration = TextDecoration::none;
    return style;
}

} // namespace

// Heights are factors of the size: 40/36 at size 36 makes a 40-pixel line, 1.2 at size 30 one of
// 36.
TovrilTextTheme::TovrilTextTheme(const QString& family)
    : h1Large(roleStyle(family, 48, FontWeight::w800, -1.2, 1.0))
    , h1(roleStyle(family, 36, FontWeight::w800, -0.9, 40.0 / 36.0))
    , h2(roleStyle(family, 30, FontWeight::w600, -0.75, 1.2))
    , h3(roleStyle(family, 24, FontWeight::w600, -0.6, 32.0 / 24.0))
    , h4(roleStyle(family, 20, FontWeight::w600, -0.5, 1.4))
    , p(roleStyle(family, 16, FontWeight::w400, 0, 1.75))
    , blockquote(roleStyle(family, 16, FontWeight::w400, 0, 1.5, FontStyle::italic))
    , table(roleStyle(family, 16, FontWeight::w700, 0, 1.5))
    , list(roleStyle(family, 16, FontWeight::w400, 0, 1.5))
    , lead(roleStyle(family, 20, FontWeight::w400, 0, 1.4))
    , large(roleStyle(family, 18, FontWeight::w600, 0, 28.0 / 18.0))
    , small(roleStyle(family, 14, FontWeight::w500, 0, 1.0))
    , muted(roleStyle(family, 14, FontWeight::w400, 0, 20.0 / 14.0))
    , family(family)
{
}

TovrilTextTheme TovrilTextTheme::copyWith(const Changes& changes) const
{
    TovrilTextTheme result = *this;
    // The map is replaced whole, so a caller who wants to keep existing entries must pass them in,
    // as merge does.
    if (changes.custom)
        result.custom = *changes.custom;
#define TOVRIL_TEXT_THEME_COPY_ROLE(name)                                                                    \
    if (changes.name)                                                                                        \
        result.name = *changes.name;
    TOVRIL_TEXT_THEME_ROLES(TOVRIL_TEXT_THEME_COPY_ROLE)
#undef TOVRIL_TEXT_THEME_COPY_ROLE
    if (changes.family)
        result.family = *changes.family;
    result.canMerge = true;
    return result;
}

TovrilTextTheme TovrilTextTheme::merge(const std::optional<TovrilTextTheme>& other) const
{
    if (!other)
        return *this;
    Changes changes;
// A role of `other` that does not inherit replaces this theme's role entirely.
#define TOVRIL_TEXT_THEME_MERGE_ROLE(name) changes.name = name.merge(other->name);
    TOVRIL_TEXT_THEME_ROLES(TOVRIL_TEXT_THEME_MERGE_ROLE)
#undef TOVRIL_TEXT_THEME_MERGE_ROLE
    changes.family = other->family;
    TextStyleMap mergedCustom = custom;
    for (const auto& [name, style] : other->custom)
        mergedCustom.insert(name, style);
    changes.custom = std::move(mergedCustom);
    return copyWith(changes);
}

TovrilTextTheme TovrilTextTheme::lerp(const TovrilTextTheme& a, const TovrilTextTheme& b, double t)
{
    TovrilTextTheme result = a;
    // Both themes hold each role, so the interpolation has two present sides and its result can be
    // dereferenced.
    forEachRole(
        [&](const char*, auto member) { result.*member = *TextStyle::lerp(a.*member, b.*member, t); });
    result.family = t < 0.5 ? a.family : b.family;
    TextStyleMap custom;
    // A key comes from at least one of the maps, so `from` and `to` are not both null and the
    // result has a value. A style found in one map only fades in or out.
    for (const QString& key : TextStyleMap::unionKeys(a.custom, b.custom)) {
        const TextStyle* from = a.custom.find(key);
        const TextStyle* to = b.custom.find(key);
        auto style = TextStyle::lerp(
            from ? std::optional(*from) : std::nullopt, to ? std::optional(*to) : std::nullopt, t);
        custom.insert(key, *style);
    }
    result.custom = std::move(custom);
    result.canMerge = true;
    return result;
}

bool operator==(const TovrilTextTheme& a, const TovrilTextTheme& b)
{
    // canMerge takes no part here or in the hash, so themes that differ only in it are equal.
    return record::equalFields(a, b) && a.family == b.family && a.custom == b.custom;
}

std::size_t TovrilTextTheme::hash() const
{
    // Covers the same parts as operator==; a part added to the hash alone would let equal themes
    // hash differently.
    const std::size_t roles = record::hashFields(hashText("TovrilTextTheme"), *this);
    return hashCombine(hashCombine(roles, hashValue(family)), custom.hash());
}

QString TovrilTextTheme::toString() const
{
    QStringList parts;
    forEachRole([&](const char* name, auto member) {
        parts.append(QString::fromLatin1(name) + QStringLiteral(": ") + (this->*member).toString());
    });
    parts.append(QStringLiteral("family: ") + family);
    // Only the number of custom styles is printed, so two different themes can give the same text.
    parts.append(QStringLiteral("custom: %1 entries").arg(custom.size()));
    return QStringLiteral("TovrilTextTheme(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace tovril
