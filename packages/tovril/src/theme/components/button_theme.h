/*
 * Describes the button's look as three nested records, each written as a field list that
 * TOVRIL_RECORD takes together with the struct's name. A button theme can hold a size table, and
 * the table holds an entry for each size. To find the measures of a size, a caller goes from
 * sizesTheme through entryFor to one entry, and has to allow for an empty optional at each of
 * these steps.
 */
#pragma once

// Theme records of the button: one per variant, and the size table.

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

// Each row hands F a type and a name. The backslashes join the rows into one line before comments
// are removed, so a // comment inside the list would swallow the rows after it.
#define TOVRIL_BUTTON_SIZE_THEME_FIELDS(F)                                                                   \
    F(double, height)                                                                                        \
    F(Insets, padding)                                                                                       \
    F(double, width)                                                                                         \
    F(double, iconSize)

// One entry of the size table: height, padding around the row, an optional fixed width and the
// size given to icons.
struct TovrilButtonSizeTheme {
    // The count below is a literal that does not follow the list: adding or removing a row means
    // changing it too.
    TOVRIL_RECORD(TovrilButtonSizeTheme, TOVRIL_BUTTON_SIZE_THEME_FIELDS)
    static constexpr int declaredFieldCount = 4;
};

// An entry is optional as a whole and so are the values in it, so a missing entry and an entry
// with nothing set are two different states.
#define TOVRIL_BUTTON_SIZES_THEME_FIELDS(F)                                                                  \
    F(TovrilButtonSizeTheme, regular)                                                                        \
    F(TovrilButtonSizeTheme, sm)                                                                             \
    F(TovrilButtonSizeTheme, lg)                                                                             \
    F(TovrilButtonSizeTheme, icon)                                                                           \
    F(TovrilButtonSizeTheme, iconSm)                                                                         \
    F(TovrilButtonSizeTheme, iconLg)

// The size table; entries merge and interpolate pair by pair. Only regular, sm, lg and icon are
// reachable from a button size; iconSm and iconLg are for callers that read them directly.
struct TovrilButtonSizesTheme {
    // The first argument repeats the struct's name and the second names its list, so renaming
    // either means changing this line as well.
    TOVRIL_RECORD(TovrilButtonSizesTheme, TOVRIL_BUTTON_SIZES_THEME_FIELDS)
    static constexpr int declaredFieldCount = 6;
    // The entry a button size selects.
    [[nodiscard]] const std::optional<TovrilButtonSizeTheme>& entryFor(TovrilButtonSize buttonSize) const
    {
        // Hands out a reference to the member itself, so it is valid only as long as this table
        // is; do not keep it from a temporary table. An empty entry is returned as it is: sm
        // without a value does not fall back to regular. With no default label, a compiler can
        // point out a size that has no case.
        switch (buttonSize) {
        case TovrilButtonSize::sm:
            return sm;
        case TovrilButtonSize::lg:
            return lg;
        case TovrilButtonSize::icon:
            return icon;
        case TovrilButtonSize::regular:
            // Leaves the switch for the return below, which also covers a value outside the cases,
            // so that each path returns an entry.
            break;
        }
        return regular;
    }
};

// Colours have a plain, a hover and a pressed form, text decoration only the first two. Some
// settings have a second home: width and height are also in the entries of sizesTheme, and a fill
// colour and shadows can also sit in decoration. The record sets no precedence between them, so
// code that reads it has to choose. An empty field means not set, which differs from a set false
// or 0.
#define TOVRIL_BUTTON_THEME_FIELDS(F)                                                                        \
    F(MouseCursor, cursor)                                                                                   \
    F(TovrilButtonSize, size)                                                                                \
    F(TovrilButtonSizesTheme, sizesTheme)                                                                    \
    F(Color, backgroundColor)                                                                                \
    F(Color, hoverBackgroundColor)                                                                           \
    F(Color, foregroundColor)                                                                                \
    F(Color, hoverForegroundColor)                                                                           \
    F(Color, pressedBackgroundColor)                                                                         \
    F(Color, pressedForegroundColor)                                                                         \
    F(ShadowList, shadows)                                                                                   \
    F(Gradient, gradient)                                                                                    \
    F(TextDecoration, textDecoration)                                                                        \
    F(TextDecoration, hoverTextDecoration)                                                                   \
    F(TovrilDecoration, decoration)                                                                          \
    F(double, width)                                                                                         \
    F(double, height)                                                                                        \
    F(Duration, longPressDuration)                                                                           \
    F(TovrilHoverStrategies, hoverStrategies)                                                                \
    F(MainAxisAlignment, mainAxisAlignment)                                                                  \
    F(CrossAxisAlignment, crossAxisAlignment)                                                                \
    F(TextDirection, textDirection)                                                                          \
    F(double, gap)                                                                                           \
    F(bool, expands)                                                                                         \
    F(Offset, pressedOffset)                                                                                 \
    F(Duration, pressAnimationDuration)                                                                      \
    F(TextStyle, textStyle)

// The look of one button variant: fills and text colours per state, decoration, sizes, row
// layout and press motion.
struct TovrilButtonTheme {
    // The 26 below equals the rows of the list above, from cursor to textStyle.
    TOVRIL_RECORD(TovrilButtonTheme, TOVRIL_BUTTON_THEME_FIELDS)
    static constexpr int declaredFieldCount = 26;
};

} // namespace tovril
