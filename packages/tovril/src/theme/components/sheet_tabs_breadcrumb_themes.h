#pragma once

// Theme records of the sheet, the tabs and the breadcrumb, which the system does not build;
// carried as data.

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

#define TOVRIL_SHEET_THEME_FIELDS(F)                                                                         \
    F(bool, flag)                                                                                            \
    F(BorderRadius, radius)

// The sheet; its default is one constant record.
struct TovrilSheetTheme {
    TOVRIL_RECORD(TovrilSheetTheme, TOVRIL_SHEET_THEME_FIELDS)
    // Declared fields, 2 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 50;
    // The default of every theme.
    [[nodiscard]] static TovrilSheetTheme fixedDefault();
};

#define TOVRIL_TABS_THEME_FIELDS(F)                                                                          \
    F(double, value)                                                                                         \
    F(DragStartBehavior, dragStart)                                                                          \
    F(Insets, insets1)                                                                                       \
    F(TovrilDecoration, decoration1)                                                                         \
    F(bool, flag)                                                                                            \
    F(Color, color1)                                                                                         \
    F(Color, color2)                                                                                         \
    F(Color, color3)                                                                                         \
    F(Color, color4)                                                                                         \
    F(Insets, insets2)                                                                                       \
    F(TovrilDecoration, decoration2)                                                                         \
    F(Color, color5)                                                                                         \
    F(Color, color6)                                                                                         \
    F(TextStyle, textStyle)                                                                                  \
    F(ShadowList, shadows)

// The tabs.
struct TovrilTabsTheme {
    TOVRIL_RECORD(TovrilTabsTheme, TOVRIL_TABS_THEME_FIELDS)
    // Declared fields, 15 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 36;
};

#define TOVRIL_BREADCRUMB_THEME_FIELDS(F)                                                                    \
    F(double, value1)                                                                                        \
    F(double, value2)                                                                                        \
    F(double, value3)                                                                                        \
    F(TextStyle, textStyle1)                                                                                 \
    F(TextStyle, textStyle2)                                                                                 \
    F(Color, color1)                                                                                         \
    F(Color, color2)                                                                                         \
    F(WrapAlignment, alignment)                                                                              \
    F(WrapCrossAlignment, crossAlignment)                                                                    \
    F(Color, color3)                                                                                         \
    F(Insets, insets1)                                                                                       \
    F(TextStyle, textStyle3)                                                                                 \
    F(Insets, insets2)                                                                                       \
    F(TovrilAnchorBase, anchor)                                                                              \
    F(double, value4)                                                                                        \
    F(Color, color4)

// The breadcrumb.
struct TovrilBreadcrumbTheme {
    TOVRIL_RECORD(TovrilBreadcrumbTheme, TOVRIL_BREADCRUMB_THEME_FIELDS)
    // Declared fields, 16 of them stored: the others are set by no look of this system and
    // read by no component, so they are always absent.
    static constexpr int declaredFieldCount = 20;
};

} // namespace tovril
