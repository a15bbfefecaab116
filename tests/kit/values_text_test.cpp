/*
 * Checks the text side of the theme: the default style of each role, text roles applied on top of
 * a style, and how whole text themes and single styles merge, interpolate, compare and turn into a
 * QFont. A style is a set of optional attributes, and most expectations turn on which side
 * supplies an attribute and what happens when one side lacks it. Numbers blend, while families and
 * other unblendable attributes switch at half. The default theme serves as the base in most tests,
 * so a change to a default size or height in the first table also shifts expected values further
 * down.
 */
#include "kit_values_test_support.h"

#include "packages/tovril/src/theme/style.h"
#include "packages/tovril/src/theme/text_role.h"
#include "packages/tovril/src/theme/text_theme/text_theme.h"

#include <gtest/gtest.h>

using namespace tovril;

TEST(values_TextTheme, rolesHoldTheirDefaultSizesWeightsAndHeights)
{
    // The member pointer lets one loop read each role from the theme, with the name kept for
    // failure messages.
    struct Row {
        const char* role;
        TextStyle TovrilTextTheme::*member;
        double size;
        FontWeight weight;
        double letterSpacing;
        double height;
        FontStyle fontStyle;
    };
    // Heights are multiples of the font size and are compared exactly, so repeating fractions are
    // written out in full: h1 is 40 / 36, h3 is 32 / 24, muted is 20 / 14. Heading letter spacing
    // is -0.025 of the size, for example 48 * -0.025 = -1.2.
    const Row rows[] = {
        { "h1Large", &TovrilTextTheme::h1Large, 48, FontWeight::w800, -1.2, 1.0, FontStyle::normal },
        { "h1", &TovrilTextTheme::h1, 36, FontWeight::w800, -0.9, 1.1111111111111112, FontStyle::normal },
        { "h2", &TovrilTextTheme::h2, 30, FontWeight::w600, -0.75, 1.2, FontStyle::normal },
        { "h3", &TovrilTextTheme::h3, 24, FontWeight::w600, -0.6, 1.3333333333333333, FontStyle::normal },
        { "h4", &TovrilTextTheme::h4, 20, FontWeight::w600, -0.5, 1.4, FontStyle::normal },
        { "p", &TovrilTextTheme::p, 16, FontWeight::w400, 0, 1.75, FontStyle::normal },
        { "blockquote", &TovrilTextTheme::blockquote, 16, FontWeight::w400, 0, 1.5, FontStyle::italic },
        { "table", &TovrilTextTheme::table, 16, FontWeight::w700, 0, 1.5, FontStyle::normal },
        { "list", &TovrilTextTheme::list, 16, FontWeight::w400, 0, 1.5, FontStyle::normal },
        { "lead", &TovrilTextTheme::lead, 20, FontWeight::w400, 0, 1.4, FontStyle::normal },
        { "large", &TovrilTextTheme::large, 18, FontWeight::w600, 0, 1.5555555555555556, FontStyle::normal },
        { "small", &TovrilTextTheme::small, 14, FontWeight::w500, 0, 1.0, FontStyle::normal },
        { "muted", &TovrilTextTheme::muted, 14, FontWeight::w400, 0, 1.4285714285714286, FontStyle::normal },
    };
    const TovrilTextTheme theme;
    int visited = 0;
    // The count ties the table to the theme: a new role visited here makes the check fail until
    // the number is raised, a reminder to add a row as well.
    TovrilTextTheme::forEachRole([&](const char*, auto) { ++visited; });
    EXPECT_EQ(visited, 13);
    for (const Row& row : rows) {
        const TextStyle& style = theme.*row.member;
        EXPECT_EQ(style.fontFamily, QStringLiteral("packages/tovril/Inter")) << row.role;
        EXPECT_EQ(style.fontSize, row.size) << row.role;
        EXPECT_EQ(style.fontWeight, row.weight) << row.role;
        EXPECT_EQ(style.letterSpacing, row.letterSpacing) << row.role;
        EXPECT_EQ(style.height, row.height) << row.role;
        EXPECT_EQ(style.fontStyle, row.fontStyle) << row.role;
        EXPECT_EQ(style.textBaseline, TextBaseline::alphabetic) << row.role;
        EXPECT_EQ(style.leadingDistribution, TextLeadingDistribution::even) << row.role;
        EXPECT_EQ(style.decoration, TextDecoration::none) << row.role;
        // Default roles carry no colour, and the lerp test for styles relies on this for its
        // colourless side.
        EXPECT_FALSE(style.color) << row.role;
    }
    EXPECT_TRUE(theme.custom.isEmpty());
    // A family passed to the constructor reaches the roles and is not just stored on the theme.
    EXPECT_EQ(TovrilTextTheme(QStringLiteral("Other")).p.fontFamily, QStringLiteral("Other"));
}

TEST(values_TextRole, applyResizesAndPicksTheLineHeightBySize)
{
    const TovrilTextTheme theme;
    struct Case {
        const char* what;
        TovrilTextRole role;
        TextStyle base;
        double size;
        FontWeight weight;
        double height;
    };
    // Without an explicit height, the ratio follows the size, and a size between steps takes the
    // ratio of the next step up: 12.5 uses the 20 / 14 of size 14, and 17 uses the 28 / 18 of size
    // 18. An explicit height wins, so 16 with 1.375 does not get 1.5. The base's own height is not
    // kept: h4 has 1.4, but size 20 gives 1.5.
    const Case cases[] = {
        { "14 without weight keeps small's", tokens::role(14), theme.small, 14, FontWeight::w500,
            20.0 / 14.0 },
        { "16/w500/1.375 on muted", tokens::role(16, FontWeight::w500, 1.375), theme.muted, 16,
            FontWeight::w500, 1.375 },
        { "12", tokens::role(12), theme.muted, 12, FontWeight::w400, 16.0 / 12.0 },
        { "15", tokens::role(15), theme.p, 15, FontWeight::w400, 1.5 },
        { "16", tokens::role(16), theme.p, 16, FontWeight::w400, 1.5 },
        { "17", tokens::role(17), theme.p, 17, FontWeight::w400, 28.0 / 18.0 },
        { "18", tokens::role(18), theme.large, 18, FontWeight::w600, 28.0 / 18.0 },
        { "20", tokens::role(20), theme.h4, 20, FontWeight::w600, 1.5 },
        { "12.5", tokens::role(12.5), theme.muted, 12.5, FontWeight::w400, 20.0 / 14.0 },
    };
    for (const Case& c : cases) {
        const TextStyle applied = c.role.apply(c.base);
        EXPECT_EQ(applied.fontSize, c.size) << c.what;
        EXPECT_EQ(applied.fontWeight, c.weight) << c.what;
        EXPECT_EQ(applied.height, c.height) << c.what;
        // Everything the role does not touch stays.
        EXPECT_EQ(applied.fontFamily, c.base.fontFamily) << c.what;
        EXPECT_EQ(applied.letterSpacing, c.base.letterSpacing) << c.what;
    }
    // Letter spacing set on the role replaces the base's, here p's 0; the cases above leave it
    // unset and keep the base's.
    const TovrilTextRole spaced { .size = 20, .letterSpacing = -0.5 };
    EXPECT_EQ(spaced.apply(theme.p).letterSpacing, -0.5);
}

TEST(values_TextRole, equalityHashAndText)
{
    EXPECT_EQ(tokens::role(14, FontWeight::w500), tokens::role(14, FontWeight::w500));
    EXPECT_EQ(tokens::role(14, FontWeight::w500).hash(), tokens::role(14, FontWeight::w500).hash());
    EXPECT_NE(tokens::role(14, FontWeight::w500), tokens::role(14));
    // The flag counts in equality even though size and weight are the same.
    EXPECT_NE(tokens::role(14), (TovrilTextRole { .size = 14, .roleFlag = true }));
    EXPECT_EQ(tokens::role(14, FontWeight::w500).toString(),
        QStringLiteral("TovrilTextRole(14.0, FontWeight.w500)"));
    EXPECT_EQ(tokens::role(12.5).toString(), QStringLiteral("TovrilTextRole(12.5, null)"));
}

TEST(values_TextTheme, mergeAddsTheOthersSetAttributesAndTakesItsFamily)
{
    const TovrilTextTheme defaults;
    TextStyle colourOnly;
    colourOnly.color = Color(0xFF112233);
    const TovrilTextTheme caller = TovrilTextTheme(QStringLiteral("Other"))
                                       .copyWith({ .custom = TextStyleMap { { "code", colourOnly } } });
    // The caller's p sets only a colour.
    TovrilTextTheme sparse = caller;
    // Assigning the whole style drops the family that the constructor gave p, leaving colour as
    // its only attribute.
    sparse.p = colourOnly;

    const TovrilTextTheme merged = defaults.merge(sparse);
    EXPECT_EQ(merged.p.color, Color(0xFF112233));
    EXPECT_EQ(merged.p.fontSize, 16.0);
    EXPECT_EQ(merged.p.fontWeight, FontWeight::w400);
    EXPECT_EQ(merged.p.height, 1.75);
    // The sparse p names no family, so the default's stays here even though the merged theme's own
    // family becomes the caller's.
    EXPECT_EQ(merged.p.fontFamily, QStringLiteral("packages/tovril/Inter"));
    // Roles the caller built with its own family win in full.
    EXPECT_EQ(merged.h1.fontFamily, QStringLiteral("Other"));
    EXPECT_EQ(merged.family, QStringLiteral("Other"));
    ASSERT_NE(merged.custom.find("code"), nullptr);

    // The other's family is taken even when it is the default one.
    const TovrilTextTheme other = TovrilTextTheme(QStringLiteral("Other")).merge(TovrilTextTheme());
    // The default family is not read as unset, so merging a plain theme over a customised one
    // resets the family.
    EXPECT_EQ(other.family, TovrilTextTheme::defaultFamily);
    EXPECT_EQ(defaults.merge(std::nullopt), defaults);
}

TEST(values_TextTheme, lerpSwitchesFamilyAtHalfAndJoinsCustomStyles)
{
    TextStyle code;
    code.fontSize = 10;
    TextStyle quote;
    quote.fontSize = 30;
    const TovrilTextTheme a
        = TovrilTextTheme(QStringLiteral("A")).copyWith({ .custom = TextStyleMap { { "code", code } } });
    // Only the h1 size differs from a default h1, so the midpoint below is (36 + 40) / 2 = 38.
    // This h1 comes from a default theme and therefore does not carry family B.
    const TovrilTextTheme b = TovrilTextTheme(QStringLiteral("B"))
                                  .copyWith({ .h1 = TovrilTextTheme().h1.copyWith({ .fontSize = 40.0 }) });
    TovrilTextTheme bWithQuote = b;
    bWithQuote.custom.insert("quote", quote);

    EXPECT_EQ(TovrilTextTheme::lerp(a, bWithQuote, 0.49).family, QStringLiteral("A"));
    EXPECT_EQ(TovrilTextTheme::lerp(a, bWithQuote, 0.5).family, QStringLiteral("B"));
    EXPECT_EQ(TovrilTextTheme::lerp(a, bWithQuote, 0.5).h1.fontSize, 38.0);
    EXPECT_EQ(TovrilTextTheme::lerp(a, bWithQuote, 0.0).h1, a.h1);
    EXPECT_EQ(TovrilTextTheme::lerp(a, bWithQuote, 1.0).h1, bWithQuote.h1);

    const TovrilTextTheme mid = TovrilTextTheme::lerp(a, bWithQuote, 0.5);
    // The result joins the keys of both sides: code exists only in a, quote only in b. The count
    // is asserted first because the lookups below dereference what they find.
    ASSERT_EQ(mid.custom.size(), 2u);
    EXPECT_EQ(mid.custom.begin()->first, QStringLiteral("code"));
    // A style present on one side only shows its size from t = 0.5 towards b, until 0.5 from a.
    EXPECT_FALSE(mid.custom.find("code")->fontSize);
    EXPECT_EQ(mid.custom.find("quote")->fontSize, 30.0);
}

TEST(values_TextTheme, equalityAndHashIgnoreCustomOrder)
{
    TextStyle one;
    one.fontSize = 1;
    TextStyle two;
    two.fontSize = 2;
    const TovrilTextTheme a
        = TovrilTextTheme().copyWith({ .custom = TextStyleMap { { "one", one }, { "two", two } } });
    // Same entries as in a but inserted in reverse. Since the themes compare equal, their hashes
    // must not depend on the order of entries either.
    const TovrilTextTheme b
        = TovrilTextTheme().copyWith({ .custom = TextStyleMap { { "two", two }, { "one", one } } });
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // One attribute of one role, a height of 1.5 instead of 20 / 14, is enough to make both
    // equality and hash differ.
    const TovrilTextTheme c = a.copyWith({ .muted = a.muted.copyWith({ .height = 1.5 }) });
    EXPECT_NE(a, c);
    EXPECT_NE(a.hash(), c.hash());
    EXPECT_NE(TovrilTextTheme(), TovrilTextTheme(QStringLiteral("Other")));
}

TEST(values_TextStyle, mergeLetsTheOthersSetAttributesWinUnlessItDoesNotInherit)
{
    const TovrilTextTheme theme;
    TextStyle overlay;
    overlay.color = Color(0xFFFF0000);
    overlay.fontWeight = FontWeight::w700;
    const TextStyle merged = theme.p.merge(overlay);
    EXPECT_EQ(merged.color, Color(0xFFFF0000));
    EXPECT_EQ(merged.fontWeight, FontWeight::w700);
    // The overlay sets no size, so p's 16 shows through.
    EXPECT_EQ(merged.fontSize, 16.0);

    TextStyle replacing = overlay;
    // With inherit off, merge returns the argument as it is, so size and family from p are not
    // filled in.
    replacing.inherit = false;
    EXPECT_EQ(theme.p.merge(replacing), replacing);
    EXPECT_EQ(theme.p.merge(std::nullopt), theme.p);
    // Font variations are carried like every other attribute.
    TextStyle weighted;
    // A weight axis value such as 452 falls between the named weights, so it has to survive the
    // merge as part of the variation list.
    weighted.fontVariations = FontVariationList { { "wght", 452 } };
    EXPECT_EQ(theme.p.merge(weighted).fontVariations, weighted.fontVariations);
    EXPECT_NE(theme.p.merge(weighted), theme.p);
}

TEST(values_TextStyle, lerpInterpolatesNumbersAndWeightsAndSwitchesTheRest)
{
    const TovrilTextTheme theme;
    const TextStyle a = theme.small.copyWith({ .color = Color(0xFFFFFFFF) }); // 14, w500, height 1.0
    const TextStyle b = theme.h4.copyWith({ .color = Color(0xFF000000), .fontFamily = QStringLiteral("B") });
    EXPECT_EQ(*TextStyle::lerp(a, b, 0.0), a);
    EXPECT_EQ(*TextStyle::lerp(a, b, 1.0), b);
    const TextStyle mid = *TextStyle::lerp(a, b, 0.5);
    EXPECT_EQ(mid.fontSize, 17.0);
    // Halfway from 1.0 to 1.4; the comparison allows for rounding because 1.4 and 1.2 have no
    // exact binary form.
    EXPECT_DOUBLE_EQ(*mid.height, 1.2);
    EXPECT_EQ(mid.fontWeight, FontWeight::w600); // index 4 to 5 at 0.5 rounds up
    EXPECT_EQ(mid.fontFamily, QStringLiteral("B"));
    EXPECT_EQ(mid.color, Color::lerp(Color(0xFFFFFFFF), Color(0xFF000000), 0.5));
    // A side without colour: the other's fades in.
    EXPECT_DOUBLE_EQ(TextStyle::lerp(theme.small, b, 0.5)->color->alpha(), 0.5);
    EXPECT_EQ(TextStyle::lerp(a, b, 0.49)->fontFamily, a.fontFamily);

    // One side absent: colour fades, attributes appear at 0.5.
    const TextStyle fadingIn = *TextStyle::lerp(std::nullopt, b, 0.25);
    // Colour is the exception to switching: it already shows at a quarter of its alpha while the
    // size stays absent until 0.5.
    EXPECT_DOUBLE_EQ(fadingIn.color->alpha(), 0.25);
    EXPECT_FALSE(fadingIn.fontSize);
    EXPECT_EQ(TextStyle::lerp(std::nullopt, b, 0.5)->fontSize, 20.0);
    EXPECT_FALSE(TextStyle::lerp(std::nullopt, std::nullopt, 0.5));
}

TEST(values_TextStyle, fontVariationsInterpolateByAxis)
{
    const FontVariationList a { { "wght", 400 }, { "opsz", 14 } };
    const FontVariationList b { { "wght", 600 } };
    EXPECT_EQ(lerpFontVariations(a, b, 0.0), a);
    EXPECT_EQ(lerpFontVariations(a, b, 1.0), b);
    // The weight moves a quarter of the way from 400 to 600. The opsz axis exists only in a, so it
    // keeps its 14 here instead of shrinking towards zero, and at 0.75 it is gone.
    EXPECT_EQ(lerpFontVariations(a, b, 0.25), (FontVariationList { { "wght", 450 }, { "opsz", 14 } }));
    EXPECT_EQ(lerpFontVariations(a, b, 0.75), (FontVariationList { { "wght", 550 } }));
    // With no list on the a side there is nothing to blend, and at 0.4 the result is still a's
    // absent one.
    EXPECT_EQ(lerpFontVariations(std::nullopt, b, 0.4), std::nullopt);
}

TEST(values_TextStyle, convertsToAFontForLayout)
{
    // The blockquote covers the italic flag, and its default spacing of 0 is changed to -0.5 so
    // that a lost value would show. The spacing must arrive as an absolute amount, since QFont can
    // also read it as a percentage.
    const QFont font = TovrilTextTheme().blockquote.copyWith({ .letterSpacing = -0.5 }).toQFont();
    EXPECT_EQ(font.families().value(0), QStringLiteral("packages/tovril/Inter"));
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_TRUE(font.italic());
    EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_DOUBLE_EQ(font.letterSpacing(), -0.5);
    // The table role is w700, which checks that weights other than normal are carried over too.
    EXPECT_EQ(TovrilTextTheme().table.toQFont().weight(), QFont::Bold);
}
