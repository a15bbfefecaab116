/*
 * Assembles three looks from shared parts: a colour table becomes a scheme in buildScheme, and
 * buildTheme joins a scheme with the one text theme and the one card theme. The landing scheme
 * derives from the finished dark one, so a change to the dark colours reaches it wherever it has
 * no override. The parts are function-local statics built on first use, which lets one getter call
 * another without any set-up order. Status colours travel in each scheme's custom map, from which
 * the badge helpers read them.
 */
#include "app/theme/app_theme.h"

#include "packages/tovril/src/theme/style.h"
#include "packages/tovril/src/theme/text_theme/text_theme.h"

namespace corvane {

using namespace tovril;

namespace {

// Keys of the scheme's custom map, written by buildScheme and looked up by customColor. If the two
// sides used different keys nothing would fail; the lookup would give the foreground colour.
const QString kSuccess = QStringLiteral("success");
const QString kWarning = QStringLiteral("warning");

// The tables below fill this by position and the fields share one type, so a field added, removed
// or moved here must be matched in both tables. A swap still compiles and shows only as wrong
// colours.
struct SchemeColors {
    std::uint32_t background, foreground, card, cardForeground, popover, popoverForeground, primary,
        primaryForeground, secondary, secondaryForeground, muted, mutedForeground, accent, accentForeground,
        destructive, destructiveForeground, border, input, ring, selection, success, warning;
};

constexpr SchemeColors kLightColors { 0xFFFFFFFF, 0xFF020817, 0xFFFFFFFF, 0xFF020817, 0xFFFFFFFF, 0xFF020817,
    0xFF0F172A, 0xFFF8FAFC, 0xFFF1F5F9, 0xFF0F172A, 0xFFF1F5F9, 0xFF64748B, 0xFFF1F5F9, 0xFF0F172A,
    0xFFEF4444, 0xFFF8FAFC, 0xFFE2E8F0, 0xFFE2E8F0, 0xFF020817, 0xFFB4D7FF, 0xFF15803D, 0xFFB45309 };

// Border and input are translucent white here, at alpha 0x1A (26 of 255, about 0.10) and 0x26 (38
// of 255, about 0.15), so the surface under them shows through.
constexpr SchemeColors kDarkColors { 0xFF020817, 0xFFF8FAFC, 0xFF020817, 0xFFF8FAFC, 0xFF020817, 0xFFF8FAFC,
    0xFFF8FAFC, 0xFF0F172A, 0xFF1E293B, 0xFFF8FAFC, 0xFF1E293B, 0xFF94A3B8, 0xFF1E293B, 0xFFF8FAFC,
    0xFFEF4444, 0xFFF8FAFC, 0x1AFFFFFF, 0x26FFFFFF, 0xFFCBD5E1, 0xFF355172, 0xFF86EFAC, 0xFFF59E0B };

TovrilColorScheme buildScheme(Brightness brightness)
{
    const SchemeColors& c = brightness == Brightness::dark ? kDarkColors : kLightColors;
    ColorMap custom;
    custom.insert(kSuccess, Color(c.success));
    custom.insert(kWarning, Color(c.warning));
    const TovrilColorScheme preset = brightness == Brightness::dark ? TovrilSlateColorScheme::dark(custom)
                                                                    : TovrilSlateColorScheme::light(custom);
    // The accent comes last, on top of the overrides; applied before copyWith, whatever it sets
    // among these fields would be overwritten.
    return preset
        .copyWith({
            .background = Color(c.background),
            .foreground = Color(c.foreground),
            .card = Color(c.card),
            .cardForeground = Color(c.cardForeground),
            .popover = Color(c.popover),
            .popoverForeground = Color(c.popoverForeground),
            .primary = Color(c.primary),
            .primaryForeground = Color(c.primaryForeground),
            .secondary = Color(c.secondary),
            .secondaryForeground = Color(c.secondaryForeground),
            .muted = Color(c.muted),
            .mutedForeground = Color(c.mutedForeground),
            .accent = Color(c.accent),
            .accentForeground = Color(c.accentForeground),
            .destructive = Color(c.destructive),
            .destructiveForeground = Color(c.destructiveForeground),
            .border = Color(c.border),
            .input = Color(c.input),
            .ring = Color(c.ring),
            .selection = Color(c.selection),
        })
        .applyAccent();
}

TovrilTextTheme buildTextTheme()
{
    TovrilTextTheme theme(kUiFont);
    const TextStyle heading { .fontFamily = kHeadingFont, .fontWeight = FontWeight::w900 };
    theme.h1Large = theme.h1Large.copyWith(heading);
    theme.h1 = theme.h1.copyWith(heading);
    theme.h2 = theme.h2.copyWith(heading);
    theme.h3 = theme.h3.copyWith(heading);
    theme.h4 = theme.h4.copyWith(heading);
    // A role without a weight counts as w400, for which correctedWeight yields exactly 400.
    for (TextStyle* body : { &theme.p, &theme.blockquote, &theme.table, &theme.list, &theme.lead,
             &theme.large, &theme.small, &theme.muted })
        *body = body->merge(correctedWeight(body->fontWeight.value_or(FontWeight::w400)));
    return theme;
}

// The brightness has to agree with the scheme, because washBadgeArgs later reads it from the theme
// to choose the strength of the fill.
TovrilThemeData buildTheme(Brightness brightness, const TovrilColorScheme& scheme)
{
    return TovrilThemeData({
        .colorScheme = scheme,
        .brightness = brightness,
        .radius = BorderRadius::circular(8),
        .textTheme = appTextTheme(),
        .style = TovrilStyleTokens::quilla(),
        .cardTheme = appCardTheme(),
    });
}

} // namespace

TextStyle correctedWeight(FontWeight weight)
{
    // 400 is the fixed point and the distance from it is scaled: w400 stays 400, w500 becomes 400
    // plus 100 times the ratio, and w300 becomes 400 minus the same amount.
    const double w = double(int(weight));
    return TextStyle { .fontVariations
        = FontVariationList { { QStringLiteral("wght"), 400 + (w - 400) * kWeightAxisRatio } } };
}

const TextStyle& kWeightMedium()
{
    static const TextStyle style = correctedWeight(FontWeight::w500);
    return style;
}

const TextStyle& kWeightSemibold()
{
    static const TextStyle style = correctedWeight(FontWeight::w600);
    return style;
}

TextStyle UiTextWeight::medium(const TextStyle& style) { return style.merge(kWeightMedium()); }
TextStyle UiTextWeight::semibold(const TextStyle& style) { return style.merge(kWeightSemibold()); }

const TovrilColorScheme& lightColorScheme()
{
    static const TovrilColorScheme scheme = buildScheme(Brightness::light);
    return scheme;
}

const TovrilColorScheme& darkColorScheme()
{
    static const TovrilColorScheme scheme = buildScheme(Brightness::dark);
    return scheme;
}

const TovrilColorScheme& landingColorScheme()
{
    // Starts from the dark scheme after its accent was applied and does not apply it again, so the
    // accent values written here stand. Fields not listed, such as popover and destructive, stay
    // those of the dark scheme.
    static const TovrilColorScheme scheme = darkColorScheme().copyWith({
        .foreground = Color(0xFFFFFFFF),
        .card = Color(0x1FFFFFFF),
        .cardForeground = Color(0xFFFFFFFF),
        .primary = Color(0xFF1973D6),
        .primaryForeground = Color(0xFFFFFFFF),
        .muted = Color(0x1FFFFFFF),
        .mutedForeground = Color(0xC7FFFFFF),
        .accent = Color(0x1FFFFFFF),
        .accentForeground = Color(0xFFFFFFFF),
        .border = Color(0x2EFFFFFF),
        .input = Color(0x2EFFFFFF),
        .ring = Color(0xFF1973D6),
    });
    return scheme;
}

const TovrilTextTheme& appTextTheme()
{
    static const TovrilTextTheme theme = buildTextTheme();
    return theme;
}

const TovrilCardTheme& appCardTheme()
{
    // The radius starts from the same 8 that buildTheme gives the theme; change both together to
    // keep cards in proportion.
    static const TovrilCardTheme theme {
        .padding = Insets::all(8),
        .radius = TovrilRadii { BorderRadius::circular(8) }.lg(),
    };
    return theme;
}

// Each built once: theme data is immutable and its copies share the resolved fields, so every
// caller gets the same value without resolving the records again.
TovrilThemeData buildLightTheme()
{
    static const TovrilThemeData theme = buildTheme(Brightness::light, lightColorScheme());
    return theme;
}

TovrilThemeData buildDarkTheme()
{
    static const TovrilThemeData theme = buildTheme(Brightness::dark, darkColorScheme());
    return theme;
}

const TovrilThemeData& landingTheme()
{
    static const TovrilThemeData theme = buildTheme(Brightness::dark, landingColorScheme());
    return theme;
}

TextStyle mutedTextStyle(const TovrilThemeData& theme)
{
    // The text theme is shared by the looks and built without a scheme, so the colour has to come
    // from the theme at hand.
    return theme.textTheme().muted.copyWith({ .color = theme.colorScheme().mutedForeground });
}

TovrilThemeData themeForLook(AppLook look)
{
    // There is no default label, so a compiler that checks enum switches can point out a look
    // added later without a case. Landing leaves through the break to the final return.
    switch (look) {
    case AppLook::light:
        return buildLightTheme();
    case AppLook::dark:
        return buildDarkTheme();
    case AppLook::landing:
        break;
    }
    return landingTheme();
}

QString lookName(AppLook look)
{
    switch (look) {
    case AppLook::light:
        return QStringLiteral("light");
    case AppLook::dark:
        return QStringLiteral("dark");
    case AppLook::landing:
        break;
    }
    return QStringLiteral("landing");
}

namespace {
// Every scheme of the application has both entries; a foreign scheme falls back to its text
// colour rather than failing a paint.
Color customColor(const TovrilColorScheme& scheme, const QString& name)
{
    const Color* color = scheme.custom.find(name);
    return color ? *color : scheme.foreground;
}
} // namespace

Color AppColorScheme::success(const TovrilColorScheme& scheme) { return customColor(scheme, kSuccess); }
Color AppColorScheme::warning(const TovrilColorScheme& scheme) { return customColor(scheme, kWarning); }

TovrilBadgeArgs washBadgeArgs(const TovrilThemeData& theme, Color color)
{
    // Used for the hover fill too, so the badge keeps its look under the pointer.
    const Color wash = color.withAlpha(theme.brightness() == Brightness::dark ? 0.2 : 0.1);
    return { .variant = TovrilBadgeVariant::primary,
        .backgroundColor = wash,
        .hoverBackgroundColor = wash,
        .foregroundColor = color };
}

// The badge is created without a parent, so the caller takes over the pointer.
TovrilBadge* appSuccessBadge(const TovrilThemeData& theme, const QString& text)
{
    return new TovrilBadge(washBadgeArgs(theme, AppColorScheme::success(theme.colorScheme())), text);
}

TovrilBadge* appWarningBadge(const TovrilThemeData& theme, const QString& text)
{
    return new TovrilBadge(washBadgeArgs(theme, AppColorScheme::warning(theme.colorScheme())), text);
}

BoxBorderSide paneBorderSide(Color color)
{
    return { .color = color, .width = 1, .style = BorderStyle::solid, .strokeAlign = StrokeAlign::inside };
}

BorderRadius concentricRadius(const BorderRadius& inner)
{
    // Two nested corners share a centre when the outer radius is the inner one plus the gap: 8
    // inside gives 16 outside. Only the top-left x is read, so uneven or elliptical corners come
    // out as equal circles.
    return BorderRadius::circular(inner.topLeft.x + 8);
}

} // namespace corvane
