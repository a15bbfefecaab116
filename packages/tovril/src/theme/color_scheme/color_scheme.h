#pragma once

#include "packages/tovril/src/utils/color.h"
#include "packages/tovril/src/utils/value_support.h"

namespace tovril {

// The twenty colours of a scheme, in field order.
#define TOVRIL_COLOR_SCHEME_COLORS(F)                                                                        \
    F(background)                                                                                            \
    F(foreground)                                                                                            \
    F(card)                                                                                                  \
    F(cardForeground)                                                                                        \
    F(popover)                                                                                               \
    F(popoverForeground)                                                                                     \
    F(primary)                                                                                               \
    F(primaryForeground)                                                                                     \
    F(secondary)                                                                                             \
    F(secondaryForeground)                                                                                   \
    F(muted)                                                                                                 \
    F(mutedForeground)                                                                                       \
    F(accent)                                                                                                \
    F(accentForeground)                                                                                      \
    F(destructive)                                                                                           \
    F(destructiveForeground)                                                                                 \
    F(border)                                                                                                \
    F(input)                                                                                                 \
    F(ring)                                                                                                  \
    F(selection)

// Thirteen further colours that no scheme of this system sets and no component reads.
#define TOVRIL_COLOR_SCHEME_EXTRAS(F)                                                                        \
    F(extraColor1)                                                                                           \
    F(extraColor2)                                                                                           \
    F(extraColor3)                                                                                           \
    F(extraColor4)                                                                                           \
    F(extraColor5)                                                                                           \
    F(extraColor6)                                                                                           \
    F(extraColor7)                                                                                           \
    F(extraColor8)                                                                                           \
    F(extraColor9)                                                                                           \
    F(extraColor10)                                                                                          \
    F(extraColor11)                                                                                          \
    F(extraColor12)                                                                                          \
    F(extraColor13)

using ColorMap = OrderedMap<Color>;

// The kit's palette: twenty named colours in foreground/background pairs plus named custom
// colours. Built with designated initialisers in field order.
struct TovrilColorScheme {
    bool canMerge = true;
#define TOVRIL_COLOR_SCHEME_DECLARE_COLOR(name) Color name {};
    TOVRIL_COLOR_SCHEME_COLORS(TOVRIL_COLOR_SCHEME_DECLARE_COLOR)
#undef TOVRIL_COLOR_SCHEME_DECLARE_COLOR
    ColorMap custom {};
#define TOVRIL_COLOR_SCHEME_DECLARE_EXTRA(name) std::optional<Color> name {};
    TOVRIL_COLOR_SCHEME_EXTRAS(TOVRIL_COLOR_SCHEME_DECLARE_EXTRA)
#undef TOVRIL_COLOR_SCHEME_DECLARE_EXTRA

    // The kit's accent colour.
    static constexpr Color accentColor { 0xFF1295F0 };

    // Settings for copyWith, in field order: `scheme.copyWith({ .primary = c, .ring = c })`.
    struct Changes {
#define TOVRIL_COLOR_SCHEME_DECLARE_CHANGE(name) std::optional<Color> name {};
        TOVRIL_COLOR_SCHEME_COLORS(TOVRIL_COLOR_SCHEME_DECLARE_CHANGE)
#undef TOVRIL_COLOR_SCHEME_DECLARE_CHANGE
    };

    // Given colours replace; the custom map and the extra colours are carried over.
    [[nodiscard]] TovrilColorScheme copyWith(const Changes& changes) const;
    // Primary and ring become the accent, the primary foreground the text colour that reads on
    // it, the selection the accent at alpha 0.3.
    [[nodiscard]] TovrilColorScheme applyAccent() const;
    // 0xFF09090B on colours with relative luminance above 0.45, else 0xFFFAFAFA.
    [[nodiscard]] static Color contrastingForeground(const Color& color);

    // Colours interpolated; custom keys of a then b's, a side lacking a key contributing its
    // foreground.
    [[nodiscard]] static TovrilColorScheme lerp(
        const TovrilColorScheme& a, const TovrilColorScheme& b, double t);

    // canMerge takes no part; the custom map's order neither.
    friend bool operator==(const TovrilColorScheme& a, const TovrilColorScheme& b);
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;

    template <class Visit> static void forEachColor(Visit&& visit)
    {
#define TOVRIL_COLOR_SCHEME_VISIT(name) visit(#name, &TovrilColorScheme::name);
        TOVRIL_COLOR_SCHEME_COLORS(TOVRIL_COLOR_SCHEME_VISIT)
#undef TOVRIL_COLOR_SCHEME_VISIT
    }
    template <class Visit> static void forEachExtra(Visit&& visit)
    {
#define TOVRIL_COLOR_SCHEME_VISIT(name) visit(#name, &TovrilColorScheme::name);
        TOVRIL_COLOR_SCHEME_EXTRAS(TOVRIL_COLOR_SCHEME_VISIT)
#undef TOVRIL_COLOR_SCHEME_VISIT
    }
    // The twenty colours, then the extra ones (the custom map is not a field here).
    template <class Visit> static void forEachField(Visit&& visit)
    {
        forEachColor(visit);
        forEachExtra(visit);
    }
};

// The slate preset in its light and dark forms.
struct TovrilSlateColorScheme {
    [[nodiscard]] static TovrilColorScheme light(ColorMap custom = {});
    [[nodiscard]] static TovrilColorScheme dark(ColorMap custom = {});
};

} // namespace tovril
