#pragma once

#include "packages/tovril/src/theme/color_scheme/color_scheme.h"
#include "packages/tovril/src/theme/components/button_theme.h"
#include "packages/tovril/src/theme/components/command_sidebar_themes.h"
#include "packages/tovril/src/theme/components/control_themes.h"
#include "packages/tovril/src/theme/components/date_time_themes.h"
#include "packages/tovril/src/theme/components/display_themes.h"
#include "packages/tovril/src/theme/components/feedback_themes.h"
#include "packages/tovril/src/theme/components/field_themes.h"
#include "packages/tovril/src/theme/components/form_control_themes.h"
#include "packages/tovril/src/theme/components/layout_themes.h"
#include "packages/tovril/src/theme/components/overlay_themes.h"
#include "packages/tovril/src/theme/components/sheet_tabs_breadcrumb_themes.h"
#include "packages/tovril/src/theme/radii.h"
#include "packages/tovril/src/theme/spacing.h"
#include "packages/tovril/src/theme/style.h"
#include "packages/tovril/src/theme/text_theme/text_theme.h"

#include <memory>

namespace tovril {

// The default records a variant builds, in theme-data field order: (record type, operation).
// The sheet, date-picker, spinner and collapsible defaults are fixed records of their types
// instead, the same for every variant.
#define TOVRIL_VARIANT_RECORDS(F)                                                                            \
    F(TovrilCommandTheme, commandTheme)                                                                      \
    F(TovrilSidebarTheme, sidebarTheme)                                                                      \
    F(TovrilSkeletonTheme, skeletonTheme)                                                                    \
    F(TovrilKbdTheme, kbdTheme)                                                                              \
    F(TovrilToggleTheme, toggleTheme)                                                                        \
    F(TovrilToggleTheme, outlineToggleTheme)                                                                 \
    F(TovrilEmptyTheme, emptyTheme)                                                                          \
    F(TovrilPaginationTheme, paginationTheme)                                                                \
    F(TovrilButtonTheme, primaryButtonTheme)                                                                 \
    F(TovrilButtonTheme, secondaryButtonTheme)                                                               \
    F(TovrilButtonTheme, destructiveButtonTheme)                                                             \
    F(TovrilButtonTheme, outlineButtonTheme)                                                                 \
    F(TovrilButtonTheme, ghostButtonTheme)                                                                   \
    F(TovrilButtonTheme, linkButtonTheme)                                                                    \
    F(TovrilBadgeTheme, primaryBadgeTheme)                                                                   \
    F(TovrilBadgeTheme, secondaryBadgeTheme)                                                                 \
    F(TovrilBadgeTheme, destructiveBadgeTheme)                                                               \
    F(TovrilBadgeTheme, outlineBadgeTheme)                                                                   \
    F(TovrilBreadcrumbTheme, breadcrumbTheme)                                                                \
    F(TovrilAvatarTheme, avatarTheme)                                                                        \
    F(TovrilButtonSizesTheme, buttonSizesTheme)                                                              \
    F(TovrilTooltipTheme, tooltipTheme)                                                                      \
    F(TovrilPopoverTheme, popoverTheme)                                                                      \
    F(TovrilDecoration, decorationTheme)                                                                     \
    F(TovrilSelectTheme, selectTheme)                                                                        \
    F(TovrilOptionTheme, optionTheme)                                                                        \
    F(TovrilCardTheme, cardTheme)                                                                            \
    F(TovrilSwitchTheme, switchTheme)                                                                        \
    F(TovrilCheckboxTheme, checkboxTheme)                                                                    \
    F(TovrilInputTheme, inputTheme)                                                                          \
    F(TovrilRadioTheme, radioTheme)                                                                          \
    F(TovrilToastTheme, primaryToastTheme)                                                                   \
    F(TovrilToastTheme, destructiveToastTheme)                                                               \
    F(TovrilAlertTheme, primaryAlertTheme)                                                                   \
    F(TovrilAlertTheme, destructiveAlertTheme)                                                               \
    F(TovrilDialogTheme, primaryDialogTheme)                                                                 \
    F(TovrilDialogTheme, alertDialogTheme)                                                                   \
    F(TovrilSliderTheme, sliderTheme)                                                                        \
    F(TovrilProgressTheme, progressTheme)                                                                    \
    F(TovrilAccordionTheme, accordionTheme)                                                                  \
    F(TovrilTableTheme, tableTheme)                                                                          \
    F(TovrilResizableTheme, resizableTheme)                                                                  \
    F(TovrilTabsTheme, tabsTheme)                                                                            \
    F(TovrilContextMenuTheme, contextMenuTheme)                                                              \
    F(TovrilCalendarTheme, calendarTheme)                                                                    \
    F(TovrilTimePickerTheme, timePickerTheme)                                                                \
    F(TovrilInputOTPTheme, inputOTPTheme)                                                                    \
    F(TovrilMenubarTheme, menubarTheme)                                                                      \
    F(TovrilSeparatorTheme, separatorTheme)                                                                  \
    F(TovrilSonnerTheme, sonnerTheme)                                                                        \
    F(TovrilTextareaTheme, textareaTheme)                                                                    \
    F(TovrilDefaultKeyboardToolbarTheme, defaultKeyboardToolbarTheme)

// The builder of the kit's default look: one operation per default record. Holds no data of its
// own; theme data keeps it by shared pointer and compares it with equals().
class TovrilThemeVariant {
public:
    virtual ~TovrilThemeVariant() = default;

#define TOVRIL_VARIANT_DECLARE_PURE(Type, op) [[nodiscard]] virtual Type op() const = 0;
    TOVRIL_VARIANT_RECORDS(TOVRIL_VARIANT_DECLARE_PURE)
#undef TOVRIL_VARIANT_DECLARE_PURE

    // The padding a control border of `width` reserves for a focused border; none for no padding.
    [[nodiscard]] virtual std::optional<Insets> focusReserve(double width) const = 0;

    // Whether this variant was built from exactly these values; the theme data keeps a given
    // variant only then (its style tokens are not compared).
    [[nodiscard]] virtual bool builtFrom(const TovrilColorScheme& scheme, const BorderRadius& radius,
        const TovrilTextTheme& textTheme) const = 0;
    // A new variant of the same class from these values; `style` none keeps this variant's tokens.
    [[nodiscard]] virtual std::shared_ptr<const TovrilThemeVariant> rebuiltFrom(
        const TovrilColorScheme& scheme, const BorderRadius& radius, const TovrilTextTheme& textTheme,
        const std::optional<TovrilStyleTokens>& style) const = 0;

    // Same class and equal fields.
    [[nodiscard]] virtual bool equals(const TovrilThemeVariant& other) const = 0;
    [[nodiscard]] virtual std::size_t hash() const = 0;
    [[nodiscard]] virtual QString toString() const = 0;
};

using TovrilThemeVariantRef = std::shared_ptr<const TovrilThemeVariant>;

// The default look: form controls draw their focus ring as a second border outside the box.
class TovrilDefaultThemeVariant : public TovrilThemeVariant {
public:
    TovrilDefaultThemeVariant(TovrilColorScheme colorScheme, BorderRadius radius, TovrilTextTheme textTheme,
        TovrilStyleTokens style = TovrilStyleTokens::quilla(), TovrilSpacing spacing = {});

    [[nodiscard]] const TovrilColorScheme& colorScheme() const { return m_colorScheme; }
    [[nodiscard]] const BorderRadius& radius() const { return m_radius; }
    [[nodiscard]] const TovrilTextTheme& textTheme() const { return m_textTheme; }
    [[nodiscard]] const TovrilStyleTokens& style() const { return m_style; }
    [[nodiscard]] const TovrilSpacing& spacing() const { return m_spacing; }

#define TOVRIL_VARIANT_DECLARE_OVERRIDE(Type, op) [[nodiscard]] Type op() const override;
    TOVRIL_VARIANT_RECORDS(TOVRIL_VARIANT_DECLARE_OVERRIDE)
#undef TOVRIL_VARIANT_DECLARE_OVERRIDE

    // No padding: the focus ring is drawn outside the box.
    [[nodiscard]] std::optional<Insets> focusReserve(double width) const override;

    // ---- shared derivations ----
    // The radius scale over the md radius.
    [[nodiscard]] TovrilRadii radii() const { return TovrilRadii { m_radius }; }
    // The lg step (md × 1.25): buttons, inputs, selects, popovers and menu surfaces.
    [[nodiscard]] BorderRadius controlRadius() const { return radii().scale(1.25); }
    // The md step: items inside menus and calendars.
    [[nodiscard]] BorderRadius itemRadius() const { return m_radius; }
    // The foreground washed by 0.1, bordering popovers, select lists, menus, toasts and commands.
    [[nodiscard]] Color surfaceBorderColor() const { return surfaceBorderColorOf(m_colorScheme); }
    // A focus ring: ring colour at alpha 0.5, width 3, drawn 3 px outside the box; every
    // non-zero corner of `radius` grows by 3.
    [[nodiscard]] TovrilBorder ringFor(const BorderRadius& radius) const;
    // The text theme every resolved text theme is merged over.
    [[nodiscard]] static TovrilTextTheme defaultTextTheme() { return TovrilTextTheme(); }

    // ---- component derivations ----
    // Input, select, textarea and time-picker fill: input × 0.3 on a dark scheme, none on a
    // light one.
    [[nodiscard]] std::optional<Color> fieldFillColor() const;
    // Unchecked checkbox and radio fill: input × 0.3 on a dark scheme, else transparent.
    [[nodiscard]] Color uncheckedControlFill() const;
    [[nodiscard]] Color menuItemHighlight() const { return m_colorScheme.accent; }
    [[nodiscard]] Color menuItemHighlightForeground() const { return m_colorScheme.accentForeground; }
    [[nodiscard]] Color menuSurfaceColor() const { return m_colorScheme.popover; }
    // Line height of the 14-pixel body role plus 8: 28.
    [[nodiscard]] double menuItemHeight() const;
    [[nodiscard]] BorderRadius cardRadius() const { return radii().xl(); }
    [[nodiscard]] Color cardBorderColor() const { return wash(m_colorScheme.foreground, 0.1); }
    [[nodiscard]] BorderRadius commandRadius() const { return radii().xl(); }
    [[nodiscard]] BorderRadius dialogRadius() const { return radii().xl(); }
    [[nodiscard]] Color dialogBorderColor() const { return wash(m_colorScheme.foreground, 0.1); }
    [[nodiscard]] TovrilBorder textareaBorder() const;

    [[nodiscard]] bool builtFrom(const TovrilColorScheme& scheme, const BorderRadius& radius,
        const TovrilTextTheme& textTheme) const override;
    [[nodiscard]] TovrilThemeVariantRef rebuiltFrom(const TovrilColorScheme& scheme,
        const BorderRadius& radius, const TovrilTextTheme& textTheme,
        const std::optional<TovrilStyleTokens>& style) const override;
    [[nodiscard]] bool equals(const TovrilThemeVariant& other) const override;
    [[nodiscard]] std::size_t hash() const override;
    [[nodiscard]] QString toString() const override;

protected:
    // The colour with its alpha multiplied by `factor` (setting the alpha is withAlpha).
    [[nodiscard]] static Color wash(const Color& color, double factor)
    {
        return color.withAlphaScaled(factor);
    }
    // A scheme is dark when its background's relative luminance is below 0.5.
    [[nodiscard]] static bool schemeIsDark(const TovrilColorScheme& scheme);
    [[nodiscard]] bool isDark() const { return schemeIsDark(m_colorScheme); }
    [[nodiscard]] static Color surfaceBorderColorOf(const TovrilColorScheme& scheme);
    // The colour a surface fill names in `scheme`; none for TovrilSurfaceFill::none.
    [[nodiscard]] static std::optional<Color> fill(
        TovrilSurfaceFill surfaceFill, const TovrilColorScheme& scheme);

    // Pieces shared by several default records.
    [[nodiscard]] TextStyle role(const TextStyle& base, double size,
        std::optional<FontWeight> weight = std::nullopt,
        std::optional<double> lineHeight = std::nullopt) const;
    [[nodiscard]] TovrilDecoration buttonBody(bool outlined) const;
    [[nodiscard]] TovrilBorder radioRing() const;
    [[nodiscard]] TextStyle tableHeaderStyle() const;
    [[nodiscard]] TovrilDecoration alertDecoration() const;
    [[nodiscard]] Insets alertIconPadding() const;
    [[nodiscard]] Insets badgePadding() const;
    [[nodiscard]] BorderRadius sidebarSurfaceRadius() const;
    [[nodiscard]] TovrilToggleTheme toggleThemeFor(double borderWidth) const;
    [[nodiscard]] TovrilToastTheme toastTheme(const Color& background, const Color& text) const;
    [[nodiscard]] TovrilDialogTheme dialogTheme(bool closeButton) const;
    // `border` with its padding replaced by focusReserve(width).
    [[nodiscard]] TovrilBorder reserving(TovrilBorder border, double width) const;

private:
    TovrilColorScheme m_colorScheme;
    BorderRadius m_radius;
    TovrilTextTheme m_textTheme;
    TovrilStyleTokens m_style;
    TovrilSpacing m_spacing;
};

// The look without focus rings: controls show a 2-pixel focused border instead and reserve
// room for it with padding inside their resting border.
class TovrilDefaultThemeNoSecondaryBorderVariant : public TovrilDefaultThemeVariant {
public:
    using TovrilDefaultThemeVariant::TovrilDefaultThemeVariant;

    // None for borders of width 2 and more, else (2 − width) px on every side.
    [[nodiscard]] std::optional<Insets> focusReserve(double width) const override;

    [[nodiscard]] TovrilDecoration decorationTheme() const override;
    [[nodiscard]] TovrilSelectTheme selectTheme() const override;
    [[nodiscard]] TovrilSwitchTheme switchTheme() const override;
    [[nodiscard]] TovrilCheckboxTheme checkboxTheme() const override;
    [[nodiscard]] TovrilRadioTheme radioTheme() const override;
    [[nodiscard]] TovrilTabsTheme tabsTheme() const override;
    [[nodiscard]] TovrilContextMenuTheme contextMenuTheme() const override;
    [[nodiscard]] TovrilCalendarTheme calendarTheme() const override;
    [[nodiscard]] TovrilTimePickerTheme timePickerTheme() const override;
    [[nodiscard]] TovrilInputOTPTheme inputOTPTheme() const override;

    [[nodiscard]] TovrilThemeVariantRef rebuiltFrom(const TovrilColorScheme& scheme,
        const BorderRadius& radius, const TovrilTextTheme& textTheme,
        const std::optional<TovrilStyleTokens>& style) const override;
    [[nodiscard]] bool equals(const TovrilThemeVariant& other) const override;
    [[nodiscard]] std::size_t hash() const override;
    [[nodiscard]] QString toString() const override;
};

} // namespace tovril
