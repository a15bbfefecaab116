/*
 * Checks how border and decoration values merge, copy, interpolate, compare, hash, convert for
 * painting and print. Every test builds its values from literals and compares results as whole
 * values or field by field, sharing just two constant colours and a small side builder, so the
 * tests can run in any order. Borders come first because a decoration holds borders and hands
 * merging down to them: when both groups fail, start with the border tests. Failed comparisons
 * print the values through the PrintTo template of the support header.
 */
#include "kit_values_test_support.h"

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/utils/border.h"

#include <gtest/gtest.h>

using namespace tovril;

namespace {

// Leaves the stroke alignment empty, so comparing a merged side with this also checks that no
// alignment crept in.
TovrilBorderSide side(std::optional<Color> color, std::optional<double> width)
{
    return TovrilBorderSide { color, width, std::nullopt };
}

const Color red(0xFFFF0000);
const Color blue(0xFF0000FF);

} // namespace

TEST(values_Border, nonMergingArgumentReplacesEvenWhereItIsEmpty)
{
    const TovrilBorder theme = TovrilBorder::all(
        { .color = blue, .width = 1.0, .radius = BorderRadius::circular(8), .padding = Insets::all(2) });
    // Has one side and no radius or padding. Since the merge result must equal it, the theme's
    // other sides, radius and padding have to vanish instead of filling the gaps.
    const TovrilBorder constant { .canMerge = false, .bottom = side(red, 1.0) };
    EXPECT_EQ(theme.merge(constant), constant);
    EXPECT_FALSE(theme.merge(constant).canMerge);
    // Nothing to merge is different from an empty replacing border: the receiver comes back
    // unchanged.
    EXPECT_EQ(theme.merge(std::nullopt), theme);
}

TEST(values_Border, mergeCombinesSidesFieldByField)
{
    const TovrilBorder four
        = TovrilBorder::all({ .color = blue, .width = 1.0, .radius = BorderRadius::circular(8) });
    // The top side has a colour but no width and there is no radius, so each gap must be filled
    // from the receiver. The offset is the reverse case: the receiver has none and takes 3.0.
    const TovrilBorder topOnly { .top = side(red, std::nullopt), .offset = 3.0 };
    const TovrilBorder merged = four.merge(topOnly);
    // The argument's colour wins; the receiver's width stays where the argument has none.
    EXPECT_EQ(merged.top, side(red, 1.0));
    EXPECT_EQ(merged.right, four.right);
    EXPECT_EQ(merged.bottom, four.bottom);
    EXPECT_EQ(merged.left, four.left);
    EXPECT_EQ(merged.radius, four.radius);
    EXPECT_EQ(merged.offset, 3.0);
    EXPECT_TRUE(merged.canMerge);
    // A receiver without a side takes the argument's.
    EXPECT_EQ(TovrilBorder {}.merge(topOnly).top, topOnly.top);
}

TEST(values_Border, hasBorderOnceASideHasAWidth)
{
    // The width alone decides. Red with width 0 or with no width is no border, while a width of 1
    // counts even without a colour.
    EXPECT_FALSE(TovrilBorder {}.hasBorder());
    EXPECT_FALSE(TovrilBorder::all({ .color = red, .width = 0.0 }).hasBorder());
    EXPECT_FALSE(TovrilBorder::all({ .color = red }).hasBorder());
    EXPECT_TRUE((TovrilBorder { .left = side(std::nullopt, 1.0) }).hasBorder());
}

TEST(values_Border, convertsSidesForPainting)
{
    // Width 0 turns the style to none but keeps the colour, and a missing alignment becomes
    // inside.
    EXPECT_EQ(
        side(red, 0.0).toBorderSide(), (BoxBorderSide { red, 0, BorderStyle::none, StrokeAlign::inside }));
    // A missing colour is painted transparent. The side stays solid at width 2, because the style
    // follows the width and not the colour.
    EXPECT_EQ(side(std::nullopt, 2.0).toBorderSide(),
        (BoxBorderSide { Color::transparent(), 2, BorderStyle::solid, StrokeAlign::inside }));
    EXPECT_EQ((TovrilBorderSide { blue, 1.0, StrokeAlign::outside }).toBorderSide().strokeAlign,
        StrokeAlign::outside);

    const TovrilBoxBorder box = TovrilBorder { .top = side(red, 1.0) }.toBorder();
    EXPECT_EQ(box.top.style, BorderStyle::solid);
    // Sides that were never set become none(), so painting code gets four concrete sides.
    EXPECT_EQ(box.left, BoxBorderSide::none());
}

TEST(values_Border, radiusSafetyDecidesHowARoundedBorderIsPainted)
{
    struct Case {
        const char* what;
        TovrilBorder border;
        bool safe;
    };
    // The red side has the same width as the blue ones, so the colour alone makes that border
    // unsafe. The last case has widths 1 and 3 and two missing sides, yet is safe: invisible sides
    // are ignored and widths may differ.
    const Case cases[] = {
        { "uniform", TovrilBorder::all({ .color = blue, .width = 1.0 }), true },
        { "nothing visible", TovrilBorder {}, true },
        { "one red side",
            TovrilBorder::all({ .color = blue, .width = 1.0 }).copyWith({ .top = side(red, 1.0) }), false },
        { "visible sides share a colour", TovrilBorder { .top = side(blue, 1.0), .bottom = side(blue, 3.0) },
            true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.border.toBorder().radiusSafeForSuper(), c.safe) << c.what;
    // A solid side of width 0 cannot be drawn as one outline.
    TovrilBoxBorder zeroSolid = TovrilBorder { .top = side(blue, 1.0) }.toBorder();
    // Set by hand because toBorderSide() gives a side of width 0 the style none, so this
    // combination cannot come from converting a TovrilBorder.
    zeroSolid.bottom = BoxBorderSide { blue, 0, BorderStyle::solid, StrokeAlign::inside };
    EXPECT_FALSE(zeroSolid.radiusSafeForSuper());
}

TEST(values_Border, lerpTreatsAMissingBorderAsNone)
{
    const TovrilBorder a = TovrilBorder::all(
        { .color = blue, .width = 2.0, .radius = BorderRadius::circular(8), .offset = 4.0 });
    const TovrilBorder b
        = TovrilBorder::all({ .color = red, .width = 4.0, .radius = BorderRadius::circular(4) });
    EXPECT_EQ(TovrilBorder::lerp(a, b, 0.0), a.copyWith({ .offset = 4.0 }));
    // Halfway, the width is (2 + 4) / 2 = 3, the radius (8 + 4) / 2 = 6 and the offset (4 + 0) / 2
    // = 2.
    EXPECT_EQ(TovrilBorder::lerp(a, b, 0.5)->top->width, 3.0);
    EXPECT_EQ(TovrilBorder::lerp(a, b, 0.5)->radius, BorderRadius::circular(6));
    EXPECT_EQ(TovrilBorder::lerp(a, b, 0.5)->offset, 2.0); // a missing offset counts as 0

    // One present end is enough for a result, which shrinks towards nothing. At 0.25 three
    // quarters remain: width 2 * 0.75 = 1.5, alpha 1 * 0.75 and radius 8 * 0.75 = 6.
    const TovrilBorder fading = *TovrilBorder::lerp(a, std::nullopt, 0.25);
    EXPECT_EQ(fading.top->width, 1.5);
    EXPECT_DOUBLE_EQ(fading.top->color->alpha(), 0.75);
    EXPECT_EQ(fading.radius, BorderRadius::circular(6));
    EXPECT_FALSE(TovrilBorder::lerp(std::nullopt, std::nullopt, 0.5));

    TovrilBorder constant = b;
    constant.canMerge = false;
    // At 0.1 the values are still close to the merging end, yet the result already refuses to
    // merge. The flag does not wait for the halfway point as a decoration's shape does.
    EXPECT_FALSE(TovrilBorder::lerp(a, constant, 0.1)->canMerge);
    // Equality includes canMerge for borders.
    EXPECT_NE(constant, b);
    EXPECT_NE(constant.hash(), b.hash());
}

TEST(values_Border, textFormListsEveryField)
{
    // Pins the whole string, so adding, renaming or reordering a field in toString() fails here.
    // Missing values print as null and 1.0 keeps its decimal.
    EXPECT_EQ(TovrilBorder::all({ .width = 1.0 }).toString(),
        QStringLiteral("TovrilBorder(canMerge: true, padding: null, radius: null, "
                       "top: TovrilBorderSide(color: null, width: 1.0, strokeAlign: null), "
                       "right: TovrilBorderSide(color: null, width: 1.0, strokeAlign: null), "
                       "bottom: TovrilBorderSide(color: null, width: 1.0, strokeAlign: null), "
                       "left: TovrilBorderSide(color: null, width: 1.0, strokeAlign: null), offset: null)"));
}

TEST(values_Decoration, mergeReturnsTheReceiverForNothingAndTheArgumentWhenItDoesNotMerge)
{
    const TovrilDecoration field {
        .border = TovrilBorder::all({ .color = blue, .width = 1.0 }),
        .labelPadding = Insets::fromLTRB(0, 0, 0, 8),
        .color = red,
    };
    EXPECT_EQ(field.merge(std::nullopt), field);
    EXPECT_EQ(field.merge(field), field);

    // The two flags are separate: the inner one belongs to the border, the one set on the next
    // line to the whole decoration.
    TovrilDecoration replacing { .border = TovrilBorder { .canMerge = false } };
    replacing.canMerge = false;
    const TovrilDecoration replaced = field.merge(replacing);
    EXPECT_EQ(replaced, replacing);
    // The receiver's red must not shine through, although the argument has no colour.
    EXPECT_FALSE(replaced.color);
    EXPECT_FALSE(replaced.canMerge);

    // Merging the replacing one into something else, or copying it, yields a merging decoration.
    EXPECT_TRUE(replacing.merge(field).canMerge);
    // Even an empty copy resets the flag, so a copy meant to replace has to have canMerge set to
    // false again.
    EXPECT_TRUE(replacing.copyWith({}).canMerge);
}

TEST(values_Decoration, mergeMergesBordersAndTextStylesAndReplacesTheRest)
{
    TextStyle labelStyle;
    labelStyle.fontSize = 14;
    labelStyle.color = blue;
    const TovrilDecoration theme {
        .labelStyle = labelStyle,
        .border = TovrilBorder::all({ .color = blue, .width = 1.0, .radius = BorderRadius::circular(8) }),
        .secondaryFocusedBorder = TovrilBorder::all({ .color = blue, .width = 3.0, .offset = 3.0 }),
        .color = red,
        .shadows = constShadows({}),
    };
    // Holds a colour and no size, so the merged label must be red and still 14 in size.
    TextStyle redLabel;
    redLabel.color = red;
    // Kept in a variable because lists from newShadows() compare by identity; a second call with
    // the same contents would not equal the merged one.
    const ShadowList shadows = newShadows({ BoxShadow {} });
    const TovrilDecoration component {
        .labelStyle = redLabel,
        .border = TovrilBorder { .radius = BorderRadius::circular(4) },
        .color = blue,
        .shadows = shadows,
        .shape = BoxShape::circle,
    };
    const TovrilDecoration merged = theme.merge(component);
    EXPECT_EQ(merged.labelStyle->fontSize, 14.0);
    EXPECT_EQ(merged.labelStyle->color, red);
    // The component's border has a radius and no sides. The theme's blue sides survive, which
    // shows that borders are merged and not swapped.
    EXPECT_EQ(merged.border, theme.border->copyWith({ .radius = BorderRadius::circular(4) }));
    EXPECT_EQ(merged.secondaryFocusedBorder, theme.secondaryFocusedBorder);
    EXPECT_EQ(merged.color, blue);
    EXPECT_EQ(merged.shadows, shadows);
    EXPECT_EQ(merged.shape, BoxShape::circle);
}

TEST(values_Decoration, lerpKeepsAnAbsentEndOnlyAtItsOwnEnd)
{
    const TovrilDecoration a { .color = red, .shadows = constShadows({}), .shape = BoxShape::rectangle };
    const TovrilDecoration b {
        .color = blue, .shadows = newShadows({ BoxShadow {} }), .shape = BoxShape::circle
    };
    EXPECT_EQ(TovrilDecoration::lerp(a, std::nullopt, 0.0), a);
    // Unlike a border, a decoration does not fade towards a missing end. The result is already
    // empty at 0.001 and, in the other direction, still empty at 0.999.
    EXPECT_FALSE(TovrilDecoration::lerp(a, std::nullopt, 0.001));
    EXPECT_FALSE(TovrilDecoration::lerp(std::nullopt, b, 0.999));
    EXPECT_EQ(TovrilDecoration::lerp(std::nullopt, b, 1.0), b);

    const TovrilDecoration mid = *TovrilDecoration::lerp(a, b, 0.5);
    // Shadows and shape switch at 0.5 while the colour blends. Equality with b's list means that
    // very list was taken over, since a blended one would be a distinct list.
    EXPECT_EQ(mid.shadows, b.shadows);
    EXPECT_EQ(mid.shape, BoxShape::circle);
    EXPECT_EQ(mid.color, Color::lerp(red, blue, 0.5));
    EXPECT_EQ(TovrilDecoration::lerp(a, b, 0.49)->shape, BoxShape::rectangle);
}

TEST(values_Decoration, equalShadowContentsInDistinctListsAreNotEqual)
{
    const std::vector<BoxShadow> shadows { BoxShadow { Color(0x1A000000), { 0, 4 }, 6, -1 } };
    const TovrilDecoration a { .shadows = newShadows(shadows) };
    const TovrilDecoration b { .shadows = newShadows(shadows) };
    EXPECT_NE(a, b);
    // Shares the list of a instead of building another, which makes the two equal, and equal
    // values must hash alike.
    const TovrilDecoration c { .shadows = a.shadows };
    EXPECT_EQ(a, c);
    EXPECT_EQ(a.hash(), c.hash());
    // Lists from constShadows() are equal when their contents are, even across separate calls.
    const TovrilDecoration d { .shadows = constShadows(shadows) };
    const TovrilDecoration e { .shadows = constShadows(shadows) };
    EXPECT_EQ(d, e);
    EXPECT_EQ(d.hash(), e.hash());
}

TEST(values_Decoration, statesFallBackToTheNormalBorders)
{
    const TovrilBorder normal = TovrilBorder::all({ .width = 1.0 });
    const TovrilBorder ring = TovrilBorder::all({ .width = 3.0, .offset = 3.0 });
    // No focused border is set, so asking for the focused state must give the normal one.
    const TovrilDecoration plain { .border = normal, .secondaryBorder = normal };
    EXPECT_EQ(plain.primaryBorder(true), normal);
    EXPECT_EQ(plain.secondaryBorderFor(true), normal);
    const TovrilDecoration focusedRing = plain.copyWith({ .secondaryFocusedBorder = ring });
    EXPECT_EQ(focusedRing.secondaryBorderFor(true), ring);
    // The ring applies to the focused state alone; passing false still yields the normal border.
    EXPECT_EQ(focusedRing.secondaryBorderFor(false), normal);
}

TEST(values_Decoration, textFormFollowsTheFieldOrderOfDiagnostics)
{
    // The text starts with border although labelStyle is declared before it, as the initialisers
    // above show, so printing order must be kept apart from declaration order.
    const QString text = TovrilDecoration { .color = red }.toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("TovrilDecoration(border: null, focusedBorder: null,")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("fallbackToBorder: null, color: Color(0xffff0000), image: null")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("fallbackToLabelStyle: null, disableSecondaryBorder: null)")));
}
