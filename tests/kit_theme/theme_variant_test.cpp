/*
 * Pins the numbers and colours that the default theme variant derives from a colour scheme, an md
 * radius and a text theme, and the differences its no-secondary-border subclass makes. The two
 * helpers build both looks from the slate scheme, and the tests then read theme records from them
 * and compare them with literals or with the other look. Many checks reach the subclass through a
 * reference or pointer to the base class, so they also cover overriding. The variants are built
 * afresh in each test that uses them, so no state passes between tests and their order is free.
 */
#include "packages/tovril/src/theme/themes/variant.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tovril;

namespace {

// The md radius is a parameter because the radii, the field ring and variant equality depend on
// it. The default of 8 is the value behind the literals 10, 8 and 14 in the radius test.
TovrilDefaultThemeVariant defaultLook(bool dark, double md = 8)
{
    return TovrilDefaultThemeVariant(
        (dark ? TovrilSlateColorScheme::dark() : TovrilSlateColorScheme::light()).applyAccent(),
        BorderRadius::circular(md), TovrilTextTheme());
}

// Uses the same accented scheme, md of 8 and text theme as defaultLook, so a difference between
// the two looks comes from the class and not from its inputs.
TovrilDefaultThemeNoSecondaryBorderVariant noSecondaryLook(bool dark = false)
{
    return TovrilDefaultThemeNoSecondaryBorderVariant(
        (dark ? TovrilSlateColorScheme::dark() : TovrilSlateColorScheme::light()).applyAccent(),
        BorderRadius::circular(8), TovrilTextTheme());
}

// Folds three cases into nullopt: no decoration, a decoration without a border, and a border
// without padding. A row that expects nullopt therefore doesn't tell which of them held.
std::optional<Insets> borderPadding(const std::optional<TovrilDecoration>& decoration)
{
    return decoration && decoration->border ? decoration->border->padding : std::nullopt;
}

} // namespace

TEST(theme_variants, FocusReserveOnlyInTheNoSecondaryBorderLook)
{
    const TovrilDefaultThemeVariant plain = defaultLook(false);
    const TovrilDefaultThemeNoSecondaryBorderVariant noRing = noSecondaryLook();
    struct Row {
        double width;
        std::optional<Insets> expected;
    };
    for (const Row& row : { Row { 0, Insets::all(2) }, Row { 1, Insets::all(1) },
             Row { 1.5, Insets::all(0.5) }, Row { 2, std::nullopt }, Row { 3, std::nullopt } }) {
        EXPECT_EQ(noRing.focusReserve(row.width), row.expected) << row.width;
        EXPECT_EQ(plain.focusReserve(row.width), std::nullopt) << row.width;
    }
}

// Reads the same record from both looks. The default look must have no border padding, while the
// other look carries the amount that focusReserve gives for the border width: 2 matches a width of
// 0 and 1 matches a width of 1.
TEST(theme_variants, ControlBordersCarryTheReservedPadding)
{
    const TovrilDefaultThemeVariant plain = defaultLook(false);
    const TovrilDefaultThemeNoSecondaryBorderVariant noRing = noSecondaryLook();
    struct Row {
        const char* record;
        // A plain function pointer is enough because the lambdas below capture nothing. The
        // parameter is the base class, so one function serves both looks and the subclass result
        // arrives through its overrides.
        std::optional<Insets> (*padding)(const TovrilDefaultThemeVariant&);
        std::optional<Insets> reserved;
    };
    const Row rows[] = {
        { "primaryButton",
            [](const TovrilDefaultThemeVariant& v) {
                return borderPadding(v.primaryButtonTheme().decoration);
            },
            Insets::all(2) },
        { "ghostButton",
            [](const TovrilDefaultThemeVariant& v) { return borderPadding(v.ghostButtonTheme().decoration); },
            Insets::all(2) },
        { "outlineButton",
            [](const TovrilDefaultThemeVariant& v) {
                return borderPadding(v.outlineButtonTheme().decoration);
            },
            Insets::all(1) },
        { "input",
            [](const TovrilDefaultThemeVariant& v) { return borderPadding(v.inputTheme().decoration); },
            Insets::all(1) },
        { "select",
            [](const TovrilDefaultThemeVariant& v) { return borderPadding(v.selectTheme().decoration); },
            Insets::all(1) },
        { "textarea",
            [](const TovrilDefaultThemeVariant& v) { return borderPadding(v.textareaTheme().decoration); },
            Insets::all(1) },
        { "toggle",
            [](const TovrilDefaultThemeVariant& v) { return borderPadding(v.toggleTheme().decoration); },
            Insets::all(2) },
        { "outlineToggle",
            [](const TovrilDefaultThemeVariant& v) {
                return borderPadding(v.outlineToggleTheme().decoration);
            },
            Insets::all(1) },
        { "checkbox",
            [](const TovrilDefaultThemeVariant& v) { return borderPadding(v.checkboxTheme().decoration); },
            Insets::all(1) },
        { "radio",
            [](const TovrilDefaultThemeVariant& v) {
                // The radio row reads the checked decoration, whereas the focused border of the
                // unchecked one is compared in the next-but-one test.
                return borderPadding(v.radioTheme().checkedDecoration);
            },
            Insets::all(1) },
        { "inputOTP",
            [](const TovrilDefaultThemeVariant& v) { return borderPadding(v.inputOTPTheme().decoration); },
            Insets::all(1) },
        { "timePicker",
            [](const TovrilDefaultThemeVariant& v) { return borderPadding(v.timePickerTheme().decoration1); },
            Insets::all(1) },
        { "switch",
            [](const TovrilDefaultThemeVariant& v) { return borderPadding(v.switchTheme().decoration); },
            Insets::all(2) },
    };
    // The record name is streamed into both checks, since the row's function pointer would say
    // nothing useful in a failure message.
    for (const Row& row : rows) {
        EXPECT_EQ(row.padding(plain), std::nullopt) << row.record;
        EXPECT_EQ(row.padding(noRing), row.reserved) << row.record;
    }
}

// Tells apart an absent shadow list from a present but empty one. The plain toggle has the first
// and the outline toggle the second, in both brightnesses and both looks.
TEST(theme_variants, OnlyTheOutlineToggleCarriesAShadowList)
{
    for (bool dark : { false, true }) {
        const TovrilDefaultThemeVariant plain = defaultLook(dark);
        const TovrilDefaultThemeNoSecondaryBorderVariant noRing = noSecondaryLook(dark);
        // The cast gives both list elements the same pointer type; without it the braced list
        // would mix two types and the loop would not compile.
        for (const TovrilDefaultThemeVariant* variant :
            { &plain, static_cast<const TovrilDefaultThemeVariant*>(&noRing) }) {
            // The decoration is copied out, so the checks below don't depend on how long the
            // returned theme lives.
            const TovrilDecoration toggle = *variant->toggleTheme().decoration;
            EXPECT_FALSE(toggle.shadows.has_value()) << "dark " << dark;
            const TovrilDecoration outline = *variant->outlineToggleTheme().decoration;
            // There are two levels to pass before the list itself: the optional and the pointer
            // inside it. Both are asserted, not expected, because the next line dereferences them.
            ASSERT_TRUE(outline.shadows.has_value());
            ASSERT_NE(*outline.shadows, nullptr);
            EXPECT_TRUE((*outline.shadows)->empty());
        }
    }
    // So the plain toggle equals a record that sets no shadows at all.
    const TovrilDefaultThemeVariant plain = defaultLook(false);
    TovrilToggleTheme withoutShadows = plain.toggleTheme();
    // Clearing a field that is already empty must leave the record equal to a fresh one. If the
    // toggle began to carry an empty list, this reset would change it and the comparison below
    // would fail.
    withoutShadows.decoration->shadows.reset();
    EXPECT_EQ(plain.toggleTheme(), withoutShadows);
}

// Compares the overridden records in two ways: the changed fields against literals, and the
// remaining ones against the default look, so that an override which rebuilds a record and loses a
// field is noticed.
TEST(theme_variants, NoSecondaryBorderOverridesKeepTheRestOfTheRecord)
{
    const TovrilDefaultThemeVariant plain = defaultLook(false);
    const TovrilDefaultThemeNoSecondaryBorderVariant noRing = noSecondaryLook();
    // The colour can come from the default look because both looks here use the light scheme.
    const Color ring = plain.colorScheme().ring;

    // The field decoration: a transparent 2-pixel border that becomes ring-coloured when focused.
    EXPECT_EQ(
        noRing.decorationTheme().border, TovrilBorder::all({ .color = Color::transparent(), .width = 2 }));
    // The corner is the md radius of 8, not the control radius of 10 that the field ring is built
    // from.
    EXPECT_EQ(noRing.decorationTheme().focusedBorder,
        TovrilBorder::all({ .color = ring, .width = 2, .radius = BorderRadius::circular(8) }));
    // In spite of the class name, the secondary focused border of the field is kept as it is in
    // the default look.
    EXPECT_EQ(
        noRing.decorationTheme().secondaryFocusedBorder, plain.decorationTheme().secondaryFocusedBorder);
    EXPECT_FALSE(plain.decorationTheme().border.has_value());

    // Checkbox: colours and radius from the default, plus a focused border of width 2 alone.
    const TovrilDecoration box = *noRing.checkboxTheme().checkedDecoration;
    EXPECT_EQ(box.border->radius, BorderRadius::circular(4));
    EXPECT_EQ(box.border->top->color, plain.colorScheme().primary);
    // Neither a colour nor a radius is set here, so adding either to the checkbox override would
    // break the equality.
    EXPECT_EQ(box.focusedBorder, TovrilBorder::all({ .width = 2 }));

    // Radio: focused border rounded by the inner circle and a half (12).
    EXPECT_EQ(noRing.radioTheme().decoration->focusedBorder,
        TovrilBorder::all({ .width = 2, .radius = BorderRadius::circular(12) }));
    EXPECT_EQ(noRing.radioTheme().decoration->shape, BoxShape::circle);
    EXPECT_EQ(noRing.radioTheme().decoration->secondaryFocusedBorder,
        plain.radioTheme().decoration->secondaryFocusedBorder);

    // Calendar, time picker, tabs and switch: only the named values change.
    TovrilCalendarTheme calendar = plain.calendarTheme();
    // The expected record is a copy of the default with two values replaced. Comparing whole
    // records catches a change in a calendar field that isn't named here.
    calendar.value1 = 100;
    calendar.value2 = 130;
    EXPECT_EQ(noRing.calendarTheme(), calendar);

    const TovrilTimePickerTheme time = noRing.timePickerTheme();
    EXPECT_EQ(time.value1, 4.0);
    EXPECT_EQ(time.value3, 44.0);
    EXPECT_EQ(time.value5, 2.0);
    EXPECT_EQ(time.value6, 50.0);
    // value2 stands for the untouched part of the record, while decoration2 exists in this look
    // but is absent from the default one.
    EXPECT_EQ(time.value2, plain.timePickerTheme().value2);
    EXPECT_FALSE(plain.timePickerTheme().decoration2.has_value());
    EXPECT_EQ(time.decoration2->focusedBorder->padding, Insets::symmetric(1, 0));

    // The two borders differ in what they set: the resting one has an explicit width of 0, while
    // the focused one gives a radius and leaves the width out.
    const TovrilDecoration tab = *noRing.tabsTheme().decoration2;
    EXPECT_EQ(tab.border, TovrilBorder::all({ .width = 0, .radius = BorderRadius::circular(4) }));
    EXPECT_EQ(tab.focusedBorder, TovrilBorder::all({ .radius = BorderRadius::circular(4) }));

    const TovrilDecoration track = *noRing.switchTheme().decoration;
    // The track corner is 18.4 here, against about 13.8 in the default look, and the focused
    // border uses the same radius so that both follow one outline.
    EXPECT_EQ(track.border->radius, BorderRadius::circular(18.4));
    EXPECT_EQ(track.focusedBorder, TovrilBorder::all({ .width = 2, .radius = BorderRadius::circular(18.4) }));
    EXPECT_EQ(track.secondaryFocusedBorder, plain.switchTheme().decoration->secondaryFocusedBorder);

    // Context-menu items take the focused border of the field decoration.
    EXPECT_EQ(
        noRing.contextMenuTheme().itemDecoration->focusedBorder, noRing.decorationTheme().focusedBorder);
    EXPECT_FALSE(plain.contextMenuTheme().itemDecoration->focusedBorder.has_value());

    // Records the variant does not override are identical.
    EXPECT_EQ(noRing.primaryDialogTheme(), plain.primaryDialogTheme());
    EXPECT_EQ(noRing.sidebarTheme(), plain.sidebarTheme());
}

// Equality needs the same class as well as the same fields. The mixed pair is tried in both
// directions, because a check that merely accepted a subclass would answer differently depending
// on which side is asked.
TEST(theme_variants, VariantEqualityIsByClassAndFields)
{
    EXPECT_TRUE(defaultLook(false).equals(defaultLook(false)));
    // Equal variants must hash alike, or a hashed container would treat them as different keys.
    EXPECT_EQ(defaultLook(false).hash(), defaultLook(false).hash());
    EXPECT_FALSE(defaultLook(false).equals(noSecondaryLook()));
    EXPECT_FALSE(noSecondaryLook().equals(defaultLook(false)));
    EXPECT_TRUE(noSecondaryLook().equals(noSecondaryLook()));
    // The last two checks change one input at a time, first the scheme and then md from 8 to 6, so
    // each has to take part in the comparison.
    EXPECT_FALSE(defaultLook(false).equals(defaultLook(true)));
    EXPECT_FALSE(defaultLook(false).equals(defaultLook(false, 6)));
}

TEST(theme_variants, FillsAndWashesFollowTheSchemeBrightness)
{
    const TovrilDefaultThemeVariant light = defaultLook(false);
    const TovrilDefaultThemeVariant dark = defaultLook(true);

    // Dark input 0x26FFFFFF at 0.3 of its alpha, exactly.
    ASSERT_TRUE(dark.fieldFillColor().has_value());
    // 0x26 is 38, so the alpha is 38 / 255 * 0.3, about 0.0447. That is 11.4 steps of 255, a value
    // which eight-bit storage would round away, hence the comparison in floating point.
    EXPECT_EQ(*dark.fieldFillColor(), Color::fromArgbF(38.0 / 255.0 * 0.3, 1, 1, 1));
    EXPECT_FALSE(light.fieldFillColor().has_value());
    // With no field fill in the light scheme, the unchecked control falls back to a fully
    // transparent colour instead of an empty value.
    EXPECT_EQ(light.uncheckedControlFill(), Color(0x00000000));
    EXPECT_EQ(dark.uncheckedControlFill(), *dark.fieldFillColor());

    EXPECT_EQ(light.surfaceBorderColor(), Color(0xFF020817).withAlpha(0.1));
    EXPECT_EQ(dark.surfaceBorderColor(), Color(0xFFF8FAFC).withAlpha(0.1));
    EXPECT_EQ(dark.cardBorderColor(), dark.surfaceBorderColor());

    // Washing multiplies an alpha that is already below one; setting would replace it.
    EXPECT_EQ(*dark.outlineButtonTheme().hoverBackgroundColor, Color::fromArgbF(38.0 / 255.0 * 0.5, 1, 1, 1));
    EXPECT_EQ(*light.outlineButtonTheme().backgroundColor, light.colorScheme().background);
    EXPECT_EQ(
        *dark.destructiveButtonTheme().backgroundColor, dark.colorScheme().destructive.withAlphaScaled(0.2));
    EXPECT_EQ(*light.destructiveButtonTheme().backgroundColor,
        light.colorScheme().destructive.withAlphaScaled(0.1));
    // The dark scheme scales the input colour to 0.8 of its alpha, while the light scheme uses it
    // unscaled.
    EXPECT_EQ(*dark.switchTheme().color2, dark.colorScheme().input.withAlphaScaled(0.8));
    EXPECT_EQ(*light.switchTheme().color2, light.colorScheme().input);
    EXPECT_EQ(dark.outlineButtonTheme().decoration->border->top->color, dark.colorScheme().input);
    EXPECT_EQ(light.outlineButtonTheme().decoration->border->top->color, light.colorScheme().border);
}

// The ring sits 3 outside the shape, so a rounded corner grows by 3, from 10 to 13, to stay
// parallel. A square corner must stay at zero, since adding 3 would round it.
TEST(theme_variants, RingGrowsOnlyTheRoundedCorners)
{
    const TovrilDefaultThemeVariant look = defaultLook(false);
    const Radius ten = Radius::circular(10);
    const TovrilBorder ring = look.ringFor(BorderRadius::only(ten, ten, {}, {}));
    EXPECT_EQ(ring.radius, BorderRadius::only(Radius::circular(13), Radius::circular(13), {}, {}));
    EXPECT_EQ(ring.offset, 3.0);
    EXPECT_EQ(ring.top->width, 3.0);
    // The alpha of the ring colour is set to 0.5 here, not multiplied as for the washes.
    EXPECT_EQ(ring.left->color, look.colorScheme().ring.withAlpha(0.5));
    // The field ring is the ring of the control radius (10 → 13).
    EXPECT_EQ(look.decorationTheme().secondaryFocusedBorder, look.ringFor(BorderRadius::circular(10)));
}

// Fixes the radii that an md of 8 leads to, then follows them into the records that use them.
TEST(theme_variants, RadiiDeriveFromTheMdRadius)
{
    const TovrilDefaultThemeVariant look = defaultLook(false);
    EXPECT_EQ(look.controlRadius(), BorderRadius::circular(10));
    EXPECT_EQ(look.itemRadius(), BorderRadius::circular(8));
    EXPECT_EQ(look.cardRadius(), BorderRadius::circular(14));
    EXPECT_EQ(look.commandRadius(), BorderRadius::circular(14));
    EXPECT_EQ(look.menuItemHeight(), 28.0);
    // Sidebar surfaces take the smaller of lg and xl2 per corner: lg for a positive md ...
    EXPECT_EQ(look.sidebarTheme().radius2, BorderRadius::circular(10));
    // ... and xl2 once md is negative.
    EXPECT_EQ(defaultLook(false, -8).sidebarTheme().radius3, BorderRadius::circular(-16));
    // Calendar focus ring: the item radius plus 2.
    EXPECT_EQ(look.calendarTheme().decoration2->secondaryFocusedBorder->radius, BorderRadius::circular(10));
    // The button has the control radius, so its ring is 10 + 3 = 13, as ringFor gives it.
    EXPECT_EQ(
        look.destructiveButtonTheme().decoration->secondaryFocusedBorder->radius, BorderRadius::circular(13));
}

// The literals keep the last digits that double arithmetic leaves behind. Rewriting the formula in
// an algebraically equal form can give 1.2 in place of 1.1999999999999993 and fail here. The ring
// radius is again the border radius plus 3.
TEST(theme_variants, SwitchCornersKeepTheirDoubleArithmetic)
{
    const TovrilSwitchTheme theme = defaultLook(false).switchTheme();
    EXPECT_EQ(theme.value3, 1.1999999999999993);
    EXPECT_EQ(theme.decoration->border->radius, BorderRadius::circular(13.799999999999999));
    EXPECT_EQ(theme.decoration->secondaryFocusedBorder->radius, BorderRadius::circular(16.799999999999997));
}

// Checks what sets the button looks apart, then the values that all six share.
TEST(theme_variants, ButtonLooksByVariant)
{
    const TovrilDefaultThemeVariant look = defaultLook(false);
    const TovrilColorScheme& c = look.colorScheme();
    EXPECT_EQ(look.primaryButtonTheme().hoverBackgroundColor, c.primary.withAlphaScaled(0.8));
    // The secondary hover colour is a blend, 5 percent of the way to the foreground, whereas the
    // primary one fades its own alpha to 0.8.
    EXPECT_EQ(look.secondaryButtonTheme().hoverBackgroundColor, Color::lerp(c.secondary, c.foreground, 0.05));
    EXPECT_FALSE(look.ghostButtonTheme().backgroundColor.has_value());
    EXPECT_FALSE(look.linkButtonTheme().decoration.has_value());
    EXPECT_EQ(look.linkButtonTheme().hoverTextDecoration, TextDecoration::underline);
    // The outline button holds an empty shadow list and the primary button holds none, the same
    // distinction as between the two toggles.
    EXPECT_EQ(look.outlineButtonTheme().shadows, constShadows({}));
    EXPECT_FALSE(look.primaryButtonTheme().shadows);
    for (const TovrilButtonTheme& theme :
        { look.primaryButtonTheme(), look.secondaryButtonTheme(), look.destructiveButtonTheme(),
            look.outlineButtonTheme(), look.ghostButtonTheme(), look.linkButtonTheme() }) {
        EXPECT_EQ(theme.gap, 6.0);
        EXPECT_EQ(theme.expands, false);
        EXPECT_EQ(theme.textStyle->fontSize, 14.0);
        EXPECT_EQ(theme.textStyle->fontWeight, FontWeight::w500);
    }
    const TovrilButtonSizesTheme sizes = look.buttonSizesTheme();
    EXPECT_EQ(sizes.entryFor(TovrilButtonSize::sm)->height, 28.0);
    EXPECT_EQ(sizes.entryFor(TovrilButtonSize::sm)->iconSize, 14.0);
    EXPECT_EQ(sizes.entryFor(TovrilButtonSize::icon)->width, 32.0);
    // A fixed width belongs to the icon size; lg leaves it unset.
    EXPECT_FALSE(sizes.entryFor(TovrilButtonSize::lg)->width.has_value());
}

// These records come from static functions that take no variant or scheme, so their values cannot
// follow the look.
TEST(theme_variants, FixedDefaultsIgnoreTheVariant)
{
    const TovrilDatePickerTheme picker = TovrilDatePickerTheme::fixedDefault();
    // The flag is needed on the nested error border too, not just on the decoration that holds it.
    EXPECT_FALSE(picker.decoration->canMerge);
    EXPECT_FALSE(picker.decoration->secondaryErrorBorder->canMerge);
    // A replacing decoration wins over whatever it is merged into.
    const TovrilDecoration field = defaultLook(false).inputTheme().decoration.value();
    EXPECT_EQ(field.merge(picker.decoration), *picker.decoration);
    EXPECT_EQ(TovrilSpinnerTheme::fixedDefault().duration, Duration(900'000));
    EXPECT_EQ(TovrilCollapsibleTheme::fixedDefault().curve, Curve::easeInOut());
}
