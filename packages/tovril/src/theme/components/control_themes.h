#pragma once

// Theme records of the badge, the checkbox and the radio.

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

#define TOVRIL_BADGE_THEME_FIELDS(F)                                                                         \
    F(ShapeBorder, shape)                                                                                    \
    F(Color, backgroundColor)                                                                                \
    F(Color, hoverBackgroundColor)                                                                           \
    F(Color, foregroundColor)                                                                                \
    F(Insets, padding)                                                                                       \
    F(MouseCursor, cursor)                                                                                   \
    F(TextStyle, textStyle)

// The look of one badge variant: pill shape (with its outline), fills, text colour, padding and
// text style.
struct TovrilBadgeTheme {
    TOVRIL_RECORD(TovrilBadgeTheme, TOVRIL_BADGE_THEME_FIELDS)
    static constexpr int declaredFieldCount = 7;
};

#define TOVRIL_CHECKBOX_THEME_FIELDS(F)                                                                      \
    F(Color, color)                                                                                          \
    F(Color, uncheckedColor)                                                                                 \
    F(double, size)                                                                                          \
    F(Duration, duration)                                                                                    \
    F(TovrilDecoration, decoration)                                                                          \
    F(TovrilDecoration, checkedDecoration)                                                                   \
    F(Insets, padding)                                                                                       \
    F(Insets, checkboxPadding)

// The check box: fills, side, cross-fade time, decorations for the unchecked and checked box,
// the padding before the label and around the box.
struct TovrilCheckboxTheme {
    TOVRIL_RECORD(TovrilCheckboxTheme, TOVRIL_CHECKBOX_THEME_FIELDS)
    static constexpr int declaredFieldCount = 8;
};

#define TOVRIL_RADIO_THEME_FIELDS(F)                                                                         \
    F(Color, color)                                                                                          \
    F(double, size)                                                                                          \
    F(Duration, duration)                                                                                    \
    F(TovrilDecoration, decoration)                                                                          \
    F(TovrilDecoration, checkedDecoration)                                                                   \
    F(Insets, padding)                                                                                       \
    F(double, circleSize)                                                                                    \
    F(Axis, axis)                                                                                            \
    F(double, spacing)                                                                                       \
    F(double, runSpacing)                                                                                    \
    F(WrapAlignment, alignment)                                                                              \
    F(WrapAlignment, runAlignment)                                                                           \
    F(WrapCrossAlignment, crossAxisAlignment)                                                                \
    F(Insets, radioPadding)

// The radio and the flow of its group: inner circle colour and size, decorations for the
// unselected and selected radio, paddings, and the flow direction, gaps and alignments.
struct TovrilRadioTheme {
    TOVRIL_RECORD(TovrilRadioTheme, TOVRIL_RADIO_THEME_FIELDS)
    static constexpr int declaredFieldCount = 14;
};

} // namespace tovril
