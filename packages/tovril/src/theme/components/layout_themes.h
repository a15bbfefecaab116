#pragma once

// Theme records of layout and display components the system does not build (accordion,
// collapsible, empty state, resizable panels, skeleton, avatar, pagination), carried as data.

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

#define TOVRIL_ACCORDION_THEME_FIELDS(F)                                                                     \
    F(IconGlyph, icon)                                                                                       \
    F(EffectList, effects)                                                                                   \
    F(Insets, insets)                                                                                        \
    F(bool, flag1)                                                                                           \
    F(TextStyle, textStyle)                                                                                  \
    F(Curve, curve)                                                                                          \
    F(Duration, duration)                                                                                    \
    F(bool, flag2)

// The accordion.
struct TovrilAccordionTheme {
    TOVRIL_RECORD(TovrilAccordionTheme, TOVRIL_ACCORDION_THEME_FIELDS)
    // Declared fields, 8 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 9;
};

#define TOVRIL_COLLAPSIBLE_THEME_FIELDS(F)                                                                   \
    F(Duration, duration)                                                                                    \
    F(Curve, curve)                                                                                          \
    F(CrossAxisAlignment, crossAlignment)

// The collapsible section; its default is one constant record.
struct TovrilCollapsibleTheme {
    TOVRIL_RECORD(TovrilCollapsibleTheme, TOVRIL_COLLAPSIBLE_THEME_FIELDS)
    // Declared fields, 3 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 5;
    // The default of every theme: 200 ms, ease-in-out, stretched across.
    [[nodiscard]] static TovrilCollapsibleTheme fixedDefault();
};

#define TOVRIL_EMPTY_THEME_FIELDS(F)                                                                         \
    F(Insets, insets)                                                                                        \
    F(double, value1)                                                                                        \
    F(double, value2)                                                                                        \
    F(Color, color)                                                                                          \
    F(TextStyle, textStyle1)                                                                                 \
    F(TextStyle, textStyle2)                                                                                 \
    F(CrossAxisAlignment, crossAlignment)                                                                    \
    F(MainAxisAlignment, alignment)

// The empty state.
struct TovrilEmptyTheme {
    TOVRIL_RECORD(TovrilEmptyTheme, TOVRIL_EMPTY_THEME_FIELDS)
    static constexpr int declaredFieldCount = 8;
};

#define TOVRIL_RESIZABLE_THEME_FIELDS(F)                                                                     \
    F(MainAxisAlignment, alignment)                                                                          \
    F(CrossAxisAlignment, crossAlignment)                                                                    \
    F(MainAxisSize, axisSize)                                                                                \
    F(VerticalDirection, verticalOrder)                                                                      \
    F(bool, flag1)                                                                                           \
    F(double, value1)                                                                                        \
    F(bool, flag2)                                                                                           \
    F(TovrilDecoration, decoration)                                                                          \
    F(double, value2)                                                                                        \
    F(double, value3)                                                                                        \
    F(Color, color)

// Resizable panels.
struct TovrilResizableTheme {
    TOVRIL_RECORD(TovrilResizableTheme, TOVRIL_RESIZABLE_THEME_FIELDS)
    // Declared fields, 11 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 14;
};

#define TOVRIL_SKELETON_THEME_FIELDS(F)                                                                      \
    F(Color, color1)                                                                                         \
    F(Color, color2)                                                                                         \
    F(BorderRadius, radius)                                                                                  \
    F(Duration, duration)                                                                                    \
    F(Curve, curve)                                                                                          \
    F(bool, flag)

// The loading skeleton.
struct TovrilSkeletonTheme {
    TOVRIL_RECORD(TovrilSkeletonTheme, TOVRIL_SKELETON_THEME_FIELDS)
    static constexpr int declaredFieldCount = 6;
};

#define TOVRIL_AVATAR_THEME_FIELDS(F)                                                                        \
    F(Size, size)                                                                                            \
    F(ShapeBorder, shape)                                                                                    \
    F(Color, color)

// The avatar.
struct TovrilAvatarTheme {
    TOVRIL_RECORD(TovrilAvatarTheme, TOVRIL_AVATAR_THEME_FIELDS)
    // Declared fields, 3 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 4;
};

#define TOVRIL_PAGINATION_THEME_FIELDS(F)                                                                    \
    F(double, value)                                                                                         \
    F(MainAxisAlignment, alignment)                                                                          \
    F(int, count1)                                                                                           \
    F(int, count2)                                                                                           \
    F(bool, flag)                                                                                            \
    F(TextStyle, textStyle)

// The pagination row.
struct TovrilPaginationTheme {
    TOVRIL_RECORD(TovrilPaginationTheme, TOVRIL_PAGINATION_THEME_FIELDS)
    static constexpr int declaredFieldCount = 6;
};

} // namespace tovril
