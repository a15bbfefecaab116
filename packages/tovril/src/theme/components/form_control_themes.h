/*
 * Produces six records in one pattern: a list macro pairs types with field names, and
 * TOVRIL_RECORD expands the list inside the struct. Many names give only the kind of value and a
 * number, so the type and the place in the list are what a reader has to go on, and reordering or
 * renumbering can change a meaning without changing a type. In three records the declared count is
 * larger than the list, because it also covers fields without storage; in the other three the two
 * numbers agree.
 */
#pragma once

// Theme records of form controls the system does not build (slider, text area, one-time-code
// input, toggle, switch, keyboard key). They are carried as data: the theme holds them with
// their default looks, and only the tooltip reads one (the keyboard-key record). Fields are
// named by kind and position.

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

// Numbers run per kind over the whole list, not per group: value1 and value2 open it, and value3
// and value4 close it after the eight colours. A double inserted in the middle either breaks that
// order or forces the later ones, and the code that uses them, to be renamed.
#define TOVRIL_SLIDER_THEME_FIELDS(F)                                                                        \
    F(double, value1)                                                                                        \
    F(double, value2)                                                                                        \
    F(MouseCursor, cursor1)                                                                                  \
    F(MouseCursor, cursor2)                                                                                  \
    F(Color, color1)                                                                                         \
    F(Color, color2)                                                                                         \
    F(Color, color3)                                                                                         \
    F(Color, color4)                                                                                         \
    F(Color, color5)                                                                                         \
    F(Color, color6)                                                                                         \
    F(Color, color7)                                                                                         \
    F(Color, color8)                                                                                         \
    F(double, value3)                                                                                        \
    F(double, value4)

// The slider.
struct TovrilSliderTheme {
    // The 14 is the sum of 4 doubles, 2 cursors and 8 colours. Each declared field is stored here,
    // so a new entry raises the count as well.
    TOVRIL_RECORD(TovrilSliderTheme, TOVRIL_SLIDER_THEME_FIELDS)
    static constexpr int declaredFieldCount = 14;
};

// The three Insets stand at the second, fifth and last place, with other kinds between them. They
// share a type, so the compiler cannot notice when insets1 is used in place of insets2. The one
// bool needs no number.
#define TOVRIL_TEXTAREA_THEME_FIELDS(F)                                                                      \
    F(TovrilDecoration, decoration)                                                                          \
    F(Insets, insets1)                                                                                       \
    F(TextStyle, textStyle1)                                                                                 \
    F(TextStyle, textStyle2)                                                                                 \
    F(Insets, insets2)                                                                                       \
    F(double, value1)                                                                                        \
    F(double, value2)                                                                                        \
    F(double, value3)                                                                                        \
    F(bool, flag)                                                                                            \
    F(Insets, insets3)

// The multi-line text area.
struct TovrilTextareaTheme {
    // The expansion gives members to the 10 listed fields. The other 16 - 10 = 6 have none, so
    // code that names one of them does not compile. Giving one of them storage means adding an
    // entry to the list while the declared count stays 16.
    TOVRIL_RECORD(TovrilTextareaTheme, TOVRIL_TEXTAREA_THEME_FIELDS)
    // Declared fields, 10 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 16;
};

// Each of the four radius entries is a whole BorderRadius, so the record holds four complete
// values and not one value per corner. The macro spells the letters apart as O_T_P while the
// struct has OTP, so a text search for one does not find the other.
#define TOVRIL_INPUT_O_T_P_THEME_FIELDS(F)                                                                   \
    F(TextStyle, textStyle)                                                                                  \
    F(double, value1)                                                                                        \
    F(double, value2)                                                                                        \
    F(TovrilDecoration, decoration)                                                                          \
    F(BorderRadius, radius1)                                                                                 \
    F(BorderRadius, radius2)                                                                                 \
    F(BorderRadius, radius3)                                                                                 \
    F(BorderRadius, radius4)

// The one-time-code input.
struct TovrilInputOTPTheme {
    // With 8 fields stored and 10 declared, 2 have no member. The list name has to match its macro
    // exactly: the preprocessor leaves an unknown name as it is, and the error then appears inside
    // the expansion instead of pointing to the spelling.
    TOVRIL_RECORD(TovrilInputOTPTheme, TOVRIL_INPUT_O_T_P_THEME_FIELDS)
    // Declared fields, 8 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 10;
};

// Plain and outlined toggles share this list, so they can differ in values but not in which fields
// they have. The six colours have one type and no hint of their use, so keep their numbers stable.
#define TOVRIL_TOGGLE_THEME_FIELDS(F)                                                                        \
    F(Color, color1)                                                                                         \
    F(Color, color2)                                                                                         \
    F(Color, color3)                                                                                         \
    F(Color, color4)                                                                                         \
    F(Color, color5)                                                                                         \
    F(Color, color6)                                                                                         \
    F(Insets, insets)                                                                                        \
    F(TovrilDecoration, decoration)                                                                          \
    F(TextStyle, textStyle)                                                                                  \
    F(double, value1)                                                                                        \
    F(double, value2)

// A toggle button (plain or outlined).
struct TovrilToggleTheme {
    // Only one field is without storage here, 12 declared against 11 listed. If it gets an entry,
    // the two numbers become equal and the note about absent fields below no longer applies.
    TOVRIL_RECORD(TovrilToggleTheme, TOVRIL_TOGGLE_THEME_FIELDS)
    // Declared fields, 11 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 12;
};

// A kind that occurs once has no number, as with duration, decoration and insets. Adding a second
// Duration would, under this naming, turn duration into duration1 and so affect each use of the
// old name.
#define TOVRIL_SWITCH_THEME_FIELDS(F)                                                                        \
    F(Color, color1)                                                                                         \
    F(Color, color2)                                                                                         \
    F(Color, color3)                                                                                         \
    F(double, value1)                                                                                        \
    F(double, value2)                                                                                        \
    F(double, value3)                                                                                        \
    F(Duration, duration)                                                                                    \
    F(TovrilDecoration, decoration)                                                                          \
    F(Insets, insets)

// The switch.
struct TovrilSwitchTheme {
    // The 9 is 3 colours, 3 doubles and 3 single fields. Being static constexpr, the count takes
    // no room in a record and can be used in compile-time checks.
    TOVRIL_RECORD(TovrilSwitchTheme, TOVRIL_SWITCH_THEME_FIELDS)
    static constexpr int declaredFieldCount = 9;
};

// Only the two colours are numbered here; the other names tell their use. Width and height are not
// treated alike: the list has a minWidth but no fixed width, and a height but no minHeight.
#define TOVRIL_KBD_THEME_FIELDS(F)                                                                           \
    F(Color, color1)                                                                                         \
    F(Color, color2)                                                                                         \
    F(TovrilBorder, border)                                                                                  \
    F(Insets, padding)                                                                                       \
    F(TextStyle, textStyle)                                                                                  \
    F(double, gap)                                                                                           \
    F(double, minWidth)                                                                                      \
    F(double, height)

// A keyboard key shown in text (read by the tooltip content).
struct TovrilKbdTheme {
    // Since the tooltip content reads this record, renaming a field or changing its type also
    // affects that code, not just the place where the default look is filled in. The 8 matches the
    // list, with no field left without storage.
    TOVRIL_RECORD(TovrilKbdTheme, TOVRIL_KBD_THEME_FIELDS)
    static constexpr int declaredFieldCount = 8;
};

} // namespace tovril
