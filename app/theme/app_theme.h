#pragma once

// The application's look on top of the component kit: light and dark themes from one recipe, the
// dark landing look of the full-window screens, the two status colours the application adds to
// the kit's scheme, weight-corrected text weights and a few layout helpers shared by panes.

#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/theme/data.h"
#include "packages/tovril/src/utils/border.h"
#include "packages/tovril/src/widgets/badge.h"

#include <QString>

namespace corvane {

// Commands, logs and terminals (the kit maps the name onto its bundled monospace font).
inline const QString kMonoFont = QStringLiteral("Menlo");
// Running text; the kit maps the platform UI name onto Inter.
inline const QString kUiFont = QStringLiteral(".AppleSystemUIFont");
// Headings.
inline const QString kHeadingFont = QStringLiteral("Inter");

// The system UI font's weight axis runs flatter than CSS weights; this maps a declared weight
// onto the axis value that looks like it (the kit draws the axis value back as that weight).
inline constexpr double kWeightAxisRatio = tovril::kSystemUiWeightAxisRatio;

// An inheriting style whose only setting is the "wght" variation for `weight`. Merged into a
// style it keeps the declared weight (which is what the renderer uses where variations cannot
// reach it) and replaces any variation list.
[[nodiscard]] tovril::TextStyle correctedWeight(tovril::FontWeight weight);
[[nodiscard]] const tovril::TextStyle& kWeightMedium();
[[nodiscard]] const tovril::TextStyle& kWeightSemibold();

namespace UiTextWeight {
[[nodiscard]] tovril::TextStyle medium(const tovril::TextStyle& style);
[[nodiscard]] tovril::TextStyle semibold(const tovril::TextStyle& style);
} // namespace UiTextWeight

// The application's schemes: slate with our own colours, then the kit's accent.
[[nodiscard]] const tovril::TovrilColorScheme& lightColorScheme();
[[nodiscard]] const tovril::TovrilColorScheme& darkColorScheme();
// The dark scheme with the landing overrides.
[[nodiscard]] const tovril::TovrilColorScheme& landingColorScheme();

// The text theme: platform UI font, Inter black headings, weight-corrected body roles.
[[nodiscard]] const tovril::TovrilTextTheme& appTextTheme();
// Card padding 8 and the card radius of the md radius 8 scaled by 1.25.
[[nodiscard]] const tovril::TovrilCardTheme& appCardTheme();

// Built anew on every call from the shared parts above.
[[nodiscard]] tovril::TovrilThemeData buildLightTheme();
[[nodiscard]] tovril::TovrilThemeData buildDarkTheme();
// The look of the start page, the new-project screen, the setup and the uninstall screens.
[[nodiscard]] const tovril::TovrilThemeData& landingTheme();

// The theme's muted text role in the muted foreground colour.
[[nodiscard]] tovril::TextStyle mutedTextStyle(const tovril::TovrilThemeData& theme);

// The looks the gallery and tests walk through.
enum class AppLook { light, dark, landing };
[[nodiscard]] tovril::TovrilThemeData themeForLook(AppLook look);
[[nodiscard]] QString lookName(AppLook look);

namespace AppColorScheme {
// The custom colours every scheme of the application carries.
[[nodiscard]] tovril::Color success(const tovril::TovrilColorScheme& scheme);
[[nodiscard]] tovril::Color warning(const tovril::TovrilColorScheme& scheme);
} // namespace AppColorScheme

// A primary badge washed in `color`: fill at 0.2 in a dark theme and 0.1 in a light one, text in
// the colour itself.
[[nodiscard]] tovril::TovrilBadgeArgs washBadgeArgs(
    const tovril::TovrilThemeData& theme, tovril::Color color);
[[nodiscard]] tovril::TovrilBadge* appSuccessBadge(const tovril::TovrilThemeData& theme, const QString& text);
[[nodiscard]] tovril::TovrilBadge* appWarningBadge(const tovril::TovrilThemeData& theme, const QString& text);

// The 1-px line under pane headers and toolbars, drawn inside the box.
[[nodiscard]] tovril::BoxBorderSide paneBorderSide(tovril::Color color);
// The radius of a card that encloses a control rounded with `inner`: its top-left x plus 8.
[[nodiscard]] tovril::BorderRadius concentricRadius(const tovril::BorderRadius& inner);

} // namespace corvane
