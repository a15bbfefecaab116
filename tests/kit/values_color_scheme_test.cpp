/*
 * Checks colour arithmetic and the colour schemes built on it, from channel storage and luminance
 * to accents, interpolation, equality and hashing. The colour tests come first because scheme
 * results are stated in their terms: a blended background, for instance, must equal Color::lerp of
 * the two backgrounds. Schemes start from the light and dark presets, some with custom colours
 * added by key, and no test leaves state behind for another.
 */
#include "kit_values_test_support.h"

#include "packages/tovril/src/theme/color_scheme/color_scheme.h"

#include <gtest/gtest.h>

using namespace tovril;

namespace {

// Success comes before warning here; the equality test passes the same pairs in reverse order.
ColorMap lightCustom() { return { { "success", Color(0xFF15803D) }, { "warning", Color(0xFFB45309) } }; }
ColorMap darkCustom() { return { { "success", Color(0xFF86EFAC) }, { "warning", Color(0xFFF59E0B) } }; }

} // namespace

TEST(values_Color, keepsChannelsAsFractionsAndQuantisesOnlyForPainting)
{
    const Color c(0x26FFFFFF);
    EXPECT_DOUBLE_EQ(c.alpha(), 38.0 / 255.0);
    // A wash keeps the exact product, which no 8-bit alpha can hold.
    const Color washed = c.withAlphaScaled(0.3);
    EXPECT_DOUBLE_EQ(washed.alpha(), (38.0 / 255.0) * 0.3);
    // 0x26 is 38, and 38 * 0.3 = 11.4. Going through 32 bits leaves 11 / 255, so the round trip
    // loses the fraction and the colours differ.
    EXPECT_NE(washed, Color(washed.toArgb32()));
    EXPECT_EQ(washed.toArgb32(), 0x0BFFFFFFu); // 11.4 rounds to 11
    EXPECT_EQ(washed.toQColor().alpha(), 11);
    EXPECT_EQ(Color(0xFF1295F0).toArgb32(), 0xFF1295F0u);
    // Setting the alpha replaces it; scaling multiplies it.
    EXPECT_DOUBLE_EQ(Color(0x80000000).withAlpha(0.3).alpha(), 0.3);
    // 0x80 is 128, so halving gives 64 / 255, about 0.251, whereas withAlpha(0.3) ignores the old
    // alpha.
    EXPECT_DOUBLE_EQ(Color(0x80000000).withAlphaScaled(0.5).alpha(), 128.0 / 255.0 * 0.5);
}

TEST(values_Color, relativeLuminanceFollowsTheContrastDefinition)
{
    struct Case {
        std::uint32_t argb;
        double luminance;
    };
    // Channels are linearised before they are weighted, which is why middle grey 0x80 comes to
    // about 0.216 and not 0.5.
    const Case cases[] = {
        { 0xFFFFFFFF, 1.0 },
        { 0xFF000000, 0.0 },
        { 0xFF1295F0, 0.279 },
        { 0xFF020817, 0.00249 },
        { 0xFF808080, 0.2159 },
    };
    // The expected values are rounded, hence the tolerance. A failure names the colour in hex.
    for (const Case& c : cases)
        EXPECT_NEAR(Color(c.argb).computeLuminance(), c.luminance, 5e-4) << std::hex << c.argb;
}

TEST(values_Color, lerpIsExactAtTheEndsAndFadesAMissingSide)
{
    const Color a(0xFF0F172A);
    const Color b(0x1AFFFFFF);
    // Compared without tolerance: both ends must come back exactly, with no rounding left over
    // from the blend.
    EXPECT_EQ(Color::lerp(a, b, 0.0), a);
    EXPECT_EQ(Color::lerp(a, b, 1.0), b);
    const Color mid = Color::lerp(a, b, 0.5);
    // 0x1A is 26, so alpha is (1 + 0.102) / 2, about 0.551. Red runs from 15 to 255 and lands near
    // 0.529.
    EXPECT_DOUBLE_EQ(mid.alpha(), (1.0 + 26.0 / 255.0) / 2.0);
    EXPECT_DOUBLE_EQ(mid.red(), (15.0 / 255.0 + 1.0) / 2.0);

    EXPECT_FALSE(Color::lerp(std::nullopt, std::nullopt, 0.5));
    // A missing side acts as the same colour with alpha 0. Just the alpha moves, and red stays
    // put, so a fade does not darken the colour.
    EXPECT_DOUBLE_EQ(Color::lerp(std::nullopt, a, 0.25)->alpha(), 0.25);
    EXPECT_DOUBLE_EQ(Color::lerp(a, std::nullopt, 0.25)->alpha(), 0.75);
    EXPECT_EQ(Color::lerp(a, std::nullopt, 0.25)->red(), a.red());
}

TEST(values_ColorScheme, slatePresetsHoldTheirTables)
{
    const TovrilColorScheme light = TovrilSlateColorScheme::light();
    const TovrilColorScheme dark = TovrilSlateColorScheme::dark();
    EXPECT_EQ(light.background, Color(0xFFFFFFFF));
    EXPECT_EQ(light.mutedForeground, Color(0xFF64748B));
    EXPECT_EQ(light.selection, Color(0xFFB4D7FF));
    EXPECT_EQ(dark.background, Color(0xFF020817));
    EXPECT_EQ(dark.border, Color(0x1AFFFFFF));
    EXPECT_EQ(dark.input, Color(0x26FFFFFF));
    EXPECT_EQ(dark.ring, Color(0xFFCBD5E1));
    // The two backgrounds must lie on opposite sides of 0.5, so luminance can tell a dark scheme
    // from a light one.
    EXPECT_LT(dark.background.computeLuminance(), 0.5);
    EXPECT_GT(light.background.computeLuminance(), 0.5);
}

TEST(values_ColorScheme, applyAccentChangesOnlyPrimaryRingAndSelection)
{
    for (const TovrilColorScheme& scheme :
        { TovrilSlateColorScheme::light(lightCustom()), TovrilSlateColorScheme::dark(darkCustom()) }) {
        const TovrilColorScheme accented = scheme.applyAccent();
        EXPECT_EQ(accented.primary, Color(0xFF1295F0));
        EXPECT_EQ(accented.ring, Color(0xFF1295F0));
        // The accent's luminance is about 0.279, below the 0.45 limit tested further down, which
        // fits the light foreground.
        EXPECT_EQ(accented.primaryForeground, Color(0xFFFAFAFA));
        // The selection is the accent at alpha 0.3 exactly, not rounded to an 8-bit step.
        EXPECT_EQ(accented.selection, Color(0xFF1295F0).withAlpha(0.3));
        EXPECT_DOUBLE_EQ(accented.selection.alpha(), 0.3);
        // Everything else, the custom map included, is carried over.
        const TovrilColorScheme restored = accented.copyWith({ .primary = scheme.primary,
            .primaryForeground = scheme.primaryForeground,
            .ring = scheme.ring,
            .selection = scheme.selection });
        EXPECT_EQ(restored, scheme);
        EXPECT_EQ(accented.custom, scheme.custom);
    }
}

TEST(values_ColorScheme, contrastingForegroundSwitchesAboveLuminance045)
{
    EXPECT_EQ(TovrilColorScheme::contrastingForeground(Color(0xFFFFFFFF)), Color(0xFF09090B));
    EXPECT_EQ(TovrilColorScheme::contrastingForeground(Color(0xFF000000)), Color(0xFFFAFAFA));
    // Grey 0xB3 has luminance ≈ 0.451, 0xB2 ≈ 0.431.
    EXPECT_EQ(TovrilColorScheme::contrastingForeground(Color(0xFFB3B3B3)), Color(0xFF09090B));
    EXPECT_EQ(TovrilColorScheme::contrastingForeground(Color(0xFFB2B2B2)), Color(0xFFFAFAFA));
}

TEST(values_ColorScheme, lerpJoinsCustomKeysUsingTheOtherSidesForeground)
{
    // Each scheme has a key the other lacks, so both directions of the join are covered.
    TovrilColorScheme a = TovrilSlateColorScheme::light({ { "success", Color(0xFF15803D) } });
    TovrilColorScheme b = TovrilSlateColorScheme::dark({ { "warning", Color(0xFFF59E0B) } });

    // Both keys exist from the very start, with those of a first. Warning begins at a's foreground
    // because a has no such colour, so the result at 0 equals a plus that key and not a itself.
    const TovrilColorScheme start = TovrilColorScheme::lerp(a, b, 0.0);
    ASSERT_EQ(start.custom.size(), 2u);
    EXPECT_EQ(start.custom.begin()->first, QStringLiteral("success"));
    EXPECT_EQ(*start.custom.find("success"), Color(0xFF15803D));
    EXPECT_EQ(*start.custom.find("warning"), a.foreground);
    TovrilColorScheme aWithBothKeys = a;
    aWithBothKeys.custom.insert("warning", a.foreground);
    EXPECT_EQ(start, aWithBothKeys);

    // The mirror case: success has no counterpart in b and ends at b's foreground.
    const TovrilColorScheme end = TovrilColorScheme::lerp(a, b, 1.0);
    EXPECT_EQ(*end.custom.find("success"), b.foreground);
    EXPECT_EQ(*end.custom.find("warning"), Color(0xFFF59E0B));
    EXPECT_EQ(end.background, b.background);

    const TovrilColorScheme mid = TovrilColorScheme::lerp(a, b, 0.5);
    EXPECT_EQ(mid.background, Color::lerp(a.background, b.background, 0.5));
    // A colour missing on both sides stays missing instead of becoming transparent.
    EXPECT_FALSE(mid.extraColor1);
}

TEST(values_ColorScheme, equalityIgnoresCustomOrderAndAgreesWithHash)
{
    const TovrilColorScheme a = TovrilSlateColorScheme::light(lightCustom());
    const TovrilColorScheme b = TovrilSlateColorScheme::light(
        { { "warning", Color(0xFFB45309) }, { "success", Color(0xFF15803D) } });
    EXPECT_EQ(a, b);
    // The hash must not depend on insertion order either, or equal schemes would land in different
    // hash buckets.
    EXPECT_EQ(a.hash(), b.hash());

    // A scheme written out field by field equals the preset.
    TovrilColorScheme manual = b;
    // Borders differ here: for them canMerge counts in both equality and hash.
    manual.canMerge = false; // takes no part
    EXPECT_EQ(manual, a);

    // The second case drops the warning key and keeps success as it was, so a missing key alone
    // makes schemes unequal.
    const struct {
        const char* what;
        TovrilColorScheme scheme;
    } different[] = {
        { "one colour", a.copyWith({ .muted = Color(0xFFF1F5FA) }) },
        { "custom value", TovrilSlateColorScheme::light({ { "success", Color(0xFF15803D) } }) },
        { "extra colour",
            [&] {
                TovrilColorScheme s = a;
                s.extraColor13 = Color(0xFF000000);
                return s;
            }() },
    };
    for (const auto& d : different) {
        EXPECT_NE(d.scheme, a) << d.what;
        // Unequal values may share a hash in general. For these samples a difference shows that
        // the changed field feeds the hash.
        EXPECT_NE(d.scheme.hash(), a.hash()) << d.what;
    }
}
