/*
 * Pins the theme value types with plain numbers: style tokens, radii, spacing, breakpoints and
 * hover strategies. The tests share no fixture and no state; they build values, derive others with
 * copy, scale, lerp or copyWith, and compare the results. Much of the work is on equality and
 * hash, which have to follow contents where two objects hold the same data, and identity where a
 * hook is involved. Expected numbers are written out instead of computed, so a changed default or
 * factor shows up as a failure here.
 */
#include "kit_values_test_support.h"

#include "packages/tovril/src/theme/hover_strategies.h"
#include "packages/tovril/src/theme/radii.h"
#include "packages/tovril/src/theme/spacing.h"
#include "packages/tovril/src/theme/style.h"
#include "packages/tovril/src/utils/responsive.h"

#include <gtest/gtest.h>

using namespace tovril;

TEST(values_StyleTokens, quillaHoldsTheLookValues)
{
    const TovrilStyleTokens& q = TovrilStyleTokens::quilla();
    // Two calls give the same address, so quilla() hands out one shared object and a reference to
    // it can be kept and compared.
    EXPECT_EQ(&q, &TovrilStyleTokens::quilla());
    EXPECT_EQ(q.name, QStringLiteral("quilla"));
    EXPECT_EQ(q.toString(), QStringLiteral("TovrilStyleTokens(quilla)"));
    EXPECT_EQ(q.radiusToken2, TovrilRadiusToken::lg);
    EXPECT_EQ(q.spacingStep, 4.0);
    EXPECT_FALSE(q.optional14);
    EXPECT_EQ(q.ringWidth, 3.0);
    EXPECT_EQ(q.ringAlpha, 0.5);
    EXPECT_EQ(q.titleRole, tokens::role(16, FontWeight::w500, 1.375));
    EXPECT_EQ(q.bodyRole, tokens::role(14));
    ASSERT_EQ(q.popoverShadows->size(), 2u);
    // The shadow arguments are compared as a whole, so the negative spread of -1 here and -4 in
    // the dialog list matters as much as the colour.
    EXPECT_EQ((*q.popoverShadows)[0], tokens::shadow(0x1A000000, 0, 4, 6, -1));
    EXPECT_EQ((*q.dialogShadows)[1], tokens::shadow(0x1A000000, 0, 4, 6, -4));
    EXPECT_TRUE(q.controlShadows->empty());
    EXPECT_EQ(q.outlineButtonFillDark, TovrilSurfaceFill::input30);
    EXPECT_TRUE(q.flag36);
    EXPECT_EQ(q.buttonHeightSm, 28.0);
    EXPECT_EQ(q.menuMinWidth, 128.0);
    EXPECT_EQ(q.switchHeight, 18.4);
    EXPECT_EQ(q.fieldFill, TovrilSurfaceFill::none);
    EXPECT_EQ(q.tabsTriggerShadows->at(0), tokens::shadow(0x0D000000, 0, 1, 2, 0));
    EXPECT_EQ(q.metric124, 4.0);

    int fields = 0;
    // The visitor takes the value as auto because the fields differ in type. The count has to
    // match fieldCount, so a field added to one place and forgotten in the other fails here.
    TovrilStyleTokens::forEachField([&](const char*, auto) { ++fields; });
    EXPECT_EQ(fields, TovrilStyleTokens::fieldCount);
}

TEST(values_StyleTokens, compareShadowListsByContents)
{
    const TovrilStyleTokens& q = TovrilStyleTokens::quilla();
    TovrilStyleTokens copy = q;
    // A distinct list object with the same shadows.
    copy.popoverShadows = newShadows(*q.popoverShadows);
    // The copy starts out sharing the list pointer of q. If the two pointers were still equal
    // here, the comparison below could pass by address alone and prove nothing about contents.
    ASSERT_NE(copy.popoverShadows, q.popoverShadows);
    EXPECT_EQ(copy, q);
    EXPECT_EQ(copy.hash(), q.hash());

    TovrilStyleTokens other = q;
    // Changing one list out of many fields is enough to make the tokens unequal, and for these
    // values the hash moves as well.
    other.dialogShadows = newShadows({ tokens::shadow(0x1A000000, 0, 10, 15, -3) });
    EXPECT_NE(other, q);
    EXPECT_NE(other.hash(), q.hash());

    TovrilStyleTokens withoutMetric = q;
    // An empty optional differs from one that holds a number, so clearing a metric is not the same
    // as leaving it alone.
    withoutMetric.metric97 = std::nullopt;
    EXPECT_NE(withoutMetric, q);
}

TEST(values_Radii, scaleTheMdRadiusByFixedFactors)
{
    const TovrilRadii radii { BorderRadius::circular(8) };
    // The factors follow from the base of 8: 6 is 0.75 times, 10 is 1.25 times, 14 is 1.75 times
    // and 16 is twice the md radius.
    EXPECT_EQ(radii.sm(), BorderRadius::circular(6));
    EXPECT_EQ(radii.md, BorderRadius::circular(8));
    EXPECT_EQ(radii.lg(), BorderRadius::circular(10));
    EXPECT_EQ(radii.xl(), BorderRadius::circular(14));
    EXPECT_EQ(radii.xl2(), BorderRadius::circular(16));
    EXPECT_EQ(radii.forToken(TovrilRadiusToken::none), BorderRadius::zero());
    EXPECT_EQ(radii.forToken(TovrilRadiusToken::xl), radii.xl());

    // An elliptical corner keeps its ratio; each corner scales on its own.
    const TovrilRadii mixed { BorderRadius::only(
        Radius::elliptical(8, 4), Radius::circular(2), {}, Radius::circular(1)) };
    // With the factor 1.25 the corner 8 by 4 becomes 10 by 5, 2 becomes 2.5 and 1 becomes 1.25,
    // while the empty corner stays at zero.
    EXPECT_EQ(mixed.lg(),
        BorderRadius::only(Radius::elliptical(10, 5), Radius::circular(2.5), {}, Radius::circular(1.25)));
    EXPECT_EQ(mixed.scale(1.25), mixed.lg());
    EXPECT_EQ(radii.toString(), QStringLiteral("TovrilRadii(md: BorderRadius.circular(8.0))"));
    EXPECT_NE(radii, mixed);
    EXPECT_EQ(radii.hash(), TovrilRadii { BorderRadius::circular(8) }.hash());
}

TEST(values_Spacing, countsStepsOfFourPixels)
{
    const TovrilSpacing spacing;
    // The arguments are step counts, horizontal first: 3 steps of 4 give 12 at left and right, 1.5
    // steps give 6 at top and bottom.
    EXPECT_EQ(spacing.symmetric(3, 1.5), Insets::fromLTRB(12, 6, 12, 6));
    EXPECT_EQ(spacing.all(0.5), Insets::all(2));
    EXPECT_EQ(spacing.only(0, 2), Insets::fromLTRB(0, 0, 0, 8));
    // The second argument is the end side. Its 2 steps make 8 pixels, which land on the right in
    // left-to-right text and on the left in right-to-left text.
    EXPECT_EQ(spacing.directional(0, 2).resolve(TextDirection::ltr), Insets::fromLTRB(0, 0, 8, 0));
    EXPECT_EQ(spacing.directional(0, 2).resolve(TextDirection::rtl), Insets::fromLTRB(8, 0, 0, 0));
    EXPECT_EQ(spacing.toString(), QStringLiteral("TovrilSpacing(step: 4.0)"));
    EXPECT_NE(spacing, TovrilSpacing { 5 });
}

TEST(values_Breakpoints, interpolateValuesAndKeepSizeClassesApart)
{
    const TovrilBreakpoints defaults;
    const TovrilBreakpoints wider(0, 640, 800);
    const TovrilBreakpoints half = TovrilBreakpoints::lerp(defaults, wider, 0.5);
    // The default md is 768, so halfway to 800 is 768 + 32 * 0.5 = 784. The sm value is 640 on
    // both sides and therefore does not move.
    EXPECT_EQ(half.md.value, 784);
    EXPECT_EQ(half.sm, defaults.sm);
    EXPECT_EQ(half.xxl, defaults.xxl);
    EXPECT_EQ(half.md.sizeClass, TovrilBreakpointClass::md);
    EXPECT_NE(half, defaults);
    EXPECT_EQ(TovrilBreakpoints::lerp(defaults, wider, 1.0), wider);

    const TovrilBreakpoint sm { TovrilBreakpointClass::sm, 700 };
    const TovrilBreakpoint md { TovrilBreakpointClass::md, 700 };
    // Both start at 700 pixels, so the size class alone has to keep them apart in equality and in
    // hash.
    EXPECT_NE(sm, md);
    EXPECT_NE(sm.hash(), md.hash());

    // A class begins at its own value, inclusive: 1000 lies between 768 and 1024 and is md, while
    // 1024 itself is already lg. Below the 640 of sm the answer falls to tn.
    EXPECT_EQ(defaults.forWidth(1000).sizeClass, TovrilBreakpointClass::md);
    EXPECT_EQ(defaults.forWidth(1024).sizeClass, TovrilBreakpointClass::lg);
    EXPECT_EQ(defaults.forWidth(639).sizeClass, TovrilBreakpointClass::tn);
    EXPECT_EQ(defaults.forWidth(4000).sizeClass, TovrilBreakpointClass::xxl);
}

TEST(values_HoverStrategies, equalityAndHashDependOnMembersNotOrder)
{
    using S = TovrilHoverStrategy;
    const TovrilHoverStrategies a { .hover = { S::onTapDown, S::onLongPressDown },
        .unhover = { S::onTapUp } };
    const TovrilHoverStrategies b { .hover = { S::onLongPressDown, S::onTapDown },
        .unhover = { S::onTapUp } };
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());

    const TovrilHoverStrategies defaults = TovrilHoverStrategies::defaults();
    EXPECT_TRUE(defaults.hover.contains(S::onLongPressStart));
    EXPECT_FALSE(defaults.hover.contains(S::onTap));
    EXPECT_TRUE(defaults.unhover.contains(S::onLongPressCancel));
    EXPECT_EQ(defaults.longPressDuration, std::chrono::milliseconds(500));
    EXPECT_EQ(defaults, TovrilHoverStrategies::defaults());

    // Durations compare to the microsecond; hooks by identity.
    EXPECT_NE(defaults.copyWith(Duration(500'001)), defaults);
    // The hook is kept in a variable so that two copies can share it. A second hook made from an
    // identical lambda counts as different.
    const TovrilHoverHook hook = makeHoverHook([](bool) {});
    // An empty first argument keeps the duration, so the hook is the one thing that changes and
    // the sets carry over.
    const TovrilHoverStrategies hooked = defaults.copyWith(std::nullopt, hook);
    EXPECT_EQ(hooked, defaults.copyWith(std::nullopt, hook));
    EXPECT_EQ(hooked.hash(), defaults.copyWith(std::nullopt, hook).hash());
    EXPECT_NE(hooked, defaults.copyWith(std::nullopt, makeHoverHook([](bool) {})));
    EXPECT_EQ(hooked.hover, defaults.hover);
}
