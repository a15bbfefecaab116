/*
 * Declares three independent records, each made by handing a field list macro to TOVRIL_RECORD, so
 * the list decides which members its struct has. In all three the list is shorter than
 * declaredFieldCount; the difference counts fields that have no member, so code naming one of them
 * does not compile. All three lists hold decorations and two hold button variants, which is why
 * those types must be declared before the structs. The date picker alone adds a function of its
 * own, a static one that supplies its default record.
 */
#pragma once

// Theme records of date and time components the system does not build (calendar, date picker,
// time picker), carried as data.

#include "packages/tovril/src/theme/components/button_theme.h"
#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

// Numbers run per type in order of appearance, so flag1 is the first entry and flag2 only the
// forty-third; a type with a single entry, such as count or radius, has no number. Take care when
// renumbering or reordering names: value3 and value4 are both double, so exchanging them still
// compiles everywhere while each use silently reads the other's value. Appending a new number
// leaves existing uses alone.
#define TOVRIL_CALENDAR_THEME_FIELDS(F)                                                                      \
    F(bool, flag1)                                                                                           \
    F(double, value1)                                                                                        \
    F(double, value2)                                                                                        \
    F(Insets, insets1)                                                                                       \
    F(Insets, insets2)                                                                                       \
    F(double, value3)                                                                                        \
    F(double, value4)                                                                                        \
    F(IconGlyph, icon1)                                                                                      \
    F(IconGlyph, icon2)                                                                                      \
    F(Insets, insets3)                                                                                       \
    F(double, value5)                                                                                        \
    F(TovrilDecoration, decoration1)                                                                         \
    F(double, value6)                                                                                        \
    F(double, value7)                                                                                        \
    F(double, value8)                                                                                        \
    F(Insets, insets4)                                                                                       \
    F(double, value9)                                                                                        \
    F(TextStyle, textStyle1)                                                                                 \
    F(Insets, insets5)                                                                                       \
    F(TextStyle, textStyle2)                                                                                 \
    F(TextAlign, textAlignment)                                                                              \
    F(QString, text)                                                                                         \
    F(TextStyle, textStyle3)                                                                                 \
    F(TextStyle, textStyle4)                                                                                 \
    F(double, value10)                                                                                       \
    F(BorderRadius, radius)                                                                                  \
    F(double, value11)                                                                                       \
    F(double, value12)                                                                                       \
    F(Insets, insets6)                                                                                       \
    F(TovrilDecoration, decoration2)                                                                         \
    F(TextStyle, textStyle5)                                                                                 \
    F(TextStyle, textStyle6)                                                                                 \
    F(TextStyle, textStyle7)                                                                                 \
    F(TovrilButtonVariant, variant1)                                                                         \
    F(TovrilButtonVariant, variant2)                                                                         \
    F(TovrilButtonVariant, variant3)                                                                         \
    F(TovrilButtonVariant, variant4)                                                                         \
    F(double, value13)                                                                                       \
    F(double, value14)                                                                                       \
    F(TextStyle, textStyle8)                                                                                 \
    F(TovrilButtonVariant, variant5)                                                                         \
    F(TovrilButtonVariant, variant6)                                                                         \
    F(bool, flag2)                                                                                           \
    F(bool, flag3)                                                                                           \
    F(bool, flag4)                                                                                           \
    F(int, count)                                                                                            \
    F(bool, flag5)                                                                                           \
    F(bool, flag6)

// The calendar.
struct TovrilCalendarTheme {
    // The 48 entries are 14 double, 8 TextStyle, 6 each of bool, Insets and TovrilButtonVariant, 2
    // each of IconGlyph and TovrilDecoration, and one each of TextAlign, QString, BorderRadius and
    // int. So 57 - 48 = 9 declared fields have no member. Both totals are written by hand and have
    // to follow the list when it changes.
    TOVRIL_RECORD(TovrilCalendarTheme, TOVRIL_CALENDAR_THEME_FIELDS)
    // Declared fields, 48 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 57;
};

// The last entry carries no backslash on purpose of syntax: one left there would splice the
// following line into the macro. An entry appended after alignment therefore needs a backslash
// added to the alignment line, and must itself end without one.
#define TOVRIL_DATE_PICKER_THEME_FIELDS(F)                                                                   \
    F(IconGlyph, icon)                                                                                       \
    F(TovrilDecoration, decoration)                                                                          \
    F(bool, flag)                                                                                            \
    F(TovrilButtonVariant, variant)                                                                          \
    F(double, value)                                                                                         \
    F(MainAxisAlignment, alignment)

// The date picker; its default is one constant record, with a decoration that replaces
// instead of merging.
struct TovrilDatePickerTheme {
    // Only 6 of the 90 declared fields become members, so 90 - 6 = 84 can be neither set nor read
    // through this type. The function declared below is static and takes no arguments, so it needs
    // no existing record and receives no colours or base record from its caller. It returns by
    // value: changing the result affects the caller's own record and not what another call
    // returns.
    TOVRIL_RECORD(TovrilDatePickerTheme, TOVRIL_DATE_PICKER_THEME_FIELDS)
    // Declared fields, 6 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 90;
    // The default of every theme.
    [[nodiscard]] static TovrilDatePickerTheme fixedDefault();
};

// Several neighbours share a type, so the compiler cannot tell them apart: alignment1 and
// alignment2 are both WrapAlignment, and value1 to value6 are all double. Check the name, not just
// the type, when assigning them.
#define TOVRIL_TIME_PICKER_THEME_FIELDS(F)                                                                   \
    F(Axis, axis)                                                                                            \
    F(double, value1)                                                                                        \
    F(double, value2)                                                                                        \
    F(bool, flag)                                                                                            \
    F(WrapAlignment, alignment1)                                                                             \
    F(WrapAlignment, alignment2)                                                                             \
    F(WrapCrossAlignment, crossAlignment)                                                                    \
    F(double, value3)                                                                                        \
    F(double, value4)                                                                                        \
    F(double, value5)                                                                                        \
    F(TextStyle, textStyle1)                                                                                 \
    F(TextStyle, textStyle2)                                                                                 \
    F(TextStyle, textStyle3)                                                                                 \
    F(double, value6)                                                                                        \
    F(Insets, insets)                                                                                        \
    F(TovrilDecoration, decoration1)                                                                         \
    F(TovrilDecoration, decoration2)

// The time picker.
struct TovrilTimePickerTheme {
    // The entries are 6 double, 3 TextStyle, 2 WrapAlignment, 2 TovrilDecoration and one each of
    // Axis, bool, WrapCrossAlignment and Insets, 17 in all, leaving 26 - 17 = 9 without a member.
    // To store one of those nine, add an entry and raise the 17 in the comment to 18; the 26
    // stays, because it already counts that field.
    TOVRIL_RECORD(TovrilTimePickerTheme, TOVRIL_TIME_PICKER_THEME_FIELDS)
    // Declared fields, 17 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 26;
};

} // namespace tovril
