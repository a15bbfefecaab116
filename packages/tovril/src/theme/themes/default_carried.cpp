// Default looks of the records the theme carries for components this system does not build:
// form controls, layout and display components, date and time, command and sidebar, sheet, tabs
// and breadcrumb.

#include "packages/tovril/src/theme/themes/variant.h"

// GCC 12 at -O2 reports the optional members of a partly filled record temporary (the overrides
// merged below) as maybe uninitialised; measured as a false positive: every member of these
// aggregates is value-initialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace tovril {

using namespace std::chrono_literals;

namespace {

// The style's colour, or `color` where it has none.
TextStyle withFallbackColor(TextStyle style, const Color& color)
{
    // The style is taken by value, so the caller's stays as it was. Unlike copyWith with a colour,
    // this lets a colour already set on a text role survive and fills in only an absent one.
    if (!style.color)
        style.color = color;
    return style;
}

BorderRadius grownBy(const BorderRadius& radius, double amount)
{
    // Both radii of a corner grow by the same amount: 8 × 8 grown by 2 becomes 10 × 10. An outline
    // drawn that far outside a shape then stays parallel to it around the corners. A square corner
    // becomes rounded by the amount.
    return radius.mapCorners([amount](const Radius& r) { return Radius { r.x + amount, r.y + amount }; });
}

// Replaces the muted role's family in inputOTPTheme, so that its characters all take the same
// width.
const QString monospacedFamily = QStringLiteral("packages/tovril/GeistMono");

// The expressive ease of the accordion's chevron and content.
constexpr Curve accordionCurve = Curve::cubic(0.87, 0.0, 0.13, 1.0);

} // namespace

// ---- form controls -----------------------------------------------------------------------------

TovrilSliderTheme TovrilDefaultThemeVariant::sliderTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // Fields are named in the order the record declares them, as C++20 designated initialisers
    // require; one that is left out keeps its default. Two colours here are fixed opaque white and
    // do not follow the scheme, while color3, color4, color5 and color7 all derive from primary
    // and move together when it changes.
    return {
        .value1 = 0,
        .value2 = 1,
        .cursor1 = MouseCursor::click,
        .cursor2 = MouseCursor::forbidden,
        .color1 = Color(0xFFFFFFFF),
        .color2 = Color(0xFFFFFFFF),
        .color3 = c.primary,
        .color4 = wash(c.primary, 0.5),
        .color5 = c.primary,
        .color6 = fill(TovrilSurfaceFill::muted, c),
        .color7 = wash(c.primary, 0.5),
        .color8 = wash(c.muted, 0.5),
        .value3 = 4,
        .value4 = 6,
    };
}

TovrilTextareaTheme TovrilDefaultThemeVariant::textareaTheme() const
{
    // The border and the focus ring come from helpers, so a change to those helpers reaches this
    // field as well. Both text styles start out equal, from the muted role at 14; an override of
    // one does not carry over to the other.
    return {
        .decoration = TovrilDecoration {
            .border = reserving(textareaBorder(), 1),
            .secondaryFocusedBorder = ringFor(controlRadius()),
            .color = fieldFillColor(),
        },
        .insets1 = Insets::all(10),
        .textStyle1 = role(m_textTheme.muted, 14),
        .textStyle2 = role(m_textTheme.muted, 14),
        .insets2 = Insets::zero(),
        .value1 = 8,
        .value2 = 80,
        .value3 = 500,
        .flag = true,
        .insets3 = m_spacing.only(0, 2.5),
    };
}

TovrilInputOTPTheme TovrilDefaultThemeVariant::inputOTPTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // Used for the top, right and bottom sides of the border. The left side stays unset, so cells
    // placed edge to edge show one 1-pixel line between them instead of two.
    const TovrilBorderSide side { .color = c.input, .width = 1 };
    const BorderRadius control = controlRadius();
    // The corners are passed as top left, top right, bottom left, bottom right, and `{}` is a
    // square corner. radius1 therefore rounds the left end, radius2 the right end, radius3 all
    // corners and radius4 none: the shapes that a first, last, lone and inner cell of a joined row
    // need.
    return {
        .textStyle = m_textTheme.muted.copyWith({ .color = c.foreground, .fontFamily = monospacedFamily }),
        .value1 = 32,
        .value2 = 32,
        .decoration = TovrilDecoration {
            .border = TovrilBorder { .top = side, .right = side, .bottom = side },
            .focusedBorder = TovrilBorder::all({ .color = c.ring, .width = 1 }),
            .secondaryFocusedBorder
            = TovrilBorder::all({ .color = c.ring.withAlpha(m_style.ringAlpha), .width = 3, .offset = 3 }),
        },
        .radius1 = BorderRadius::only(control.topLeft, {}, control.bottomLeft, {}),
        .radius2 = BorderRadius::only({}, control.topRight, {}, control.bottomRight),
        .radius3 = control,
        .radius4 = BorderRadius::zero(),
    };
}

TovrilInputOTPTheme TovrilDefaultThemeNoSecondaryBorderVariant::inputOTPTheme() const
{
    // The class name in front of the call is essential: without it this function would call itself
    // without end.
    const TovrilInputOTPTheme base = TovrilDefaultThemeVariant::inputOTPTheme();
    // An absent decoration is replaced by an empty one, so the border can be read and written
    // without a further check.
    TovrilDecoration decoration = base.decoration.value_or(TovrilDecoration {});
    // Only the normal border is changed; the focused and secondary focused borders go along as the
    // base made them.
    if (decoration.border)
        decoration.border = reserving(*decoration.border, 1);
    // The decoration handed over is an edited copy of the base's own, not a fresh one, so its
    // other settings are part of what is merged.
    return base.merge(TovrilInputOTPTheme { .decoration = decoration });
}

// The width serves as a measure and as the choice of look: zero gives the plain toggle, with
// neither border colour nor shadow list, and any other width the outlined one.
TovrilToggleTheme TovrilDefaultThemeVariant::toggleThemeFor(double borderWidth) const
{
    const TovrilColorScheme& c = m_colorScheme;
    // An exact comparison is enough, as the two callers below pass the literals 0 and 1.
    const bool outlined = borderWidth != 0;
    // color1 to color3 start out equal, and so do color4 to color6. The colour and the shadows are
    // wrapped in std::optional inside the conditionals because both arms need a common type, which
    // a bare value and std::nullopt do not have.
    return {
        .color1 = c.muted,
        .color2 = c.muted,
        .color3 = c.muted,
        .color4 = c.foreground,
        .color5 = c.foreground,
        .color6 = c.foreground,
        .insets = Insets::symmetric(10, 0),
        .decoration = TovrilDecoration {
            .border = reserving(TovrilBorder::all({ .color = outlined ? std::optional(c.input) : std::nullopt,
                                    .width = borderWidth,
                                    .radius = controlRadius() }),
                borderWidth),
            // The outline toggle carries an empty list; the plain one none at all, so a record
            // merged into it that sets shadows is taken whole.
            .shadows = outlined ? std::optional(constShadows({})) : std::nullopt,
        },
        .textStyle = role(m_textTheme.small, 14, FontWeight::w500),
        .value1 = 6,
        .value2 = 32,
    };
}

// Zero still goes through `reserving` and still sets the control radius; only the colour and the
// shadows fall away.
TovrilToggleTheme TovrilDefaultThemeVariant::toggleTheme() const { return toggleThemeFor(0); }

// The same width of 1 is drawn and handed to `reserving`, so the two cannot drift apart.
TovrilToggleTheme TovrilDefaultThemeVariant::outlineToggleTheme() const { return toggleThemeFor(1); }

namespace {
// The switch's track: 32 × 18.4 around a 16-pixel thumb; its corners grow from half the height.
constexpr double switchHeight = 18.4;
// Together with the height this leaves 18.4 − 16 = 2.4 pixels, which switchTheme halves to 1.2 for
// value3, equal above and below the thumb.
constexpr double switchThumb = 16;
// 18.4 / 2 = 9.2, the radius at which the ends of the track are exact half circles.
constexpr double switchCorner = switchHeight / 2;
} // namespace

TovrilSwitchTheme TovrilDefaultThemeVariant::switchTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // 9.2 + 4.6 = 13.8, more than the half circle needs. The ring below adds its offset of 3 to
    // this and gets 16.8, so it runs parallel to the track.
    const double corner = switchCorner + switchCorner / 2;
    // color2 is the one field that asks for the mode: dark themes use a wash of the input colour,
    // light ones the colour as it is. The sizes are derived from the constants above, so a new
    // thumb or track height also moves value3 and the corners.
    return {
        .color1 = c.background,
        .color2 = isDark() ? wash(c.input, 0.8) : c.input,
        .color3 = c.primary,
        .value1 = 32,
        .value2 = switchHeight,
        .value3 = (switchHeight - switchThumb) / 2,
        .duration = 100ms,
        .decoration = TovrilDecoration {
            .border = TovrilBorder::all({ .width = 0, .radius = BorderRadius::circular(corner) }),
            .secondaryFocusedBorder
            = TovrilBorder::all({ .width = 3, .radius = BorderRadius::circular(corner + 3), .offset = 3 }),
        },
        .insets = m_spacing.directional(2),
    };
}

TovrilSwitchTheme TovrilDefaultThemeNoSecondaryBorderVariant::switchTheme() const
{
    // The full height of 18.4 serves as the radius, where the base look uses 13.8; both lie above
    // the 9.2 of a half circle.
    const BorderRadius round = BorderRadius::circular(switchHeight);
    // Only the decoration is given here, so sizes, colours and duration remain those of the base
    // look. The normal border has no width; the focused one is 2 wide and uses the same radius, so
    // the outline keeps its shape when focus arrives.
    return TovrilDefaultThemeVariant::switchTheme().merge(TovrilSwitchTheme {
        .decoration = TovrilDecoration {
            .border = reserving(TovrilBorder::all({ .width = 0, .radius = round }), 0),
            .focusedBorder = TovrilBorder::all({ .width = 2, .radius = round }),
        },
    });
}

TovrilKbdTheme TovrilDefaultThemeVariant::kbdTheme() const
{
    // The minimum width equals the height, so a single letter sits in a box at least 20 × 20, and
    // a longer label has only the width to grow in. The radius is the theme's own, so it follows
    // the theme's setting.
    return {
        .color1 = m_colorScheme.muted,
        .color2 = m_colorScheme.mutedForeground,
        .border = TovrilBorder::all({ .width = 0, .radius = m_radius }),
        .padding = Insets::symmetric(4, 0),
        .textStyle = role(m_textTheme.muted, 12, FontWeight::w500),
        .gap = 4,
        .minWidth = 20,
        .height = 20,
    };
}

// ---- layout and display ------------------------------------------------------------------------

TovrilAccordionTheme TovrilDefaultThemeVariant::accordionTheme() const
{
    // The icon's rotation and the record's own duration and curve are set separately but to the
    // same 300 ms and accordionCurve. They have to be changed together, or the chevron and the
    // content run out of step. The weight is written once more over the result of `role`, which
    // makes w500 final whatever the role brings.
    return {
        .icon = glyphs::chevronDown,
        .effects
        = constEffects({ AnimationEffect::rotate(0, 0.5).withDuration(300ms).withCurve(accordionCurve) }),
        .insets = m_spacing.only(4, 4),
        .flag1 = true,
        .textStyle
        = role(m_textTheme.list, 14, FontWeight::w500).copyWith({ .fontWeight = FontWeight::w500 }),
        .curve = accordionCurve,
        .duration = 300ms,
        .flag2 = false,
    };
}

// Static, so it has no colour scheme, radius or text theme to draw on; a value that depends on the
// theme cannot be added here.
TovrilCollapsibleTheme TovrilCollapsibleTheme::fixedDefault()
{
    return { .duration = 200ms, .curve = Curve::easeInOut(), .crossAlignment = CrossAxisAlignment::stretch };
}

TovrilEmptyTheme TovrilDefaultThemeVariant::emptyTheme() const
{
    // The content is centred on both axes, so it stays in the middle as the surrounding area
    // grows. The foreground is given as a colour of the record, not written into the two text
    // styles, so changing it here leaves those styles alone.
    return {
        .insets = Insets::symmetric(24, 48),
        .value1 = 8,
        .value2 = 40,
        .color = m_colorScheme.foreground,
        .textStyle1 = role(m_textTheme.large, 16, FontWeight::w500, 1.375),
        .textStyle2 = role(m_textTheme.muted, 14),
        .crossAlignment = CrossAxisAlignment::center,
        .alignment = MainAxisAlignment::center,
    };
}

TovrilResizableTheme TovrilDefaultThemeVariant::resizableTheme() const
{
    // The scheme's border colour is used twice, as the fill of the decoration and as the record's
    // own colour. An override of only one leaves the other at the scheme's value. The corner
    // radius is a fixed 4 and does not follow the theme's radius.
    return {
        .alignment = MainAxisAlignment::start,
        .crossAlignment = CrossAxisAlignment::center,
        .axisSize = MainAxisSize::max,
        .verticalOrder = VerticalDirection::down,
        .flag1 = false,
        .value1 = 8,
        .flag2 = true,
        .decoration = TovrilDecoration {
            .border = TovrilBorder::all({ .width = 0, .radius = BorderRadius::circular(4) }),
            .color = m_colorScheme.border,
            .disableSecondaryBorder = true,
        },
        .value2 = 10,
        .value3 = 1,
        .color = m_colorScheme.border,
    };
}

TovrilSkeletonTheme TovrilDefaultThemeVariant::skeletonTheme() const
{
    // Both colours are the same muted tone, the second at an alpha of 0.4, so moving from one to
    // the other changes the opacity and not the hue. How strong the change looks therefore depends
    // on what lies behind.
    return {
        .color1 = m_colorScheme.muted,
        .color2 = m_colorScheme.muted.withAlpha(0.4),
        .radius = m_radius,
        .duration = 1500ms,
        .curve = Curve::easeInOut(),
        .flag = true,
    };
}

TovrilAvatarTheme TovrilDefaultThemeVariant::avatarTheme() const
{
    // The sides have to stay equal for the circle to fill the box; a caller who changes one should
    // change the other.
    return {
        .size = Size { 32, 32 }, .shape = ShapeBorder { ShapeKind::circle }, .color = m_colorScheme.muted
    };
}

TovrilPaginationTheme TovrilDefaultThemeVariant::paginationTheme() const
{
    // The muted role goes in as it is, with no size set here, so a theme that alters the role's
    // size alters this text too.
    return {
        .value = 4,
        .alignment = MainAxisAlignment::center,
        .count1 = 1,
        .count2 = 1,
        .flag = true,
        .textStyle = m_textTheme.muted,
    };
}

// ---- date and time -----------------------------------------------------------------------------

TovrilCalendarTheme TovrilDefaultThemeVariant::calendarTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // Shared by three of the styles below. Only the size changes, so the role's height factor
    // stays: with the default 20/14 the line is about 18.3 pixels. The fraction is kept in the
    // style and becomes 13 pixels when toQFont rounds it.
    const TextStyle dayStyle = m_textTheme.muted.copyWith({ .fontSize = 12.8 });
    // The focus border in decoration2 has an offset of 2 and grows the item radius by the same 2;
    // the numbers belong together, or the gap widens at the corners. textStyle5 to textStyle7 all
    // start from the small role, but textStyle6 keeps the role's weight, w500 by default, while
    // the other two go down to w400.
    return {
        .flag1 = false,
        .value1 = 64,
        .value2 = 64,
        .insets1 = m_spacing.symmetric(2),
        .insets2 = m_spacing.symmetric(2),
        .value3 = 28,
        .value4 = 16,
        .icon1 = glyphs::chevronLeft,
        .icon2 = glyphs::chevronRight,
        .insets3 = Insets::zero(),
        .value5 = 0.5,
        .decoration1 = TovrilDecoration { .border
            = TovrilBorder::all(
                { .color = c.border, .width = 1, .radius = m_radius, .padding = Insets::all(8) }) },
        .value6 = 16,
        .value7 = 16,
        .value8 = 28,
        .insets4 = m_spacing.only(0, 4),
        .value9 = 6,
        .textStyle1 = role(m_textTheme.small, 14, FontWeight::w500),
        .insets5 = m_spacing.only(0, 2),
        .textStyle2 = dayStyle,
        .textAlignment = TextAlign::center,
        .text = QStringLiteral("#"),
        .textStyle3 = dayStyle,
        .textStyle4 = dayStyle,
        .value10 = 28,
        .radius = m_radius,
        .value11 = 24,
        .value12 = 0.5,
        .insets6 = Insets::zero(),
        .decoration2
        = TovrilDecoration { .secondaryFocusedBorder = TovrilBorder::all({ .color = c.ring.withAlpha(0.5),
                                 .width = 2,
                                 .radius = grownBy(itemRadius(), 2),
                                 .offset = 2 }) },
        .textStyle5
        = m_textTheme.small.copyWith({ .color = c.primaryForeground, .fontWeight = FontWeight::w400 }),
        .textStyle6 = m_textTheme.small.copyWith({ .color = c.foreground }),
        .textStyle7 = m_textTheme.small.copyWith({ .color = c.foreground, .fontWeight = FontWeight::w400 }),
        .variant1 = TovrilButtonVariant::ghost,
        .variant2 = TovrilButtonVariant::primary,
        .variant3 = TovrilButtonVariant::secondary,
        .variant4 = TovrilButtonVariant::secondary,
        .value13 = 8,
        .value14 = 0,
        .textStyle8 = m_textTheme.muted,
        .variant5 = TovrilButtonVariant::ghost,
        .variant6 = TovrilButtonVariant::secondary,
        .flag2 = false,
        .flag3 = true,
        .flag4 = false,
        .count = 1,
        .flag5 = false,
        .flag6 = false,
    };
}

TovrilCalendarTheme TovrilDefaultThemeNoSecondaryBorderVariant::calendarTheme() const
{
    // Two values differ from the base look: value1 goes from 64 to 100 and value2 from 64 to 130.
    // Later changes to the base record reach this look too, except for these two.
    return TovrilDefaultThemeVariant::calendarTheme().merge(
        TovrilCalendarTheme { .value1 = 100, .value2 = 130 });
}

TovrilDatePickerTheme TovrilDatePickerTheme::fixedDefault()
{
    // A replacing decoration with replacing, empty borders: whatever a caller merges under it,
    // the picker's field shows no border of the theme.
    const TovrilBorder replacing { .canMerge = false };
    // The flag is turned off on the decoration and again on each of its six borders. A border slot
    // left out would be absent instead of an empty border that replaces, so a slot added to the
    // decoration needs an entry here as well.
    return {
        .icon = glyphs::calendar,
        .decoration = TovrilDecoration {
            .canMerge = false,
            .border = replacing,
            .focusedBorder = replacing,
            .errorBorder = replacing,
            .secondaryBorder = replacing,
            .secondaryFocusedBorder = replacing,
            .secondaryErrorBorder = replacing,
        },
        .flag = true,
        .variant = TovrilButtonVariant::outline,
        .value = 276,
        .alignment = MainAxisAlignment::start,
    };
}

TovrilTimePickerTheme TovrilDefaultThemeVariant::timePickerTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // The common start of textStyle1 and textStyle2, which then differ in one point: the first has
    // the foreground colour written over it, the second keeps whatever colour the role has.
    const TextStyle text = role(m_textTheme.muted, 14);
    // The shadow list is empty but present, as in the outline toggle, which is not the same as
    // leaving it out. textStyle3 changes only the size, so the small role's default factor of 1.0
    // gives a 12-pixel line.
    return {
        .axis = Axis::horizontal,
        .value1 = 8,
        .value2 = 4,
        .flag = true,
        .alignment1 = WrapAlignment::center,
        .alignment2 = WrapAlignment::center,
        .crossAlignment = WrapCrossAlignment::center,
        .value3 = 32,
        .value4 = 65,
        .value5 = 4,
        .textStyle1 = text.copyWith({ .color = c.foreground }),
        .textStyle2 = text,
        .textStyle3 = m_textTheme.small.copyWith({ .fontSize = 12 }),
        .value6 = 48,
        .insets = Insets::symmetric(10, 4),
        .decoration1 = TovrilDecoration {
            .border = reserving(TovrilBorder::all({ .color = c.input, .width = 1, .radius = controlRadius() }), 1),
            .color = fieldFillColor(),
            .shadows = constShadows({}),
        },
    };
}

TovrilTimePickerTheme TovrilDefaultThemeNoSecondaryBorderVariant::timePickerTheme() const
{
    const TovrilColorScheme& c = colorScheme();
    // Tightens some measures and widens others: value1 drops from 8 to 4 and value5 from 4 to 2,
    // while value3 rises from 32 to 44 and value6 from 48 to 50. decoration2 is not set by the
    // base look and is added here. Both its borders are 2 wide, so focus changes the colour
    // without changing the thickness; the focused one also brings a padding.
    return TovrilDefaultThemeVariant::timePickerTheme().merge(TovrilTimePickerTheme {
        .value1 = 4,
        .value3 = 44,
        .value5 = 2,
        .value6 = 50,
        .decoration2 = TovrilDecoration {
            .border = TovrilBorder::all({ .color = c.border, .width = 2, .radius = radius() }),
            .focusedBorder = TovrilBorder::all(
                { .color = c.ring, .width = 2, .radius = radius(), .padding = spacing().symmetric(0.25) }),
        },
    });
}

// ---- command and sidebar -----------------------------------------------------------------------

TovrilCommandTheme TovrilDefaultThemeVariant::commandTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // The weight is lowered after the role is applied, because the small role is w500 by default.
    // textStyle1 stays at w500 and so stands out from this style despite its smaller size.
    const TextStyle item = role(m_textTheme.small, 14).copyWith({ .fontWeight = FontWeight::w400 });
    // The LTRB values run left, top, right, bottom: insets2 ends with a bottom of 0 and insets3
    // has a top of 0, so two areas stacked in that order meet without a gap. Text colours are
    // taken from popoverForeground to match the popover background in color1; color3 is the
    // exception and pairs with the muted colour in color2.
    return {
        .color1 = c.popover,
        .decoration1 = TovrilDecoration { .border = TovrilBorder::all(
                                              { .color = surfaceBorderColor(), .width = 1, .radius = commandRadius() }) },
        .insets1 = Insets::zero(),
        .insets2 = Insets::fromLTRB(8, 8, 8, 0),
        .insets3 = Insets::fromLTRB(4, 0, 4, 4),
        .textStyle1 = role(m_textTheme.muted, 12, FontWeight::w500),
        .insets4 = Insets::symmetric(6, 4),
        .insets5 = Insets::symmetric(6, 4),
        .textStyle2 = item,
        .color2 = c.muted,
        .color3 = c.foreground,
        .color4 = c.popoverForeground,
        .radius1 = m_radius,
        .value1 = 8,
        .value2 = 400,
        .insets6 = m_spacing.only(6, 6),
        .textStyle3 = item.copyWith({ .color = c.popoverForeground }),
        .decoration2 = TovrilDecoration {
            .border = TovrilBorder::all({ .color = wash(c.input, 0.3), .width = 1, .radius = controlRadius() }),
            .color = fill(TovrilSurfaceFill::input30, c),
            .disableSecondaryBorder = true,
        },
        .value3 = 32,
        .color5 = wash(c.mutedForeground, 0.5),
        .value4 = 16,
        .value5 = 6,
        .insets7 = m_spacing.symmetric(2),
        .value6 = 288,
        .insets8 = Insets::all(4),
        .radius2 = controlRadius(),
        .value7 = 16,
    };
}

BorderRadius TovrilDefaultThemeVariant::sidebarSurfaceRadius() const
{
    const BorderRadius lg = radii().lg();
    const BorderRadius xl2 = radii().xl2();
    // Only the horizontal radii are compared, but the whole corner is returned, with the vertical
    // radius that belongs to it. On a tie the first argument, lg, is taken. With lg at 10 and xl2
    // at 18 the result is 10; if a theme's scale made xl2 8, it would be 8.
    auto pick = [](const Radius& a, const Radius& b) { return a.x <= b.x ? a : b; };
    // The choice is made corner by corner, so the result can mix both radii when lg is the smaller
    // at some corners and xl2 at others.
    return BorderRadius::only(pick(lg.topLeft, xl2.topLeft), pick(lg.topRight, xl2.topRight),
        pick(lg.bottomLeft, xl2.bottomLeft), pick(lg.bottomRight, xl2.bottomRight));
}

TovrilSidebarTheme TovrilDefaultThemeVariant::sidebarTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // Carries the card's foreground because the sidebar's background in color1 is the card colour;
    // the two should be changed as a pair. textStyle3 is the same style at size 12.
    const TextStyle item = role(m_textTheme.small, 14).copyWith({ .color = c.cardForeground });
    // Goes into five inset fields of the record, so a change here moves all of them.
    const Insets eight = Insets::all(8);
    // Goes into insets4, insets5 and insets8, which keeps the content of those three areas lined
    // up.
    const Insets sides = Insets::symmetric(8, 0);
    // radius2 with shadows1 and radius3 with shadows2 hold equal values, so the two surfaces look
    // alike until a caller overrides one. The shadows are the ones the style defines for tab
    // triggers, so a style that changes those changes the sidebar too. textStyle1 sits at an alpha
    // of 0.7 and is therefore fainter than the entries.
    return {
        .value1 = 256,
        .value2 = 48,
        .value3 = 288,
        .color1 = c.card,
        .color2 = c.cardForeground,
        .color3 = c.border,
        .color4 = c.accent,
        .color5 = c.accentForeground,
        .color6 = c.ring,
        .value4 = 2,
        .insets1 = eight,
        .insets2 = eight,
        .insets3 = eight,
        .value5 = 8,
        .value6 = 4,
        .value7 = 32,
        .insets4 = sides,
        .textStyle1 = role(m_textTheme.small, 12, FontWeight::w500)
                          .copyWith({ .color = c.cardForeground.withAlpha(0.7), .fontSize = 12 }),
        .value8 = 32,
        .value9 = 28,
        .value10 = 48,
        .insets5 = sides,
        .value11 = 8,
        .radius1 = m_radius,
        .textStyle2 = item,
        .textStyle3 = item.copyWith({ .fontSize = 12 }),
        .value12 = 16,
        .insets6 = Insets::symmetric(14, 0),
        .insets7 = Insets::symmetric(10, 2),
        .value13 = 28,
        .insets8 = sides,
        .textStyle4 = item,
        .textStyle5 = role(m_textTheme.small, 12, FontWeight::w500).copyWith({ .color = c.cardForeground }),
        .duration = 200ms,
        .curve = Curve::linear(),
        .insets9 = eight,
        .radius2 = sidebarSurfaceRadius(),
        .shadows1 = m_style.tabsTriggerShadows,
        .insets10 = eight,
        .radius3 = sidebarSurfaceRadius(),
        .shadows2 = m_style.tabsTriggerShadows,
    };
}

// ---- sheet, tabs, breadcrumb -------------------------------------------------------------------

TovrilSheetTheme TovrilSheetTheme::fixedDefault() { return { .flag = true, .radius = BorderRadius::zero() }; }

TovrilTabsTheme TovrilDefaultThemeVariant::tabsTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // The border in decoration1 has a colour but a width of 0, so the colour only shows once an
    // override supplies a width. The transparent color1 and color3 let the muted fill behind them
    // show through, while color2 and color4 cover it with the background colour.
    return {
        .value = 8,
        .dragStart = DragStartBehavior::start,
        .insets1 = Insets::all(3),
        .decoration1 = TovrilDecoration {
            .border = TovrilBorder::all({ .color = c.ring, .width = 0, .radius = controlRadius() }),
            .color = c.muted,
        },
        .flag = false,
        .color1 = Color::transparent(),
        .color2 = c.background,
        .color3 = Color::transparent(),
        .color4 = c.background,
        .insets2 = Insets::symmetric(6, 2),
        .decoration2 = TovrilDecoration { .border = TovrilBorder::all({ .width = 0, .radius = m_radius }) },
        .color5 = c.foreground,
        .color6 = c.foreground,
        .textStyle = role(m_textTheme.small, 14, FontWeight::w500),
        .shadows = m_style.tabsTriggerShadows,
    };
}

TovrilTabsTheme TovrilDefaultThemeNoSecondaryBorderVariant::tabsTheme() const
{
    // A fixed radius in place of the theme's own, so in this look the theme's radius setting does
    // not reach decoration2.
    const BorderRadius four = BorderRadius::circular(4);
    // The focused border names only its radius and leaves width and colour open for whatever it is
    // merged with. The normal border uses the same radius, so the corners stay put when focus
    // arrives.
    return TovrilDefaultThemeVariant::tabsTheme().merge(TovrilTabsTheme {
        .decoration2 = TovrilDecoration {
            .border = TovrilBorder::all({ .width = 0, .radius = four }),
            .focusedBorder = TovrilBorder::all({ .radius = four }),
        },
    });
}

TovrilBreadcrumbTheme TovrilDefaultThemeVariant::breadcrumbTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    // A colour that the theme's author gave the small role is kept. The default role has none, so
    // links then come out in mutedForeground.
    const TextStyle link = withFallbackColor(role(m_textTheme.small, 14), c.mutedForeground);
    // Mirrors `below`: the offset has the opposite sign and the alignments use the top edges
    // instead of the bottom ones. The vertical axis points down, so −4 shifts upwards.
    const TovrilAnchorAuto above {
        .offset = { 0, -4 },
        .followerAlignment = Alignment::topEnd(),
        .targetAlignment = Alignment::topStart(),
    };
    // The same distance of 4 as in `above`, downwards; change both together to keep the gap equal
    // on either side.
    const TovrilAnchorAuto below {
        .offset = { 0, 4 },
        .followerAlignment = Alignment::bottomEnd(),
        .targetAlignment = Alignment::bottomStart(),
    };
    // `below` is the preferred place and `above` the fallback, so the order of the two in the
    // anchor matters. textStyle3 gets its fallback colour from foreground, not mutedForeground,
    // and so differs from the two link styles as long as the role has no colour of its own.
    return {
        .value1 = 14,
        .value2 = 16,
        .value3 = 10,
        .textStyle1 = link,
        .textStyle2 = link,
        .color1 = c.mutedForeground,
        .color2 = c.foreground,
        .alignment = WrapAlignment::start,
        .crossAlignment = WrapCrossAlignment::center,
        .color3 = c.popover,
        .insets1 = m_spacing.all(1),
        .textStyle3 = withFallbackColor(role(m_textTheme.small, 14), c.foreground),
        .insets2 = m_spacing.symmetric(3, 2.5),
        .anchor = below.withFallback(above),
        .value4 = 4,
        .color4 = c.foreground,
    };
}

} // namespace tovril
