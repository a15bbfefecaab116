// Default looks of the controls: buttons, badges, checkbox, radio, input, select and options.

#include "packages/tovril/src/theme/themes/variant.h"

namespace tovril {

using namespace std::chrono_literals;

namespace {

// Takes its four values by position so that the size table below reads as rows. Passing
// std::nullopt as the width leaves it unset, whereas 0 would be a real width.
TovrilButtonSizeTheme sizeEntry(double height, Insets padding, std::optional<double> width, double iconSize)
{
    return { .height = height, .padding = padding, .width = width, .iconSize = iconSize };
}

} // namespace

// ---- buttons -----------------------------------------------------------------------------------

TovrilButtonSizesTheme TovrilDefaultThemeVariant::buttonSizesTheme() const
{
    const Insets text = Insets::symmetric(10, 0);
    // Text sizes leave the width unset and pad 10 at the sides; icon sizes drop the padding and
    // repeat the height as the width to form a square. A 16-pixel icon then has 8 pixels around it
    // at 32, 6 at 28 and 10 at 36. Change the height and width of an icon entry together.
    return {
        .regular = sizeEntry(32, text, std::nullopt, 16),
        .sm = sizeEntry(28, text, std::nullopt, 14),
        .lg = sizeEntry(36, text, std::nullopt, 16),
        .icon = sizeEntry(32, Insets::zero(), 32, 16),
        .iconSm = sizeEntry(28, Insets::zero(), 28, 16),
        .iconLg = sizeEntry(36, Insets::zero(), 36, 16),
    };
}

// Supplies the decoration for the outline look (outlined) and for the primary and destructive
// looks (plain); secondary and ghost receive the plain one through the primary theme.
TovrilDecoration TovrilDefaultThemeVariant::buttonBody(bool outlined) const
{
    // A plain body still carries a zero-width border, because the corner radius is stored in the
    // border and would be lost with it. The second argument to reserving equals the border width
    // in both branches, 0 here and 1 below, so alter the two as a pair.
    if (!outlined)
        return { .border = reserving(TovrilBorder::all({ .width = 0, .radius = controlRadius() }), 0) };
    const Color line = isDark() ? m_colorScheme.input : m_colorScheme.border;
    return { .border
        = reserving(TovrilBorder::all({ .color = line, .width = 1, .radius = controlRadius() }), 1) };
}

// Base of four other looks: secondary, destructive, outline and ghost start from this theme and
// override parts of it, so a new gap or text style here reaches them too. The link look does not
// pass through it.
TovrilButtonTheme TovrilDefaultThemeVariant::primaryButtonTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    return {
        .backgroundColor = c.primary,
        .hoverBackgroundColor = wash(c.primary, 0.8),
        .foregroundColor = c.primaryForeground,
        .hoverForegroundColor = c.primaryForeground,
        .decoration = buttonBody(false),
        .gap = 6,
        .expands = false,
        .textStyle = role(m_textTheme.small, 14, FontWeight::w500),
    };
}

TovrilButtonTheme TovrilDefaultThemeVariant::secondaryButtonTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // The hover colour moves 5 % of the way from the fill towards the text colour, which darkens a
    // light fill under dark text and lightens a dark one under light text, with no test for the
    // mode. A channel of 240 with a foreground of 0 becomes 228.
    return primaryButtonTheme().copyWith({
        .backgroundColor = c.secondary,
        .hoverBackgroundColor = Color::lerp(c.secondary, c.foreground, 0.05),
        .foregroundColor = c.secondaryForeground,
        .hoverForegroundColor = c.secondaryForeground,
    });
}

TovrilButtonTheme TovrilDefaultThemeVariant::destructiveButtonTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    const bool dark = isDark();
    // Starts from the plain body that the primary look uses, so the decoration passed to copyWith
    // below keeps the border and its radius and gains a focus ring.
    TovrilDecoration body = buttonBody(false);
    // The ring sits 3 pixels out, so each corner radius grows by the same 3 to stay concentric
    // with the button: a corner of 8 gives a ring corner of 11. If the offset changes, change the
    // added radius with it.
    body.secondaryFocusedBorder = TovrilBorder::all({ .color = wash(c.destructive, dark ? 0.4 : 0.2),
        .width = 3,
        .radius = controlRadius().mapCorners([](const Radius& r) {
            return Radius { r.x + 3, r.y + 3 };
        }),
        .offset = 3 });
    // Hovering raises the tint by 0.1 in either mode, from 0.2 to 0.3 when dark and from 0.1 to
    // 0.2 when light, while the text keeps the full destructive colour.
    return primaryButtonTheme().copyWith({
        .backgroundColor = wash(c.destructive, dark ? 0.2 : 0.1),
        .hoverBackgroundColor = wash(c.destructive, dark ? 0.3 : 0.2),
        .foregroundColor = c.destructive,
        .hoverForegroundColor = c.destructive,
        .decoration = body,
    });
}

TovrilButtonTheme TovrilDefaultThemeVariant::outlineButtonTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    const bool dark = isDark();
    // The rest and hover fills come from m_style, with separate entries for light and dark, so
    // restyling this look fully means setting four values. The other looks take their backgrounds
    // straight from the colour scheme.
    return primaryButtonTheme().copyWith({
        .backgroundColor = fill(dark ? m_style.outlineButtonFillDark : m_style.outlineButtonFill, c),
        .hoverBackgroundColor
        = fill(dark ? m_style.outlineButtonHoverFillDark : m_style.outlineButtonHoverFill, c),
        .foregroundColor = c.foreground,
        .hoverForegroundColor = c.foreground,
        .shadows = constShadows({}),
        .decoration = buttonBody(true),
    });
}

TovrilButtonTheme TovrilDefaultThemeVariant::ghostButtonTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    TovrilButtonTheme theme = primaryButtonTheme();
    // The primary background has to be cleared on the copy itself, since the override below does
    // not name that field. Without the reset the ghost button would show the primary fill at rest.
    theme.backgroundColor.reset();
    return theme.copyWith({
        .hoverBackgroundColor = isDark() ? wash(c.muted, 0.5) : c.muted,
        .foregroundColor = c.foreground,
        .hoverForegroundColor = c.foreground,
    });
}

// Built from nothing rather than from the primary theme, so backgrounds and decoration stay unset
// and hovering shows as an underline. The gap, expands and text style repeat the primary values
// and must be kept in step by hand.
TovrilButtonTheme TovrilDefaultThemeVariant::linkButtonTheme() const
{
    return {
        .foregroundColor = m_colorScheme.primary,
        .hoverForegroundColor = m_colorScheme.primary,
        .hoverTextDecoration = TextDecoration::underline,
        .gap = 6,
        .expands = false,
        .textStyle = role(m_textTheme.small, 14, FontWeight::w500),
    };
}

// ---- badges ------------------------------------------------------------------------------------

Insets TovrilDefaultThemeVariant::badgePadding() const { return m_spacing.symmetric(2, 0.5); }

TovrilBadgeTheme TovrilDefaultThemeVariant::primaryBadgeTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // The hover background equals the resting one, so a badge does not react to the pointer. Looks
    // derived from this one must override or clear both, or the primary colour would appear on
    // hover.
    return {
        .shape = ShapeBorder { ShapeKind::stadium },
        .backgroundColor = c.primary,
        .hoverBackgroundColor = c.primary,
        .foregroundColor = c.primaryForeground,
        .padding = badgePadding(),
        .textStyle = role(m_textTheme.small, 12, FontWeight::w500),
    };
}

TovrilBadgeTheme TovrilDefaultThemeVariant::secondaryBadgeTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    return primaryBadgeTheme().copyWith({
        .backgroundColor = c.secondary,
        .hoverBackgroundColor = c.secondary,
        .foregroundColor = c.secondaryForeground,
    });
}

TovrilBadgeTheme TovrilDefaultThemeVariant::destructiveBadgeTheme() const
{
    // One tint serves both rest and hover. Its strengths, 0.2 dark and 0.1 light, match the
    // resting background of the destructive button.
    const Color fillColor = wash(m_colorScheme.destructive, isDark() ? 0.2 : 0.1);
    return primaryBadgeTheme().copyWith({
        .backgroundColor = fillColor,
        .hoverBackgroundColor = fillColor,
        .foregroundColor = m_colorScheme.destructive,
    });
}

TovrilBadgeTheme TovrilDefaultThemeVariant::outlineBadgeTheme() const
{
    // Both backgrounds inherited from the primary badge are cleared before copyWith, because the
    // override names neither; clearing just one would leave the primary fill in the other state.
    TovrilBadgeTheme theme = primaryBadgeTheme();
    theme.backgroundColor.reset();
    theme.hoverBackgroundColor.reset();
    // The line belongs to the shape, so the override has to repeat the stadium kind along with it.
    // Aligning the stroke inside keeps the badge's outer size the same as that of the borderless
    // looks.
    const BoxBorderSide line { m_colorScheme.border, 1, BorderStyle::solid, StrokeAlign::inside };
    return theme.copyWith({
        .shape = ShapeBorder { ShapeKind::stadium, line },
        .foregroundColor = m_colorScheme.foreground,
    });
}

// ---- checkbox and radio ------------------------------------------------------------------------

TovrilCheckboxTheme TovrilDefaultThemeVariant::checkboxTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // Both states use the same outline and differ in line colour alone, so ticking the box does
    // not change its geometry.
    auto box = [](const Color& line) {
        return TovrilDecoration {
            .border = TovrilBorder::all({ .color = line, .width = 1, .radius = BorderRadius::circular(4) }),
            .shadows = constShadows({}),
        };
    };
    return {
        .color = c.primary,
        .uncheckedColor = uncheckedControlFill(),
        .size = 16,
        .duration = 100ms,
        .decoration = box(c.input),
        .checkedDecoration = box(c.primary),
        .padding = m_spacing.directional(2),
        .checkboxPadding = m_spacing.only(0.25),
    };
}

TovrilCheckboxTheme TovrilDefaultThemeNoSecondaryBorderVariant::checkboxTheme() const
{
    auto box = [this](const Color& line) {
        return TovrilDecoration {
            .border = reserving(
                TovrilBorder::all({ .color = line, .width = 1, .radius = BorderRadius::circular(4) }), 1),
            .focusedBorder = TovrilBorder::all({ .width = 2 }),
            .shadows = constShadows({}),
        };
    };
    // The qualified call reaches the base implementation; an unqualified one would call this
    // override again without end. The merge replaces the two decorations and leaves size, duration
    // and paddings to the base.
    return TovrilDefaultThemeVariant::checkboxTheme().merge(TovrilCheckboxTheme {
        .decoration = box(colorScheme().input),
        .checkedDecoration = box(colorScheme().primary),
    });
}

// Focus ring shared by the checked and unchecked radio. Its strength and width follow m_style, and
// the radius of 9999 is far beyond half the control's size, which makes the ring round.
TovrilBorder TovrilDefaultThemeVariant::radioRing() const
{
    return TovrilBorder::all({ .color = m_colorScheme.ring.withAlpha(m_style.ringAlpha),
        .width = m_style.ringWidth,
        .radius = BorderRadius::circular(9999),
        .offset = 3 });
}

TovrilRadioTheme TovrilDefaultThemeVariant::radioTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // The dot takes primaryForeground because it lies on the primary fill of the checked
    // decoration. At 8 pixels inside a 16-pixel control it leaves 4 pixels on every side. Both
    // decorations need the ring, or focus would show in one state and not the other.
    return {
        .color = c.primaryForeground,
        .size = 16,
        .duration = 100ms,
        .decoration = TovrilDecoration { .border = TovrilBorder::all({ .color = c.input, .width = 1 }),
            .secondaryFocusedBorder = radioRing(),
            .color = uncheckedControlFill(),
            .shape = BoxShape::circle },
        .checkedDecoration
        = TovrilDecoration { .border = TovrilBorder::all({ .color = c.primary, .width = 1 }),
            .secondaryFocusedBorder = radioRing(),
            .color = c.primary,
            .shape = BoxShape::circle },
        .padding = m_spacing.directional(2),
        .circleSize = 8,
        .axis = Axis::vertical,
        .spacing = 4,
        .alignment = WrapAlignment::start,
        .runAlignment = WrapAlignment::start,
        .crossAxisAlignment = WrapCrossAlignment::start,
        .radioPadding = m_spacing.only(0.25),
    };
}

// Derives its decorations from the finished base theme instead of restating them, so fill, shape
// and line colours follow any change made there.
TovrilRadioTheme TovrilDefaultThemeNoSecondaryBorderVariant::radioTheme() const
{
    const TovrilRadioTheme base = TovrilDefaultThemeVariant::radioTheme();
    const double r = base.circleSize.value_or(8);
    auto adapt = [&](const std::optional<TovrilDecoration>& decoration) {
        // A missing decoration becomes an empty one, so the focused border below is still applied
        // to it.
        TovrilDecoration adapted = decoration.value_or(TovrilDecoration {});
        // The border is optional and must be tested before it is dereferenced; without one there
        // is nothing to reserve space for.
        if (adapted.border)
            adapted.border = reserving(*adapted.border, 1);
        // The radius is one and a half times the dot size: 8 + 4 = 12 with the base value. A
        // larger dot therefore enlarges the focus corner as well.
        adapted.focusedBorder
            = TovrilBorder::all({ .width = 2, .radius = BorderRadius::circular(r + r / 2) });
        return adapted;
    };
    return base.merge(TovrilRadioTheme {
        .decoration = adapt(base.decoration),
        .checkedDecoration = adapt(base.checkedDecoration),
    });
}

// ---- input, select, options --------------------------------------------------------------------

TovrilInputTheme TovrilDefaultThemeVariant::inputTheme() const
{
    // Typed text and placeholder share this one style, so the text does not shift or change size
    // when the first character replaces the placeholder.
    const TextStyle text = role(m_textTheme.muted, 14);
    return {
        .decoration = TovrilDecoration {
            .border = reserving(
                TovrilBorder::all({ .color = m_colorScheme.input, .width = 1, .radius = controlRadius() }), 1),
            .color = fieldFillColor(),
            .shadows = constShadows({}),
        },
        .padding = Insets::symmetric(10, 4),
        .style = text,
        .placeholderStyle = text,
        .alignment = Alignment::centerStart(),
        .placeholderAlignment = Alignment::centerStart(),
        .inputPadding = Insets::zero(),
        .gap = 8,
        .constraints = BoxConstraints { .minHeight = 32 },
    };
}

TovrilDefaultKeyboardToolbarTheme TovrilDefaultThemeVariant::defaultKeyboardToolbarTheme() const
{
    return { .color = m_colorScheme.accent };
}

TovrilSelectTheme TovrilDefaultThemeVariant::selectTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    const TovrilAnchorAuto below { .offset = { 0, 4 } };
    // Mirror image of the anchor below: the offset changes sign to keep the 4-pixel gap, and both
    // alignments move to the top edge. The lower anchor relies on the defaults of TovrilAnchorAuto
    // for its alignments.
    const TovrilAnchorAuto above {
        .offset = { 0, -4 },
        .followerAlignment = Alignment::topCenter(),
        .targetAlignment = Alignment::topCenter(),
    };
    // The minimum height of 32 equals that of the input and the height of a regular button, so the
    // three line up in a row; change them together. The popover is tried below first and falls
    // back to above.
    return {
        .popoverReverseDuration = 0ms,
        .decoration = TovrilDecoration {
            .border = TovrilBorder::all({ .color = c.input, .width = 1, .radius = controlRadius() }),
            .color = fieldFillColor(),
            .shadows = constShadows({}),
        },
        .minWidth = 128,
        .maxHeight = 384,
        .minHeight = 32,
        .padding = Insets::symmetric(10, 0),
        .optionsPadding = Insets::all(4),
        .showScrollToTopChevron = true,
        .showScrollToBottomChevron = true,
        .anchor = below.withFallback(above),
        .searchPadding = Insets::all(7.5),
        .popoverDecoration = TovrilDecoration {
            .border = TovrilBorder::all({ .color = surfaceBorderColor(), .width = 1, .radius = controlRadius() }),
            .color = c.popover,
            .shadows = m_style.popoverShadows,
        },
    };
}

TovrilSelectTheme TovrilDefaultThemeNoSecondaryBorderVariant::selectTheme() const
{
    // Restates the border of the base select, since reserving needs a whole border to work on.
    // Keep colour, width and radius equal to those in the base theme.
    const TovrilBorder border
        = TovrilBorder::all({ .color = colorScheme().input, .width = 1, .radius = controlRadius() });
    return TovrilDefaultThemeVariant::selectTheme().merge(
        TovrilSelectTheme { .decoration = TovrilDecoration { .border = reserving(border, 1) } });
}

TovrilOptionTheme TovrilDefaultThemeVariant::optionTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // Both text styles are coloured copies of this one, so highlighting an option changes its
    // colour and not its metrics.
    const TextStyle text = role(m_textTheme.muted, 14);
    return {
        .hoverBackgroundColor = c.accent,
        .padding = Insets::symmetric(6, 4),
        .radius = m_radius,
        .textStyle = text.copyWith({ .color = c.popoverForeground }),
        .hoverTextStyle = text.copyWith({ .color = c.accentForeground }),
        .iconColor = c.popoverForeground,
        .hoverIconColor = c.accentForeground,
    };
}

} // namespace tovril
