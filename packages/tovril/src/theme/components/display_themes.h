/*
 * Builds five record types from field lists, so that a component's fields are written down once.
 * Each list is a macro that receives another macro F and applies it to a type and a name per
 * field; the struct below it hands that list by name to TOVRIL_RECORD, which has to supply F. The
 * list must therefore be defined before its struct, and the field types must be visible where the
 * struct expands it, not where the list is written. The field count beside each record body is
 * typed by hand and here equals the number of entries in the list.
 */
#pragma once

// Theme records of the alert, the card, the separator, the table and the dialog.

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

// An entry is F(type, name), and a backslash joins it to the next one; the last entry has none and
// so ends the macro. To append after titleDescriptionGap, give that line a backslash first. Macro
// arguments split at commas, so a type with a bare comma in it, such as a template with two
// parameters, needs an alias.
#define TOVRIL_ALERT_THEME_FIELDS(F)                                                                         \
    F(TovrilDecoration, decoration)                                                                          \
    F(Insets, iconPadding)                                                                                   \
    F(Color, iconColor)                                                                                      \
    F(TextStyle, titleStyle)                                                                                 \
    F(TextStyle, descriptionStyle)                                                                           \
    F(double, iconSize)                                                                                      \
    F(double, titleDescriptionGap)

// One alert variant: box, icon and the two text lines.
struct TovrilAlertTheme {
    // The list is passed without parentheses, so it stays a bare name here and expands only when
    // it is applied to an F. No semicolon follows, so the expansion must itself form complete
    // member declarations. The count does not follow the list: an eighth entry means changing 7 to
    // 8.
    TOVRIL_RECORD(TovrilAlertTheme, TOVRIL_ALERT_THEME_FIELDS)
    static constexpr int declaredFieldCount = 7;
};

// Row and column layout each have a main-axis alignment, a cross-axis alignment and a main-axis
// size. The order is row alignments, column alignments, then both sizes, not one full group after
// the other. Matching row and column fields have the same type, so exchanging them still compiles
// and shows only in the layout.
#define TOVRIL_CARD_THEME_FIELDS(F)                                                                          \
    F(Insets, padding)                                                                                       \
    F(Color, backgroundColor)                                                                                \
    F(BorderRadius, radius)                                                                                  \
    F(TovrilBorder, border)                                                                                  \
    F(ShadowList, shadows)                                                                                   \
    F(double, width)                                                                                         \
    F(double, height)                                                                                        \
    F(MainAxisAlignment, rowMainAxisAlignment)                                                               \
    F(CrossAxisAlignment, rowCrossAxisAlignment)                                                             \
    F(MainAxisAlignment, columnMainAxisAlignment)                                                            \
    F(CrossAxisAlignment, columnCrossAxisAlignment)                                                          \
    F(MainAxisSize, rowMainAxisSize)                                                                         \
    F(MainAxisSize, columnMainAxisSize)                                                                      \
    F(TextStyle, titleStyle)                                                                                 \
    F(TextStyle, descriptionStyle)                                                                           \
    F(double, titleDescriptionGap)                                                                           \
    F(double, headerContentGap)

// The card: box, layout of the header row and the content column, and the title.
struct TovrilCardTheme {
    // The 17 can be checked by groups: 5 entries for the box, 2 for width and height, 6 for row
    // and column layout, 2 text styles and 2 gaps. Recount in this way after changing the list.
    TOVRIL_RECORD(TovrilCardTheme, TOVRIL_CARD_THEME_FIELDS)
    static constexpr int declaredFieldCount = 17;
};

// Each margin is a whole Insets value, not one axis of a shared one, so changing the horizontal
// margin leaves the vertical one as it was.
#define TOVRIL_SEPARATOR_THEME_FIELDS(F)                                                                     \
    F(Color, color)                                                                                          \
    F(double, thickness)                                                                                     \
    F(Insets, horizontalMargin)                                                                              \
    F(Insets, verticalMargin)

// The separator line. The two margins are carried; every separator is given its own.
struct TovrilSeparatorTheme {
    // Macros ignore namespaces, so the list name stays defined in code that includes this header,
    // even outside tovril. The prefix and the component name keep it apart from other lists; a
    // second list with the same name and different entries would clash.
    TOVRIL_RECORD(TovrilSeparatorTheme, TOVRIL_SEPARATOR_THEME_FIELDS)
    static constexpr int declaredFieldCount = 4;
};

// Header, body and footer cells each have a text style, but height, padding and alignment exist
// once. A record therefore cannot give header cells another height than body cells; that would
// take a new entry.
#define TOVRIL_TABLE_THEME_FIELDS(F)                                                                         \
    F(DiagonalDragBehavior, diagonalDrag)                                                                    \
    F(DragStartBehavior, dragStart)                                                                          \
    F(KeyboardDismissBehavior, keyboardDismiss)                                                              \
    F(Alignment, cellAlignment)                                                                              \
    F(double, cellHeight)                                                                                    \
    F(Insets, cellPadding)                                                                                   \
    F(TextStyle, cellHeaderStyle)                                                                            \
    F(TextStyle, cellStyle)                                                                                  \
    F(TextStyle, cellFooterStyle)

// The table: cell box, alignment and text styles by cell kind; the first three fields hold the
// same values in every record the kit makes.
struct TovrilTableTheme {
    // The 9 is made of 3 behaviour fields, 3 for the cell box and 3 text styles. The behaviour
    // fields count like the rest although their values do not vary, so removing them would bring
    // the number down to 6.
    TOVRIL_RECORD(TovrilTableTheme, TOVRIL_TABLE_THEME_FIELDS)
    static constexpr int declaredFieldCount = 9;
};

// Fields with the actions prefix are separate from the similar ones without it:
// actionsMainAxisAlignment and mainAxisAlignment have the same type and are easily mistaken for
// each other. The three pin flags are independent, which gives 8 combinations. The border is a
// TovrilBoxBorder, while the card's list uses TovrilBorder, so do not assume that code for one
// accepts the other.
#define TOVRIL_DIALOG_THEME_FIELDS(F)                                                                        \
    F(IconGlyph, closeIconData)                                                                              \
    F(TovrilPosition, closeIconPosition)                                                                     \
    F(BorderRadius, radius)                                                                                  \
    F(Color, backgroundColor)                                                                                \
    F(bool, stretchActionsWhenNarrow)                                                                        \
    F(Insets, padding)                                                                                       \
    F(double, gap)                                                                                           \
    F(EffectList, animateIn)                                                                                 \
    F(EffectList, animateOut)                                                                                \
    F(BoxConstraints, constraints)                                                                           \
    F(Axis, actionsDirection)                                                                                \
    F(MainAxisSize, actionsMainAxisSize)                                                                     \
    F(MainAxisAlignment, actionsMainAxisAlignment)                                                           \
    F(VerticalDirection, actionsVerticalDirection)                                                           \
    F(TovrilBoxBorder, border)                                                                               \
    F(ShadowList, shadows)                                                                                   \
    F(bool, squareCornersWhenNarrow)                                                                         \
    F(TextStyle, titleStyle)                                                                                 \
    F(TextStyle, descriptionStyle)                                                                           \
    F(TextAlign, titleTextAlign)                                                                             \
    F(TextAlign, descriptionTextAlign)                                                                       \
    F(Alignment, alignment)                                                                                  \
    F(MainAxisAlignment, mainAxisAlignment)                                                                  \
    F(CrossAxisAlignment, crossAxisAlignment)                                                                \
    F(bool, scrollable)                                                                                      \
    F(Insets, scrollPadding)                                                                                 \
    F(double, actionSpacing)                                                                                 \
    F(bool, useSafeArea)                                                                                     \
    F(bool, pinTitle)                                                                                        \
    F(bool, pinDescription)                                                                                  \
    F(bool, pinActions)                                                                                      \
    F(Color, barrierColor)                                                                                   \
    F(double, barrierBlurSigma)

// One dialog variant: surface, close button, texts, actions, layout, route effects and barrier.
// Fields that no look sets are read by the dialog with fixed fallbacks, so all are kept.
struct TovrilDialogTheme {
    // Seven of the 33 entries are bool and lie scattered through the list, so a mix-up between
    // them compiles without complaint; set them by name. The number counts entries, not values
    // that a look provides, so a field that no look sets is still part of it.
    TOVRIL_RECORD(TovrilDialogTheme, TOVRIL_DIALOG_THEME_FIELDS)
    static constexpr int declaredFieldCount = 33;
};

} // namespace tovril
