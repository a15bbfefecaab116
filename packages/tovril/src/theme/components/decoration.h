#pragma once

#include "packages/tovril/src/theme/components/record.h"
#include "packages/tovril/src/theme/text_style.h"
#include "packages/tovril/src/utils/border.h"
#include "packages/tovril/src/utils/box_shadow.h"

#include <vector>

namespace tovril {

enum class BoxShape { rectangle, circle };

enum class BlendMode {
    clear,
    src,
    dst,
    srcOver,
    dstOver,
    srcIn,
    dstIn,
    srcOut,
    dstOut,
    srcATop,
    dstATop,
    xorMode,
    plus,
    modulate,
    screen,
    overlay,
    darken,
    lighten,
    colorDodge,
    colorBurn,
    hardLight,
    softLight,
    difference,
    exclusion,
    multiply,
    hue,
    saturation,
    color,
    luminosity,
};

// An image painted in a decorated box. Nothing in this system sets one; it is carried so that a
// decoration keeps every field it declares. Switches at t = 0.5 when interpolated.
struct DecorationImage {
    QString source;
    double opacity = 1.0;

    friend bool operator==(const DecorationImage&, const DecorationImage&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(source, opacity); }
    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("DecorationImage(\"%1\", opacity: %2)").arg(source, formatNumber(opacity));
    }
};

// A linear gradient; declared by decorations, set by nothing in this system.
struct Gradient {
    Alignment begin = Alignment::centerLeft();
    Alignment end = Alignment::centerRight();
    std::vector<Color> colors {};
    std::vector<double> stops {};

    friend bool operator==(const Gradient&, const Gradient&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(begin, end, colors, stops); }
    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("Gradient(%1 colours)").arg(colors.size());
    }
};

// Decorations merge their borders too (component records replace a border field whole).
struct DecorationMerge {
    template <class T>
    static constexpr bool combines = record::CombinesInRecords<T> || std::is_same_v<T, TovrilBorder>;
};

#define TOVRIL_DECORATION_FIELDS(F)                                                                          \
    F(TextStyle, labelStyle)                                                                                 \
    F(TextStyle, errorLabelStyle)                                                                            \
    F(TovrilBorder, border)                                                                                  \
    F(TovrilBorder, focusedBorder)                                                                           \
    F(TovrilBorder, errorBorder)                                                                             \
    F(TovrilBorder, secondaryBorder)                                                                         \
    F(TovrilBorder, secondaryFocusedBorder)                                                                  \
    F(TovrilBorder, secondaryErrorBorder)                                                                    \
    F(TextStyle, errorStyle)                                                                                 \
    F(TextStyle, descriptionStyle)                                                                           \
    F(Insets, labelPadding)                                                                                  \
    F(Insets, descriptionPadding)                                                                            \
    F(Insets, errorPadding)                                                                                  \
    F(Color, color)                                                                                          \
    F(DecorationImage, image)                                                                                \
    F(ShadowList, shadows)                                                                                   \
    F(Gradient, gradient)                                                                                    \
    F(BlendMode, backgroundBlendMode)                                                                        \
    F(BoxShape, shape)                                                                                       \
    F(bool, hasError)                                                                                        \
    F(bool, disableSecondaryBorder)                                                                          \
    F(bool, fallbackToBorder)                                                                                \
    F(bool, fallbackToLabelStyle)

// How a control's box looks: primary and secondary (outward, the focus ring) borders for the
// normal, focused and error states, fill, image, shadows and shape, plus the styles and paddings
// of a form field's texts. A record of the family (record.h) whose merge also merges borders;
// shadows compare by identity. A non-merging decoration replaces whatever it is merged into.
struct TovrilDecoration {
    TOVRIL_RECORD_CORE(TovrilDecoration, TOVRIL_DECORATION_FIELDS, DecorationMerge)

    // Primary border for the state: focused falls back to the normal border.
    [[nodiscard]] const std::optional<TovrilBorder>& primaryBorder(bool focused) const
    {
        return focused && focusedBorder ? focusedBorder : border;
    }
    // Secondary border for the state: focused falls back to the normal secondary border.
    [[nodiscard]] const std::optional<TovrilBorder>& secondaryBorderFor(bool focused) const
    {
        return focused && secondaryFocusedBorder ? secondaryFocusedBorder : secondaryBorder;
    }

    // "TovrilDecoration(border: ..., focusedBorder: ..., ...)" with every field.
    [[nodiscard]] QString toString() const;
};

} // namespace tovril
