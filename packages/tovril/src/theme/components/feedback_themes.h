#pragma once

// Theme records of the toast, the sonner, the progress bar and the spinner.

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

#define TOVRIL_TOAST_THEME_FIELDS(F)                                                                         \
    F(Color, backgroundColor)                                                                                \
    F(IconGlyph, closeIconData)                                                                              \
    F(Alignment, alignment)                                                                                  \
    F(Offset, offset)                                                                                        \
    F(Duration, duration)                                                                                    \
    F(EffectList, animateIn)                                                                                 \
    F(EffectList, animateOut)                                                                                \
    F(TextDirection, textDirection)                                                                          \
    F(CrossAxisAlignment, crossAxisAlignment)                                                                \
    F(bool, showCloseIconOnlyWhenHovered)                                                                    \
    F(TextStyle, titleStyle)                                                                                 \
    F(TextStyle, descriptionStyle)                                                                           \
    F(Insets, actionPadding)                                                                                 \
    F(TovrilBorder, border)                                                                                  \
    F(BorderRadius, radius)                                                                                  \
    F(ShadowList, shadows)                                                                                   \
    F(Insets, padding)                                                                                       \
    F(TovrilPosition, closeIconPosition)                                                                     \
    F(BoxConstraints, constraints)                                                                           \
    F(TovrilWidgetBuilder, closeIcon)                                                                        \
    F(MainAxisAlignment, mainAxisAlignment)                                                                  \
    F(MainAxisSize, mainAxisSize)

// One toast variant: box, close button, placement of the toaster, texts and content row. The
// offset, duration, effects, text direction, action padding, radius and constraints are carried;
// the toaster and the toast use their own fixed values for those.
struct TovrilToastTheme {
    TOVRIL_RECORD(TovrilToastTheme, TOVRIL_TOAST_THEME_FIELDS)
    static constexpr int declaredFieldCount = 22;
};

#define TOVRIL_SONNER_THEME_FIELDS(F)                                                                        \
    F(Alignment, alignment)                                                                                  \
    F(Insets, padding)                                                                                       \
    F(double, expandedGap)                                                                                   \
    F(double, collapsedOffset)                                                                               \
    F(double, collapsedScaleStep)                                                                            \
    F(Duration, animationDuration)                                                                           \
    F(Curve, animationCurve)

// The toast stack: placement, padding, gaps when expanded and collapsed, and the expansion.
struct TovrilSonnerTheme {
    TOVRIL_RECORD(TovrilSonnerTheme, TOVRIL_SONNER_THEME_FIELDS)
    static constexpr int declaredFieldCount = 7;
};

#define TOVRIL_PROGRESS_THEME_FIELDS(F)                                                                      \
    F(Color, backgroundColor)                                                                                \
    F(Color, color)                                                                                          \
    F(BorderRadius, borderRadius)                                                                            \
    F(double, height)

// The progress track and bar.
struct TovrilProgressTheme {
    TOVRIL_RECORD(TovrilProgressTheme, TOVRIL_PROGRESS_THEME_FIELDS)
    static constexpr int declaredFieldCount = 4;
};

#define TOVRIL_SPINNER_THEME_FIELDS(F)                                                                       \
    F(Color, color)                                                                                          \
    F(double, size)                                                                                          \
    F(double, strokeWidth)                                                                                   \
    F(Duration, duration)

// The spinner: arc colour, side, stroke and the time of one turn. Its default is the same
// record for every variant.
struct TovrilSpinnerTheme {
    TOVRIL_RECORD(TovrilSpinnerTheme, TOVRIL_SPINNER_THEME_FIELDS)
    static constexpr int declaredFieldCount = 4;
    // The default of every theme: side 16, stroke 2, one turn in 900 ms, no colour.
    [[nodiscard]] static TovrilSpinnerTheme fixedDefault();
};

} // namespace tovril
