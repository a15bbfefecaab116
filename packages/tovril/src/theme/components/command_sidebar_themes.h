/*
 * Defines two record structs whose fields come from list macros instead of member declarations
 * written out one by one. A list macro takes another macro, F, and applies it to one type and name
 * pair per entry; the struct after it hands the list to TOVRIL_RECORD, which generates the
 * record's members from it. The work here is thus done by the preprocessor, and the types a list
 * names must be declared by the time its struct is reached, not where the list is defined. The two
 * records share no state, and each states its declaredFieldCount by hand beside the generated
 * part.
 */
#pragma once

// Theme records of the command palette and the sidebar, which the system does not build; carried
// as data.

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

// Entries follow one another with no separator, so F has to bring whatever punctuation its
// expansion needs. Each line but the last must end in a backslash, and a // comment must not be
// put between entries: lines are spliced before comments are removed, so it would swallow the rest
// of the list. The numbers in the names count within one type and say nothing about position:
// insets6 is the sixteenth entry, just after value2.
#define TOVRIL_COMMAND_THEME_FIELDS(F)                                                                       \
    F(Color, color1)                                                                                         \
    F(TovrilDecoration, decoration1)                                                                         \
    F(Insets, insets1)                                                                                       \
    F(Insets, insets2)                                                                                       \
    F(Insets, insets3)                                                                                       \
    F(TextStyle, textStyle1)                                                                                 \
    F(Insets, insets4)                                                                                       \
    F(Insets, insets5)                                                                                       \
    F(TextStyle, textStyle2)                                                                                 \
    F(Color, color2)                                                                                         \
    F(Color, color3)                                                                                         \
    F(Color, color4)                                                                                         \
    F(BorderRadius, radius1)                                                                                 \
    F(double, value1)                                                                                        \
    F(double, value2)                                                                                        \
    F(Insets, insets6)                                                                                       \
    F(TextStyle, textStyle3)                                                                                 \
    F(TovrilDecoration, decoration2)                                                                         \
    F(double, value3)                                                                                        \
    F(Color, color5)                                                                                         \
    F(double, value4)                                                                                        \
    F(double, value5)                                                                                        \
    F(Insets, insets7)                                                                                       \
    F(double, value6)                                                                                        \
    F(Insets, insets8)                                                                                       \
    F(BorderRadius, radius2)                                                                                 \
    F(double, value7)

// The command palette.
struct TovrilCommandTheme {
    // The list is passed by name without parentheses, so the preprocessor leaves it unexpanded and
    // TOVRIL_RECORD can apply it to an F of its own. The list has 5 Color, 2 TovrilDecoration, 8
    // Insets, 3 TextStyle, 2 BorderRadius and 7 double entries, 27 in all, which leaves 28 - 27 =
    // 1 declared field without storage. Nothing computes these totals: giving that field storage
    // changes the 27 in the comment below, while a wholly new field changes the 28 as well.
    TOVRIL_RECORD(TovrilCommandTheme, TOVRIL_COMMAND_THEME_FIELDS)
    // Declared fields, 27 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 28;
};

// F receives each entry as exactly two arguments, so a type with a bare comma, such as
// std::pair<int, int>, would split into more and has to be given an alias first. Field names need
// to be unique only within this list: color1 or insets1 here has no tie to the field of that name
// in the command list. Macro names, however, ignore namespace tovril and stay defined in whatever
// includes this header, so a list needs a name no other list uses.
#define TOVRIL_SIDEBAR_THEME_FIELDS(F)                                                                       \
    F(double, value1)                                                                                        \
    F(double, value2)                                                                                        \
    F(double, value3)                                                                                        \
    F(Color, color1)                                                                                         \
    F(Color, color2)                                                                                         \
    F(Color, color3)                                                                                         \
    F(Color, color4)                                                                                         \
    F(Color, color5)                                                                                         \
    F(Color, color6)                                                                                         \
    F(double, value4)                                                                                        \
    F(Insets, insets1)                                                                                       \
    F(Insets, insets2)                                                                                       \
    F(Insets, insets3)                                                                                       \
    F(double, value5)                                                                                        \
    F(double, value6)                                                                                        \
    F(double, value7)                                                                                        \
    F(Insets, insets4)                                                                                       \
    F(TextStyle, textStyle1)                                                                                 \
    F(double, value8)                                                                                        \
    F(double, value9)                                                                                        \
    F(double, value10)                                                                                       \
    F(Insets, insets5)                                                                                       \
    F(double, value11)                                                                                       \
    F(BorderRadius, radius1)                                                                                 \
    F(TextStyle, textStyle2)                                                                                 \
    F(TextStyle, textStyle3)                                                                                 \
    F(double, value12)                                                                                       \
    F(Insets, insets6)                                                                                       \
    F(Insets, insets7)                                                                                       \
    F(double, value13)                                                                                       \
    F(Insets, insets8)                                                                                       \
    F(TextStyle, textStyle4)                                                                                 \
    F(TextStyle, textStyle5)                                                                                 \
    F(Duration, duration)                                                                                    \
    F(Curve, curve)                                                                                          \
    F(Insets, insets9)                                                                                       \
    F(BorderRadius, radius2)                                                                                 \
    F(ShadowList, shadows1)                                                                                  \
    F(Insets, insets10)                                                                                      \
    F(BorderRadius, radius3)                                                                                 \
    F(ShadowList, shadows2)

// The sidebar.
struct TovrilSidebarTheme {
    // The list has 13 double, 6 Color, 10 Insets, 5 TextStyle, 3 BorderRadius, 2 ShadowList, one
    // Duration and one Curve entry. That makes 41, equal to declaredFieldCount, so no declared
    // field of this record goes without storage. Adding or removing an entry does not move the
    // constant, which must be edited in the same change. Being static, it takes no room in a
    // record and is read through the type, without an instance.
    TOVRIL_RECORD(TovrilSidebarTheme, TOVRIL_SIDEBAR_THEME_FIELDS)
    static constexpr int declaredFieldCount = 41;
};

} // namespace tovril
