// Default looks of overlays and display components: popover, tooltip, menus, toasts, sonner,
// progress, alerts, card, separator, table and dialogs.

#include "packages/tovril/src/theme/themes/variant.h"

namespace tovril {

using namespace std::chrono_literals;

namespace {

// Centred below the target with a 4-pixel gap, above it when there is no room below.
TovrilAnchorAuto belowElseAbove()
{
    // A negative y moves the panel up, away from the target's top edge. Both alignments have to be
    // given here, while the placement below relies on the defaults of TovrilAnchorAuto.
    const TovrilAnchorAuto above {
        .offset = { 0, -4 },
        .followerAlignment = Alignment::topCenter(),
        .targetAlignment = Alignment::topCenter(),
    };
    return TovrilAnchorAuto { .offset = { 0, 4 } }.withFallback(above);
}

// Centred above the target with a 4-pixel gap, below it when there is no room above.
TovrilAnchorAuto aboveElseBelow()
{
    const TovrilAnchorAuto above {
        .offset = { 0, -4 },
        .followerAlignment = Alignment::topCenter(),
        .targetAlignment = Alignment::topCenter(),
    };
    // Repeats the two placements of belowElseAbove with the order swapped, so a new gap has to be
    // entered in both functions.
    return above.withFallback(TovrilAnchorAuto { .offset = { 0, 4 } });
}

// A panel's entrance: fade in, grow from 95 %, rise 2 pixels.
std::vector<AnimationEffect> panelEntrance()
{
    // Sets no durations; the popover fills in its own and the tooltip passes the effects on as
    // they are. The movement starts at y = 2 and ends at 0, so the panel settles exactly on its
    // anchored position.
    return { AnimationEffect::fade(0, 1), AnimationEffect::scale(0.95, 1),
        AnimationEffect::move({ 0, 2 }, { 0, 0 }) };
}

} // namespace

// ---- popover, tooltip, menus -------------------------------------------------------------------

TovrilPopoverTheme TovrilDefaultThemeVariant::popoverTheme() const
{
    // Each call builds a new vector, so the durations written here do not reach the tooltip, which
    // uses the same entrance.
    std::vector<AnimationEffect> effects = panelEntrance();
    // The loop must bind by reference, or it would time copies and leave the vector unchanged. It
    // also has to run before the vector is moved into the theme. The 150 ms match the reverse
    // duration, so opening and closing take equally long.
    for (AnimationEffect& effect : effects)
        effect.duration = 150ms;
    return {
        .effects = constEffects(std::move(effects)),
        .shadows = m_style.popoverShadows,
        .padding = Insets::all(10),
        .decoration = TovrilDecoration {
            .border = TovrilBorder::all({ .color = surfaceBorderColor(), .width = 1, .radius = controlRadius() }),
            .color = m_colorScheme.popover,
            .shadows = m_style.popoverShadows,
        },
        .anchor = belowElseAbove(),
        .reverseDuration = 150ms,
        .textStyle = role(m_textTheme.muted, 14),
    };
}

TovrilTooltipTheme TovrilDefaultThemeVariant::tooltipTheme() const
{
    using S = TovrilHoverStrategy;
    // The colours are inverted: the scheme's foreground fills the panel and its background colours
    // the text, which gives contrast in light and dark mode without a test. The line height is a
    // multiple of the font size, so 16 / 12 at size 12 makes a 16-pixel line; change the font size
    // and the divisor together.
    return {
        .effects = constEffects(panelEntrance()),
        .anchor = aboveElseBelow(),
        .padding = m_spacing.symmetric(3, 1.5),
        .decoration = TovrilDecoration {
            .border = TovrilBorder::all({ .width = 0, .radius = m_radius }),
            .color = m_colorScheme.foreground,
        },
        .hoverStrategies = TovrilHoverStrategies {
            .hover = { S::onTap, S::onLongPressDown, S::onLongPressStart },
            .unhover = { S::onTap, S::onTapOutside, S::onLongPressUp, S::onLongPressEnd, S::onLongPressCancel },
        },
        .duration = 300ms,
        .reverseDuration = 0ms,
        .textStyle = m_textTheme.muted.copyWith(
            { .color = m_colorScheme.background, .fontSize = 12, .fontWeight = FontWeight::w400, .height = 16.0 / 12.0 }),
        .maxWidth = 320,
        .showArrow = true,
        .arrowSize = 10,
        .arrowRadius = 2,
    };
}

TovrilContextMenuTheme TovrilDefaultThemeVariant::contextMenuTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // Label and shortcut-side text each get one base style, and the normal and selected versions
    // are coloured copies of it. Selecting an item therefore changes no text metrics and the row
    // does not move.
    const TextStyle label = role(m_textTheme.muted, 14);
    const TextStyle trailing = role(m_textTheme.muted, 12, FontWeight::w500, 1.0);
    // The outer padding is 4 at top and bottom and 0 at the sides, while each item adds 4 at its
    // own sides, so a highlight can be inset from the panel edge. Both secondary borders of the
    // item are given as empty borders with canMerge off instead of being left out. The destructive
    // wash uses the same 0.2 and 0.1 strengths as the destructive button at rest.
    return {
        .constraints = BoxConstraints { .minWidth = 128 },
        .padding = Insets::fromLTRB(0, 4, 0, 4),
        .leadingPadding = m_spacing.directional(0, 2),
        .trailingPadding = m_spacing.directional(2, 0),
        .itemPadding = Insets::symmetric(4, 0),
        .duration = 100ms,
        .itemHeight = menuItemHeight(),
        .buttonVariant = TovrilButtonVariant::ghost,
        .itemDecoration = TovrilDecoration {
            .border = TovrilBorder::all({ .width = 0, .radius = m_radius }),
            .secondaryBorder = TovrilBorder { .canMerge = false },
            .secondaryFocusedBorder = TovrilBorder { .canMerge = false },
        },
        .textStyle = label.copyWith({ .color = c.popoverForeground }),
        .selectedTextStyle = label.copyWith({ .color = menuItemHighlightForeground() }),
        .trailingTextStyle = trailing.copyWith({ .color = c.mutedForeground }),
        .selectedTrailingTextStyle = trailing.copyWith({ .color = c.accentForeground }),
        .destructiveColor = c.destructive,
        .destructiveWashColor = wash(c.destructive, isDark() ? 0.2 : 0.1),
        .selectedBackgroundColor = menuItemHighlight(),
        .decoration = TovrilDecoration {
            .border = TovrilBorder::all({ .color = surfaceBorderColor(), .width = 1, .radius = controlRadius() }),
            .color = menuSurfaceColor(),
            .shadows = m_style.popoverShadows,
        },
    };
}

TovrilContextMenuTheme TovrilDefaultThemeNoSecondaryBorderVariant::contextMenuTheme() const
{
    // The base call must stay qualified, or this override would call itself without end. The
    // item's zero-width border is stated again to carry the radius, and the focused border comes
    // from the general decoration theme, so menu items follow any change to it.
    return TovrilDefaultThemeVariant::contextMenuTheme().merge(TovrilContextMenuTheme {
        .itemDecoration = TovrilDecoration {
            .border = TovrilBorder::all({ .width = 0, .radius = radius() }),
            .focusedBorder = decorationTheme().focusedBorder,
        },
    });
}

TovrilMenubarTheme TovrilDefaultThemeVariant::menubarTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // The numbers add up to the height of a regular button: items of 24, padding of 3 twice and a
    // border of 1 twice make 32. The anchor's shift of -4 equals one padding plus one border, so
    // check it when either changes. Selected and hovered items share the muted background.
    return {
        .radius = controlRadius(),
        .padding = Insets::all(3),
        .border = TovrilBorder::all({ .color = c.border, .width = 1 }),
        .anchor = TovrilAnchor { Alignment::bottomStart(), Alignment::topStart(), { -4, 8 } },
        .buttonVariant = TovrilButtonVariant::ghost,
        .itemHeight = 24,
        .selectedBackgroundColor = c.muted,
        .hoverBackgroundColor = c.muted,
        .foregroundColor = c.foreground,
        .hoverForegroundColor = c.foreground,
        .itemDecoration = TovrilDecoration {
            .border = TovrilBorder::all({ .width = 0, .radius = m_radius }),
            .disableSecondaryBorder = true,
        },
    };
}

// ---- toasts, sonner, progress ------------------------------------------------------------------

TovrilToastTheme TovrilDefaultThemeVariant::toastTheme(const Color& background, const Color& text) const
{
    // Common body of both toast looks, which differ in nothing but the two colours passed in. The
    // title uses the text colour as given and the description uses it at 0.9 alpha, so a caller
    // supplies one text colour that is readable on its background.
    return {
        .backgroundColor = background,
        .closeIconData = glyphs::close,
        .alignment = Alignment::bottomRight(),
        .crossAxisAlignment = CrossAxisAlignment::center,
        .showCloseIconOnlyWhenHovered = true,
        .titleStyle = role(m_textTheme.muted, 14, FontWeight::w500).copyWith({ .color = text }),
        .descriptionStyle = role(m_textTheme.muted, 14).copyWith({ .color = text.withAlpha(0.9) }),
        .actionPadding = Insets::directional(16, 0, 0, 0),
        .border = TovrilBorder::all({ .color = surfaceBorderColor(), .width = 1 }),
        .shadows = m_style.dialogShadows,
        .padding = Insets::directional(24, 24, 32, 24),
        .mainAxisAlignment = MainAxisAlignment::spaceBetween,
        .mainAxisSize = MainAxisSize::max,
    };
}

TovrilToastTheme TovrilDefaultThemeVariant::primaryToastTheme() const
{
    return toastTheme(m_colorScheme.background, m_colorScheme.foreground);
}

TovrilToastTheme TovrilDefaultThemeVariant::destructiveToastTheme() const
{
    // Pairs the destructive fill with its own foreground, because the description is derived from
    // the text colour and would otherwise be drawn for the ordinary background.
    return toastTheme(m_colorScheme.destructive, m_colorScheme.destructiveForeground);
}

TovrilSonnerTheme TovrilDefaultThemeVariant::sonnerTheme() const
{
    // The outer padding goes through the spacing scale, while the gap and the collapsed offset are
    // plain numbers, so a change to the scale moves the stack from the edge without altering the
    // distances between toasts.
    return {
        .alignment = Alignment::bottomRight(),
        .padding = m_spacing.all(4),
        .expandedGap = 8,
        .collapsedOffset = 16,
        .collapsedScaleStep = 0.05,
        .animationDuration = 300ms,
        // The standard ease-out cubic, distinct from the plain ease-out of the button's slide.
        .animationCurve = Curve::cubic(0.215, 0.61, 0.355, 1.0),
    };
}

TovrilProgressTheme TovrilDefaultThemeVariant::progressTheme() const
{
    // The corner radius of 16 is far more than half the bar's height of 4, which rounds the ends
    // completely. It stays sufficient up to a height of 32.
    return {
        .backgroundColor = m_colorScheme.muted,
        .color = m_colorScheme.primary,
        .borderRadius = BorderRadius::circular(16),
        .height = 4,
    };
}

// Uses nothing from a variant, so the result is the same for every colour scheme and style. It
// sets no colour, which leaves that choice to the code that applies the theme.
TovrilSpinnerTheme TovrilSpinnerTheme::fixedDefault()
{
    return { .size = 16, .strokeWidth = 2, .duration = 900ms };
}

// ---- alerts, card, separator, table ------------------------------------------------------------

TovrilDecoration TovrilDefaultThemeVariant::alertDecoration() const
{
    // The inner padding is part of the border here, not a field of the alert theme, so replacing
    // the border would drop the padding and the radius with it. The radius is the large step of
    // the radii, where most controls in these themes use controlRadius.
    return {
        .border = TovrilBorder::all({ .color = m_colorScheme.border,
            .width = 1,
            .radius = radii().lg(),
            .padding = Insets::symmetric(10, 8) }),
        .color = m_colorScheme.card,
    };
}

Insets TovrilDefaultThemeVariant::alertIconPadding() const { return Insets::directional(0, 2, 8, 0); }

TovrilAlertTheme TovrilDefaultThemeVariant::primaryAlertTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // Base of the destructive alert, which keeps the decoration, icon padding, icon size and gap
    // set here. The text colours are the ones meant for a card, matching the card fill of the
    // decoration.
    return {
        .decoration = alertDecoration(),
        .iconPadding = alertIconPadding(),
        .iconColor = c.cardForeground,
        .titleStyle = role(m_textTheme.p, 14, FontWeight::w500).copyWith({ .color = c.cardForeground }),
        .descriptionStyle = role(m_textTheme.muted, 14).copyWith({ .color = c.mutedForeground }),
        .iconSize = 16,
        .titleDescriptionGap = 2,
    };
}

TovrilAlertTheme TovrilDefaultThemeVariant::destructiveAlertTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // Only the icon and text turn destructive; the card fill and the border colour stay those of
    // the primary alert. The two styles are rebuilt whole to change their colour, so their size
    // and weight have to be kept equal to the primary ones by hand.
    return primaryAlertTheme().copyWith({
        .iconColor = c.destructive,
        .titleStyle = role(m_textTheme.p, 14, FontWeight::w500).copyWith({ .color = c.destructive }),
        .descriptionStyle = role(m_textTheme.muted, 14).copyWith({ .color = c.destructive.withAlpha(0.9) }),
    });
}

TovrilCardTheme TovrilDefaultThemeVariant::cardTheme() const
{
    // The title's line height is 1.375 times 16, which is 22 pixels. The dialog theme uses the
    // same title and description styles and the same padding of 16, so edit both to keep cards and
    // dialogs alike. The header gets spaceBetween in its row, while the columns pack their content
    // at the start.
    return {
        .padding = Insets::all(16),
        .backgroundColor = m_colorScheme.card,
        .radius = cardRadius(),
        .border = TovrilBorder::all({ .color = cardBorderColor(), .width = 1 }),
        .shadows = m_style.cardShadows,
        .rowMainAxisAlignment = MainAxisAlignment::spaceBetween,
        .rowCrossAxisAlignment = CrossAxisAlignment::start,
        .columnMainAxisAlignment = MainAxisAlignment::start,
        .columnCrossAxisAlignment = CrossAxisAlignment::start,
        .rowMainAxisSize = MainAxisSize::min,
        .columnMainAxisSize = MainAxisSize::min,
        .titleStyle = role(m_textTheme.large, 16, FontWeight::w500, 1.375),
        .descriptionStyle = role(m_textTheme.muted, 14),
        .titleDescriptionGap = 4,
        .headerContentGap = 16,
    };
}

TovrilSeparatorTheme TovrilDefaultThemeVariant::separatorTheme() const
{
    return {
        .color = m_colorScheme.border,
        .thickness = 1,
        .horizontalMargin = m_spacing.symmetric(4, 0),
        .verticalMargin = m_spacing.symmetric(0, 4),
    };
}

TextStyle TovrilDefaultThemeVariant::tableHeaderStyle() const
{
    // The table footer repeats this role call instead of using this method, so a change to the
    // header weight or size does not reach the footer.
    return role(m_textTheme.muted, 14, FontWeight::w500);
}

TovrilTableTheme TovrilDefaultThemeVariant::tableTheme() const
{
    // Cells have a fixed height of 48 and no vertical padding, so the vertical position of the
    // content comes from the centred alignment. Body text differs from header and footer in that
    // it asks for no explicit weight.
    return {
        .diagonalDrag = DiagonalDragBehavior::none,
        .dragStart = DragStartBehavior::start,
        .keyboardDismiss = KeyboardDismissBehavior::manual,
        .cellAlignment = Alignment::centerLeft(),
        .cellHeight = 48,
        .cellPadding = Insets::symmetric(8, 0),
        .cellHeaderStyle = tableHeaderStyle(),
        .cellStyle = role(m_textTheme.muted, 14),
        .cellFooterStyle = role(m_textTheme.muted, 14, FontWeight::w500),
    };
}

// ---- dialogs -----------------------------------------------------------------------------------

TovrilDialogTheme TovrilDefaultThemeVariant::dialogTheme(bool closeButton) const
{
    // Holds what the two dialog looks share. The exit animation is the entrance with its end
    // points swapped, 0.95 to 1 against 1 to 0.95, so closing retraces opening; change both lists
    // together. Unlike panelEntrance there is no vertical movement. The border is stroked inside,
    // which keeps it within the dialog's own bounds.
    TovrilDialogTheme theme {
        .radius = dialogRadius(),
        .backgroundColor = m_colorScheme.popover,
        .stretchActionsWhenNarrow = true,
        .padding = Insets::all(16),
        .gap = 8,
        .animateIn = constEffects({ AnimationEffect::fade(0, 1), AnimationEffect::scale(0.95, 1) }),
        .animateOut = constEffects({ AnimationEffect::fade(1, 0), AnimationEffect::scale(1, 0.95) }),
        .constraints = BoxConstraints { .maxWidth = 512 },
        .border = TovrilBoxBorder::all({ dialogBorderColor(), 1, BorderStyle::solid, StrokeAlign::inside }),
        .shadows = m_style.dialogShadows,
        .squareCornersWhenNarrow = true,
        .titleStyle = role(m_textTheme.large, 16, FontWeight::w500, 1.375),
        .descriptionStyle = role(m_textTheme.muted, 14),
        .alignment = Alignment::center(),
        .mainAxisAlignment = MainAxisAlignment::start,
        .crossAxisAlignment = CrossAxisAlignment::start,
        .barrierColor = Color(0x1A000000),
        .barrierBlurSigma = 2,
    };
    // The close icon and the action spacing are set as a pair. Without a close button both fields
    // stay unset, so the alert dialog gets whatever applies to an empty field and not a value of
    // 0.
    if (closeButton) {
        theme.closeIconData = glyphs::close;
        theme.actionSpacing = 8;
    }
    return theme;
}

TovrilDialogTheme TovrilDefaultThemeVariant::primaryDialogTheme() const { return dialogTheme(true); }

// Leaves out the close icon, so the theme itself offers no dismiss control and the dialog's
// actions have to provide the way out.
TovrilDialogTheme TovrilDefaultThemeVariant::alertDialogTheme() const { return dialogTheme(false); }

} // namespace tovril
