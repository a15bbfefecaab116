#pragma once

// Theme records of the text input, its keyboard toolbar, the select and its options.

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

#define TOVRIL_INPUT_THEME_FIELDS(F)                                                                         \
    F(TovrilDecoration, decoration)                                                                          \
    F(Insets, padding)                                                                                       \
    F(TextStyle, style)                                                                                      \
    F(double, cursorWidth)                                                                                   \
    F(double, cursorHeight)                                                                                  \
    F(TextStyle, placeholderStyle)                                                                           \
    F(Alignment, alignment)                                                                                  \
    F(Alignment, placeholderAlignment)                                                                       \
    F(Insets, inputPadding)                                                                                  \
    F(double, gap)                                                                                           \
    F(BoxConstraints, constraints)                                                                           \
    F(double, verticalGap)

// The single-line input: box, paddings, text and placeholder styles, caret size, alignments, the
// gap between leading part, line and trailing part, and the size limits.
struct TovrilInputTheme {
    TOVRIL_RECORD(TovrilInputTheme, TOVRIL_INPUT_THEME_FIELDS)
    // Declared fields, 12 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 19;
};

#define TOVRIL_DEFAULT_KEYBOARD_TOOLBAR_THEME_FIELDS(F)                                                      \
    F(Color, color)                                                                                          \
    F(double, value)

// The toolbar above an on-screen keyboard. Nothing in this system shows one; the record is
// carried with its values. Its text and three flags are constants ("Done", true) that no merge,
// copy or interpolation changes, so only the colour and the number are stored.
struct TovrilDefaultKeyboardToolbarTheme {
    TOVRIL_RECORD(TovrilDefaultKeyboardToolbarTheme, TOVRIL_DEFAULT_KEYBOARD_TOOLBAR_THEME_FIELDS)
    // Declared fields, 2 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 6;
    static inline const QString text = QStringLiteral("Done");
    static constexpr bool flag1 = true;
    static constexpr bool flag2 = true;
    static constexpr bool flag3 = true;
};

#define TOVRIL_SELECT_THEME_FIELDS(F)                                                                        \
    F(Duration, popoverReverseDuration)                                                                      \
    F(TovrilDecoration, decoration)                                                                          \
    F(double, minWidth)                                                                                      \
    F(double, maxWidth)                                                                                      \
    F(double, maxHeight)                                                                                     \
    F(double, minHeight)                                                                                     \
    F(Insets, padding)                                                                                       \
    F(Insets, optionsPadding)                                                                                \
    F(bool, showScrollToTopChevron)                                                                          \
    F(bool, showScrollToBottomChevron)                                                                       \
    F(TovrilAnchorBase, anchor)                                                                              \
    F(Insets, searchPadding)                                                                                 \
    F(TovrilDecoration, popoverDecoration)

// The select: trigger box and sizes, the list surface, its placement and closing time, and the
// scroll chevrons.
struct TovrilSelectTheme {
    TOVRIL_RECORD(TovrilSelectTheme, TOVRIL_SELECT_THEME_FIELDS)
    // Declared fields, 13 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 18;
};

#define TOVRIL_OPTION_THEME_FIELDS(F)                                                                        \
    F(Color, hoverBackgroundColor)                                                                           \
    F(Insets, padding)                                                                                       \
    F(BorderRadius, radius)                                                                                  \
    F(TextStyle, textStyle)                                                                                  \
    F(TextStyle, hoverTextStyle)                                                                             \
    F(Color, iconColor)                                                                                      \
    F(Color, hoverIconColor)

// One option of a select list, at rest and highlighted.
struct TovrilOptionTheme {
    TOVRIL_RECORD(TovrilOptionTheme, TOVRIL_OPTION_THEME_FIELDS)
    // Declared fields, 7 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 9;
};

} // namespace tovril
