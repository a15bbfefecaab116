#pragma once

#include "packages/tovril/src/foundation/brightness.h"
#include "packages/tovril/src/theme/themes/variant.h"
#include "packages/tovril/src/utils/responsive.h"

#include <memory>
#include <optional>

namespace tovril {

[[nodiscard]] QString enumName(Brightness value);

// The 65 fields of the theme data in order, each with how the constructor resolves it:
//   VALUE(Type, name)            the caller's value or its default
//   VARIANT(Type, name)          the variant's default record merged with the caller's
//   FIXED(Type, name)            Type::fixedDefault() merged with the caller's
//   DECORATION(Type, name)       the variant's decorationTheme() merged with the caller's
#define TOVRIL_THEME_DATA_FIELDS(F)                                                                          \
    F(VALUE, TovrilThemeVariantRef, variant)                                                                 \
    F(VARIANT, TovrilCommandTheme, commandTheme)                                                             \
    F(VARIANT, TovrilSidebarTheme, sidebarTheme)                                                             \
    F(VARIANT, TovrilSkeletonTheme, skeletonTheme)                                                           \
    F(VARIANT, TovrilKbdTheme, kbdTheme)                                                                     \
    F(FIXED, TovrilSpinnerTheme, spinnerTheme)                                                               \
    F(VARIANT, TovrilToggleTheme, toggleTheme)                                                               \
    F(VARIANT, TovrilToggleTheme, outlineToggleTheme)                                                        \
    F(VARIANT, TovrilEmptyTheme, emptyTheme)                                                                 \
    F(VARIANT, TovrilPaginationTheme, paginationTheme)                                                       \
    F(FIXED, TovrilCollapsibleTheme, collapsibleTheme)                                                       \
    F(VALUE, TovrilColorScheme, colorScheme)                                                                 \
    F(VALUE, Brightness, brightness)                                                                         \
    F(VARIANT, TovrilButtonTheme, primaryButtonTheme)                                                        \
    F(VARIANT, TovrilButtonTheme, secondaryButtonTheme)                                                      \
    F(VARIANT, TovrilButtonTheme, destructiveButtonTheme)                                                    \
    F(VARIANT, TovrilButtonTheme, outlineButtonTheme)                                                        \
    F(VARIANT, TovrilButtonTheme, ghostButtonTheme)                                                          \
    F(VARIANT, TovrilButtonTheme, linkButtonTheme)                                                           \
    F(VARIANT, TovrilBadgeTheme, primaryBadgeTheme)                                                          \
    F(VARIANT, TovrilBadgeTheme, secondaryBadgeTheme)                                                        \
    F(VARIANT, TovrilBadgeTheme, destructiveBadgeTheme)                                                      \
    F(VARIANT, TovrilBadgeTheme, outlineBadgeTheme)                                                          \
    F(VARIANT, TovrilBreadcrumbTheme, breadcrumbTheme)                                                       \
    F(VALUE, BorderRadius, radius)                                                                           \
    F(VARIANT, TovrilAvatarTheme, avatarTheme)                                                               \
    F(VARIANT, TovrilButtonSizesTheme, buttonSizesTheme)                                                     \
    F(VARIANT, TovrilTooltipTheme, tooltipTheme)                                                             \
    F(VARIANT, TovrilPopoverTheme, popoverTheme)                                                             \
    F(DECORATION, TovrilDecoration, decoration)                                                              \
    F(VALUE, TovrilTextTheme, textTheme)                                                                     \
    F(VALUE, double, disabledOpacity)                                                                        \
    F(VARIANT, TovrilSelectTheme, selectTheme)                                                               \
    F(VARIANT, TovrilOptionTheme, optionTheme)                                                               \
    F(VARIANT, TovrilCardTheme, cardTheme)                                                                   \
    F(VARIANT, TovrilSwitchTheme, switchTheme)                                                               \
    F(VARIANT, TovrilCheckboxTheme, checkboxTheme)                                                           \
    F(VARIANT, TovrilInputTheme, inputTheme)                                                                 \
    F(VARIANT, TovrilRadioTheme, radioTheme)                                                                 \
    F(VARIANT, TovrilToastTheme, primaryToastTheme)                                                          \
    F(VARIANT, TovrilToastTheme, destructiveToastTheme)                                                      \
    F(VALUE, TovrilBreakpoints, breakpoints)                                                                 \
    F(VARIANT, TovrilAlertTheme, primaryAlertTheme)                                                          \
    F(VARIANT, TovrilAlertTheme, destructiveAlertTheme)                                                      \
    F(VARIANT, TovrilDialogTheme, primaryDialogTheme)                                                        \
    F(VARIANT, TovrilDialogTheme, alertDialogTheme)                                                          \
    F(VARIANT, TovrilSliderTheme, sliderTheme)                                                               \
    F(FIXED, TovrilSheetTheme, sheetTheme)                                                                   \
    F(VARIANT, TovrilProgressTheme, progressTheme)                                                           \
    F(VARIANT, TovrilAccordionTheme, accordionTheme)                                                         \
    F(VARIANT, TovrilTableTheme, tableTheme)                                                                 \
    F(VARIANT, TovrilResizableTheme, resizableTheme)                                                         \
    F(VALUE, TovrilHoverStrategies, hoverStrategies)                                                         \
    F(VALUE, bool, disableSecondaryBorder)                                                                   \
    F(VARIANT, TovrilTabsTheme, tabsTheme)                                                                   \
    F(VARIANT, TovrilContextMenuTheme, contextMenuTheme)                                                     \
    F(VARIANT, TovrilCalendarTheme, calendarTheme)                                                           \
    F(FIXED, TovrilDatePickerTheme, datePickerTheme)                                                         \
    F(VARIANT, TovrilTimePickerTheme, timePickerTheme)                                                       \
    F(VARIANT, TovrilInputOTPTheme, inputOTPTheme)                                                           \
    F(VARIANT, TovrilMenubarTheme, menubarTheme)                                                             \
    F(VARIANT, TovrilSeparatorTheme, separatorTheme)                                                         \
    F(VARIANT, TovrilSonnerTheme, sonnerTheme)                                                               \
    F(VARIANT, TovrilTextareaTheme, textareaTheme)                                                           \
    F(VARIANT, TovrilDefaultKeyboardToolbarTheme, defaultKeyboardToolbarTheme)

// Only the records (and the decoration) of the field list.
#define TOVRIL_THEME_DATA_ONLY_RECORD(kind, Type, name) TOVRIL_THEME_DATA_RECORD_##kind(Type, name)
#define TOVRIL_THEME_DATA_RECORD_VALUE(Type, name)

// The one immutable value every component takes its look from. The constructor resolves every
// record: the variant's default (or the record's fixed default) merged with the caller's, so
// every record field is complete. lerp goes through the constructor again, and so does copyWith
// when a value changes; when only records change, copyWith resolves just those.
// The resolved fields are shared, never copied: a copy of the theme data is a second handle on
// the same fields, cheap to publish and compared by identity first.
class TovrilThemeData {
public:
    static constexpr int fieldCount = 65;

    // The constructor's settings, in this order (designated initialisers): the four values every
    // caller gives, then the optional settings, then one optional record per record field.
    struct Args {
        TovrilColorScheme colorScheme {};
        Brightness brightness = Brightness::light;
        BorderRadius radius {};
        TovrilTextTheme textTheme {};
        TovrilThemeVariantRef variant {};
        bool disableSecondaryBorder = false;
        // Handed to a newly built variant; the "quilla" tokens when none.
        std::optional<TovrilStyleTokens> style {};
        std::optional<double> disabledOpacity {};
        std::optional<TovrilBreakpoints> breakpoints {};
        std::optional<TovrilHoverStrategies> hoverStrategies {};
#define TOVRIL_THEME_DATA_ARG(Type, name) std::optional<Type> name {};
#define TOVRIL_THEME_DATA_RECORD_VARIANT TOVRIL_THEME_DATA_ARG
#define TOVRIL_THEME_DATA_RECORD_FIXED TOVRIL_THEME_DATA_ARG
#define TOVRIL_THEME_DATA_RECORD_DECORATION TOVRIL_THEME_DATA_ARG
        TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_ONLY_RECORD)
#undef TOVRIL_THEME_DATA_RECORD_VARIANT
#undef TOVRIL_THEME_DATA_RECORD_FIXED
#undef TOVRIL_THEME_DATA_RECORD_DECORATION
#undef TOVRIL_THEME_DATA_ARG
    };

    explicit TovrilThemeData(const Args& args);

    // One optional per field, in field order; given ones replace the stored value.
    struct Changes {
#define TOVRIL_THEME_DATA_CHANGE(kind, Type, name) std::optional<Type> name {};
        TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_CHANGE)
#undef TOVRIL_THEME_DATA_CHANGE
    };
    // What the constructor gives for every stored field (variant, flag and records included) with
    // the changes applied. Records alone: the stored fields are kept and only the given records
    // are resolved, which gives the same.
    [[nodiscard]] TovrilThemeData copyWith(const Changes& changes) const;

    // Between two theme data; either may be absent (null). Variant, brightness, hover strategies
    // and the secondary-border flag switch at t = 0.5; everything else interpolates. With one end
    // absent: the other end only at its own t (b at exactly 1, a at exactly 0), else none.
    [[nodiscard]] static std::optional<TovrilThemeData> lerp(
        const TovrilThemeData* a, const TovrilThemeData* b, double t);
    [[nodiscard]] static TovrilThemeData lerp(const TovrilThemeData& a, const TovrilThemeData& b, double t);

    // The fields.
#define TOVRIL_THEME_DATA_GETTER(kind, Type, name)                                                           \
    [[nodiscard]] const Type& name() const { return m_fields->name; }
    TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_GETTER)
#undef TOVRIL_THEME_DATA_GETTER

    // The radius scale over the md radius.
    [[nodiscard]] TovrilRadii radii() const { return TovrilRadii { m_fields->radius }; }
    // The variant as the default look it is (every variant of the kit is one).
    [[nodiscard]] const TovrilDefaultThemeVariant* defaultVariant() const
    {
        return dynamic_cast<const TovrilDefaultThemeVariant*>(m_fields->variant.get());
    }

    // Visits (name, value) for every field in order.
    template <class Visit> void forEachField(Visit&& visit) const
    {
#define TOVRIL_THEME_DATA_VISIT(kind, Type, name) visit(#name, m_fields->name);
        TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_VISIT)
#undef TOVRIL_THEME_DATA_VISIT
    }

    // The 65 fields in order; the variant by its own equality.
    friend bool operator==(const TovrilThemeData& a, const TovrilThemeData& b);
    [[nodiscard]] std::size_t hash() const;

private:
    // Every stored field as constructor settings, so copyWith and lerp resolve again.
    [[nodiscard]] Args toArgs() const;

    struct Fields {
#define TOVRIL_THEME_DATA_MEMBER(kind, Type, name) Type name {};
        TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_MEMBER)
#undef TOVRIL_THEME_DATA_MEMBER
    };
    std::shared_ptr<const Fields> m_fields;
};

} // namespace tovril
