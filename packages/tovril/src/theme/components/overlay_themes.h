/*
 * Declares four plain value records whose behaviour comes from the field lists written above them.
 * The record macros expand a list twice, first into optional members and then into the visit calls
 * behind merge, copyWith, lerp, equality, hash and text, so a field added to a list joins all of
 * these at once. An absent field means that nothing was chosen, and merging a caller's record over
 * defaults leaves the default in place there. The menu bar alone brings a merge policy and a text
 * form of its own.
 */
#pragma once

// Theme records of the popover, the tooltip, the context menu and the menu bar.

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

// The order of this list matters to callers: designated initialisers must follow it, and hash and
// text go through the fields in the same order, so moving a field can break code that builds the
// record.
#define TOVRIL_POPOVER_THEME_FIELDS(F)                                                                       \
    F(EffectList, effects)                                                                                   \
    F(ShadowList, shadows)                                                                                   \
    F(Insets, padding)                                                                                       \
    F(TovrilDecoration, decoration)                                                                          \
    F(TovrilAnchorBase, anchor)                                                                              \
    F(Duration, reverseDuration)                                                                             \
    F(TextStyle, textStyle)

// The popover panel: entrance effects, surface, placement, closing time and text style.
struct TovrilPopoverTheme {
    // The macro puts canMerge ahead of the listed fields. Left true, a caller's record holding
    // only padding changes the padding and keeps the default decoration; set to false, the same
    // record replaces the defaults whole and the decoration ends up absent.
    TOVRIL_RECORD(TovrilPopoverTheme, TOVRIL_POPOVER_THEME_FIELDS)
    static constexpr int declaredFieldCount = 7;
};

#define TOVRIL_TOOLTIP_THEME_FIELDS(F)                                                                       \
    F(Duration, waitDuration)                                                                                \
    F(Duration, showDuration)                                                                                \
    F(EffectList, effects)                                                                                   \
    F(TovrilAnchorBase, anchor)                                                                              \
    F(Insets, padding)                                                                                       \
    F(TovrilDecoration, decoration)                                                                          \
    F(TovrilHoverStrategies, hoverStrategies)                                                                \
    F(Duration, longPressDuration)                                                                           \
    F(Duration, duration)                                                                                    \
    F(Duration, reverseDuration)                                                                             \
    F(TextStyle, textStyle)                                                                                  \
    F(double, maxWidth)                                                                                      \
    F(bool, showArrow)                                                                                       \
    F(double, arrowSize)                                                                                     \
    F(double, arrowRadius)

// The tooltip: entrance, placement, box, the hover strategies given to its child, timing, text
// and the arrow. The wait and show durations are carried; no component reads them.
struct TovrilTooltipTheme {
    // A merge combines decoration and textStyle with the receiver's values but replaces padding
    // and the numbers outright. Neither copyWith nor an ordinary merge can clear a single field,
    // since an absent one in the argument leaves the receiver's value standing.
    TOVRIL_RECORD(TovrilTooltipTheme, TOVRIL_TOOLTIP_THEME_FIELDS)
    static constexpr int declaredFieldCount = 15;
};

// The four text styles are separate fields: merging a caller's textStyle changes that one alone,
// so selectedTextStyle keeps its own settings unless it is given as well. The same holds for the
// panel and item decorations.
#define TOVRIL_CONTEXT_MENU_THEME_FIELDS(F)                                                                  \
    F(BoxConstraints, constraints)                                                                           \
    F(Insets, padding)                                                                                       \
    F(Insets, leadingPadding)                                                                                \
    F(Insets, trailingPadding)                                                                               \
    F(Insets, itemPadding)                                                                                   \
    F(Duration, duration)                                                                                    \
    F(double, itemHeight)                                                                                    \
    F(TovrilButtonVariant, buttonVariant)                                                                    \
    F(TovrilDecoration, itemDecoration)                                                                      \
    F(TextStyle, textStyle)                                                                                  \
    F(TextStyle, selectedTextStyle)                                                                          \
    F(TextStyle, trailingTextStyle)                                                                          \
    F(TextStyle, selectedTrailingTextStyle)                                                                  \
    F(Color, destructiveColor)                                                                               \
    F(Color, destructiveWashColor)                                                                           \
    F(Color, selectedBackgroundColor)                                                                        \
    F(TovrilDecoration, decoration)

// The context menu panel and its items.
struct TovrilContextMenuTheme {
    TOVRIL_RECORD(TovrilContextMenuTheme, TOVRIL_CONTEXT_MENU_THEME_FIELDS)
    static constexpr int declaredFieldCount = 17;
};

#define TOVRIL_MENUBAR_THEME_FIELDS(F)                                                                       \
    F(BorderRadius, radius)                                                                                  \
    F(Insets, padding)                                                                                       \
    F(TovrilBorder, border)                                                                                  \
    F(TovrilAnchorBase, anchor)                                                                              \
    F(TovrilButtonVariant, buttonVariant)                                                                    \
    F(double, itemWidth)                                                                                     \
    F(double, itemHeight)                                                                                    \
    F(Color, selectedBackgroundColor)                                                                        \
    F(Color, hoverBackgroundColor)                                                                           \
    F(Color, foregroundColor)                                                                                \
    F(Color, hoverForegroundColor)                                                                           \
    F(TovrilDecoration, itemDecoration)                                                                      \
    F(double, gap)

// The in-window menu bar and its items. Unlike other records, merging combines the border with
// the border merge instead of replacing it.
struct TovrilMenubarTheme {
    // The policy decides merge alone. copyWith still replaces a given border whole, and lerp,
    // equality and hash follow the same rule as in the other records.
    TOVRIL_RECORD_CORE(TovrilMenubarTheme, TOVRIL_MENUBAR_THEME_FIELDS, DecorationMerge)
    [[nodiscard]] QString toString() const
    {
        // The core macro supplies no text form, so it is written out here. Absent fields are left
        // out and canMerge is not shown, so a record with no fields set prints as
        // TovrilMenubarTheme() whatever its canMerge.
        return record::fieldsText(QStringLiteral("TovrilMenubarTheme"), *this);
    }
    // Counts the listed fields without canMerge. It is a plain number, so adding or removing a
    // field means changing it by hand.
    static constexpr int declaredFieldCount = 13;
};

} // namespace tovril
