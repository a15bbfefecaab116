/*
 * Checks the values that layout and animation are built from: curves, insets, corner radii,
 * alignments, constraints, shadow lists and number text. Curves are compared with points computed
 * straight from the Bezier formula, the other kinds mostly with midpoints worked out by hand.
 * Comparisons are exact where a result must land on a given value and allow a tiny tolerance for
 * points along a curve. Each test builds its own values, so their order does not matter.
 */
#include "kit_values_test_support.h"

#include "packages/tovril/src/utils/box_shadow.h"
#include "packages/tovril/src/utils/curves.h"
#include "packages/tovril/src/utils/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tovril;

namespace {

// A point of the cubic Bezier through (0,0), (x1,y1), (x2,y2), (1,1) at parameter s.
std::pair<double, double> bezierPoint(double x1, double y1, double x2, double y2, double s)
{
    // The (1 - s)³ term drops out because the curve starts at 0, and s³ stands alone because it
    // ends at 1. With x1 = 0.42, x2 = 0.58 and s = 0.5, x is 0.375 * 0.42 + 0.375 * 0.58 + 0.125 =
    // 0.5.
    const double u = 1 - s;
    return { 3 * u * u * s * x1 + 3 * u * s * s * x2 + s * s * s,
        3 * u * u * s * y1 + 3 * u * s * s * y2 + s * s * s };
}

} // namespace

TEST(values_Curve, cubicMatchesTheCurveAtEveryParameter)
{
    struct Case {
        const char* name;
        Curve curve;
        double x1, y1, x2, y2;
    };
    const Case cases[] = {
        { "ease-out", Curve::easeOut(), 0, 0, 0.58, 1 },
        { "ease-in-out", Curve::easeInOut(), 0.42, 0, 0.58, 1 },
        { "ease-in", Curve::easeIn(), 0.42, 0, 1, 1 },
        { "steep", Curve::cubic(0.87, 0, 0.13, 1), 0.87, 0, 0.13, 1 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.curve.transform(0.0), 0.0) << c.name;
        EXPECT_EQ(c.curve.transform(1.0), 1.0) << c.name;
        for (int i = 1; i < 200; ++i) {
            // Stepping through s gives the matching x and y without solving the cubic, while
            // transform() is handed only x.
            const auto [x, y] = bezierPoint(c.x1, c.y1, c.x2, c.y2, i / 200.0);
            EXPECT_NEAR(c.curve.transform(x), y, 1e-9) << c.name << " at s=" << i / 200.0;
        }
    }
    EXPECT_NEAR(Curve::easeInOut().transform(0.5), 0.5, 1e-12);
    EXPECT_EQ(Curve::linear().transform(0.3), 0.3);
    EXPECT_EQ(Curve::linear().transform(-1), 0.0);
}

TEST(values_Curve, intervalRunsTheCurveWithinItsPartOfTheAnimation)
{
    const Curve interval = Curve::cubic(0.2, 0, 0.4, 1).interval(0.25, 0.75);
    EXPECT_EQ(interval.transform(0.1), 0.0);
    EXPECT_EQ(interval.transform(0.25), 0.0);
    EXPECT_EQ(interval.transform(0.8), 1.0);
    // The interval maps 0.5 to (0.5 - 0.25) / (0.75 - 0.25) = 0.5, so the inner curve is read at
    // that same point.
    EXPECT_DOUBLE_EQ(interval.transform(0.5), Curve::cubic(0.2, 0, 0.4, 1).transform(0.5));
    EXPECT_NE(interval, Curve::cubic(0.2, 0, 0.4, 1));
    EXPECT_EQ(interval, Curve::cubic(0.2, 0, 0.4, 1).interval(0.25, 0.75));
    EXPECT_EQ(interval.hash(), Curve::cubic(0.2, 0, 0.4, 1).interval(0.25, 0.75).hash());
}

TEST(values_Insets, directionalSidesResolveByTextDirection)
{
    const Insets iconPadding = Insets::directional(0, 2, 8, 0);
    EXPECT_EQ(iconPadding.resolve(TextDirection::ltr), Insets::fromLTRB(0, 2, 8, 0));
    EXPECT_EQ(iconPadding.resolve(TextDirection::rtl), Insets::fromLTRB(8, 2, 0, 0));
    // Both resolve alike for ltr, yet they stay unequal because rtl moves the 8 to the left.
    EXPECT_NE(iconPadding, Insets::fromLTRB(0, 2, 8, 0));
    EXPECT_EQ(iconPadding.toQMarginsF(TextDirection::ltr), QMarginsF(0, 2, 8, 0));

    // Interpolating physical into directional insets mixes both kinds on the way.
    const Insets mixed = Insets::lerp(Insets::all(4), iconPadding, 0.5);
    // Half of 4 on each side plus half of (0, 2, 8, 0) gives (2, 3, 6, 2) for ltr.
    EXPECT_EQ(mixed.resolve(TextDirection::ltr), Insets::fromLTRB(2, 3, 6, 2));
    EXPECT_EQ(Insets::lerp(Insets::all(4), iconPadding, 1.0), iconPadding);
    // An absent end counts as zero insets, so a quarter of the way to 4 is 1.
    EXPECT_EQ(Insets::lerp(std::nullopt, Insets::all(4), 0.25), Insets::all(1));
    EXPECT_FALSE(Insets::lerp(std::nullopt, std::nullopt, 0.25));
}

TEST(values_Geometry, radiiAlignmentsAndConstraints)
{
    EXPECT_EQ(BorderRadius::lerp(BorderRadius::circular(8), std::nullopt, 0.25), BorderRadius::circular(6));
    const BorderRadius grown
        = BorderRadius::only(Radius::circular(10), Radius::circular(10), {}, {}).mapCorners([](Radius r) {
              // Square corners must stay square; without the zero test the two bottom ones would
              // grow to 3.
              return r.isZero() ? r : Radius { r.x + 3, r.y + 3 };
          });
    EXPECT_EQ(grown, BorderRadius::only(Radius::circular(13), Radius::circular(13), {}, {}));

    EXPECT_EQ(Alignment::centerStart().resolve(TextDirection::rtl), Alignment::centerRight());
    EXPECT_EQ(Alignment::centerStart().resolve(TextDirection::ltr), Alignment::centerLeft());
    EXPECT_NE(Alignment::centerStart(), Alignment::centerLeft());
    EXPECT_EQ(
        Alignment::bottomRight().withinRect(QRectF(10, 10, 100, 50), TextDirection::ltr), QPointF(110, 60));

    const BoxConstraints unbounded { 0, BoxConstraints::infinity, 32, 32 };
    const BoxConstraints bounded { 0, 512, 32, 32 };
    // Plain interpolation would subtract infinity from infinity and give NaN, which equals
    // nothing, so two infinite limits have to come back as infinity.
    EXPECT_EQ(BoxConstraints::lerp(unbounded, unbounded, 0.5), unbounded);
    EXPECT_EQ(BoxConstraints::lerp(bounded, BoxConstraints { 0, 256, 48, 48 }, 0.5),
        (BoxConstraints { 0, 384, 40, 40 }));
    EXPECT_TRUE(std::isinf(BoxConstraints::lerp(unbounded, bounded, 0.5)->maxWidth));
    EXPECT_EQ(BoxConstraints::lerp(unbounded, bounded, 1.0)->maxWidth, 512);
}

TEST(values_Shadows, listsInterpolateByPositionAndScaleExtras)
{
    const BoxShadow near { Color(0x1A000000), { 0, 4 }, 6, -1 };
    const BoxShadow far { Color(0x1A000000), { 0, 10 }, 15, -3 };
    const ShadowList a = constShadows({ near });
    const ShadowList b = constShadows({ far, near });
    const ShadowList mid = lerpShadows(a, b, 0.5);
    ASSERT_EQ(mid->size(), 2u);
    EXPECT_EQ((*mid)[0], (BoxShadow { Color(0x1A000000), { 0, 7 }, 10.5, -2 }));
    // The second shadow has no partner in a, so it grows in from nothing, scaled by t.
    EXPECT_EQ((*mid)[1], near.scaled(0.5));
    EXPECT_EQ(*lerpShadows(a, b, 1.0), *b);
    EXPECT_FALSE(lerpShadows(nullptr, nullptr, 0.5));
    // Interpolated lists are new objects even when their contents match a constant.
    EXPECT_NE(lerpShadows(a, a, 0.5), a);

    // ShadowList compares by identity: constShadows returns the same object for equal contents,
    // newShadows a separate one, and sameShadows looks at the contents.
    EXPECT_EQ(constShadows({ near }), a);
    EXPECT_NE(newShadows({ near }), a);
    EXPECT_TRUE(sameShadows(newShadows({ near }), a));
    EXPECT_EQ(shadowsContentHash(newShadows({ near })), shadowsContentHash(a));
    EXPECT_DOUBLE_EQ(near.blurSigma(), 6 * 0.57735 + 0.5);
    // Zero blur gives 0, not the 0.5 that the formula above would leave.
    EXPECT_EQ(BoxShadow {}.blurSigma(), 0.0);
}

TEST(values_Format, numbersReadLikeTheirValues)
{
    EXPECT_EQ(formatNumber(14), QStringLiteral("14.0"));
    EXPECT_EQ(formatNumber(-1.2), QStringLiteral("-1.2"));
    EXPECT_EQ(formatNumber(40.0 / 36.0), QStringLiteral("1.1111111111111112"));
    EXPECT_EQ(formatOptionalNumber(std::nullopt), QStringLiteral("null"));
    EXPECT_EQ(Color(0xFF1295F0).toString(), QStringLiteral("Color(0xff1295f0)"));
}
