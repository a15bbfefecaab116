#pragma once

#include "packages/tovril/src/theme/text_style.h"
#include "packages/tovril/src/utils/value_support.h"

#include <QString>

namespace tovril {

// The thirteen roles in field order.
#define TOVRIL_TEXT_THEME_ROLES(F)                                                                           \
    F(h1Large)                                                                                               \
    F(h1)                                                                                                    \
    F(h2)                                                                                                    \
    F(h3)                                                                                                    \
    F(h4)                                                                                                    \
    F(p)                                                                                                     \
    F(blockquote)                                                                                            \
    F(table)                                                                                                 \
    F(list)                                                                                                  \
    F(lead)                                                                                                  \
    F(large)                                                                                                 \
    F(small)                                                                                                 \
    F(muted)

using TextStyleMap = OrderedMap<TextStyle>;

// The kit's typographic scale: thirteen named styles in one family, plus custom named styles.
class TovrilTextTheme {
public:
    static inline const QString defaultFamily = QStringLiteral("packages/tovril/Inter");

    // Every role at its default in `family`, no custom styles.
    explicit TovrilTextTheme(const QString& family = defaultFamily);

    TextStyleMap custom;
#define TOVRIL_TEXT_THEME_DECLARE_ROLE(name) TextStyle name;
    TOVRIL_TEXT_THEME_ROLES(TOVRIL_TEXT_THEME_DECLARE_ROLE)
#undef TOVRIL_TEXT_THEME_DECLARE_ROLE
    QString family;
    bool canMerge = true;

    // Settings for copyWith, in field order: `theme.copyWith({ .p = style, .family = f })`.
    struct Changes {
        std::optional<TextStyleMap> custom {};
#define TOVRIL_TEXT_THEME_DECLARE_CHANGE(name) std::optional<TextStyle> name {};
        TOVRIL_TEXT_THEME_ROLES(TOVRIL_TEXT_THEME_DECLARE_CHANGE)
#undef TOVRIL_TEXT_THEME_DECLARE_CHANGE
        std::optional<QString> family {};
    };

    [[nodiscard]] TovrilTextTheme copyWith(const Changes& changes) const;
    // Each role merged with the other's (its set attributes win), the other's family, custom
    // entries of both (the other's replacing same-named ones).
    [[nodiscard]] TovrilTextTheme merge(const std::optional<TovrilTextTheme>& other) const;
    // Roles and custom styles interpolated; family switches at 0.5; custom keys of a, then b's.
    [[nodiscard]] static TovrilTextTheme lerp(const TovrilTextTheme& a, const TovrilTextTheme& b, double t);

    friend bool operator==(const TovrilTextTheme& a, const TovrilTextTheme& b);
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    // The roles with their names, in field order.
    template <class Visit> static void forEachRole(Visit&& visit)
    {
#define TOVRIL_TEXT_THEME_VISIT_ROLE(name) visit(#name, &TovrilTextTheme::name);
        TOVRIL_TEXT_THEME_ROLES(TOVRIL_TEXT_THEME_VISIT_ROLE)
#undef TOVRIL_TEXT_THEME_VISIT_ROLE
    }
    template <class Visit> static void forEachField(Visit&& visit) { forEachRole(visit); }
};

} // namespace tovril
