/*
 * Checks the operations that TOVRIL_RECORD gives a record of optional fields: merge, copyWith,
 * lerp, equality, hash and text form. Two sample records, one nested in the other, stand in for
 * component themes, and a third with the same fields as the nested one shows that record types
 * stay distinct. fullRecord() and otherRecord() supply two complete records whose numbers have
 * easy midpoints, and the tests combine them or change single fields. Both must give equal records
 * on every call, which for shadows depends on list identity.
 */
#include "kit_values_test_support.h"

#include "packages/tovril/src/theme/components/decoration.h"
#include "packages/tovril/src/theme/components/record.h"
#include "packages/tovril/src/theme/hover_strategies.h"
#include "packages/tovril/src/theme/text_theme/text_theme.h"
#include "packages/tovril/src/utils/curves.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace tovril;

namespace {

// Records shaped like the component records: one of each field kind, a nested record and a
// decoration.
#define SAMPLE_SIZE_FIELDS(F)                                                                                \
    F(double, height)                                                                                        \
    F(Insets, padding)

// Small enough to serve both as the nested field of SampleTheme and as a record of its own in the
// hash and text tests. Its fields are optional, so an initializer may leave some out.
struct SampleSizeTheme {
    TOVRIL_RECORD(SampleSizeTheme, SAMPLE_SIZE_FIELDS)
};

// Color through border interpolate in lerp, while flag, shape, alignment, curve, shadows and
// hoverStrategies switch at half. The designated initializers below must name fields in
// declaration order, so moving an entry means moving it there too.
#define SAMPLE_FIELDS(F)                                                                                     \
    F(Color, color)                                                                                          \
    F(double, width)                                                                                         \
    F(Duration, duration)                                                                                    \
    F(Insets, padding)                                                                                       \
    F(BorderRadius, radius)                                                                                  \
    F(BoxConstraints, constraints)                                                                           \
    F(TextStyle, textStyle)                                                                                  \
    F(TovrilDecoration, decoration)                                                                          \
    F(SampleSizeTheme, size)                                                                                 \
    F(TovrilBorder, border)                                                                                  \
    F(bool, flag)                                                                                            \
    F(BoxShape, shape)                                                                                       \
    F(Alignment, alignment)                                                                                  \
    F(Curve, curve)                                                                                          \
    F(ShadowList, shadows)                                                                                   \
    F(TovrilHoverStrategies, hoverStrategies)

struct SampleTheme {
    TOVRIL_RECORD(SampleTheme, SAMPLE_FIELDS)
};

// Same fields, another record.
struct OtherSampleTheme {
    TOVRIL_RECORD(OtherSampleTheme, SAMPLE_SIZE_FIELDS)
};

// Comparing records of two types must not compile, even when their field lists are identical.
static_assert(!std::equality_comparable_with<SampleSizeTheme, OtherSampleTheme>);

// Sets only size and colour. The other optional attributes stay absent, so a merge can show which
// side supplied each one.
TextStyle styleOf(double size, Color color)
{
    TextStyle style;
    style.fontSize = size;
    style.color = color;
    return style;
}

// Shadow lists are equal only when they are the same object. Holding one list here lets two
// separately built records compare equal, and gives the equality test contents to copy into a
// different list.
const ShadowList& sharedShadows()
{
    static const ShadowList list = constShadows({ BoxShadow { Color(0x1A000000), { 0, 4 }, 6, -1 } });
    return list;
}

// A complete record, as the defaults build them.
SampleTheme fullRecord()
{
    // All sixteen fields are set, so after a merge any difference from this record comes from the
    // argument. A field added to SAMPLE_FIELDS needs a value here and in otherRecord() to be
    // covered by the same tests.
    return SampleTheme {
        .color = Color(0xFF0F172A),
        .width = 10.0,
        .duration = Duration(std::chrono::milliseconds(100)),
        .padding = Insets::symmetric(10, 4),
        .radius = BorderRadius::circular(8),
        .constraints = BoxConstraints { 0, 100, 32, 32 },
        .textStyle = styleOf(14, Color(0xFF020817)),
        .decoration = TovrilDecoration {
            .labelStyle = styleOf(14, Color(0xFF020817)),
            .border = TovrilBorder::all({ .color = Color(0xFFE2E8F0), .width = 1.0 }),
            .focusedBorder = TovrilBorder::all({ .color = Color(0xFF020817), .width = 2.0 }),
            .color = Color(0xFFFFFFFF),
        },
        .size = SampleSizeTheme { .height = 32.0, .padding = Insets::all(2) },
        .border = TovrilBorder::all({ .color = Color(0xFFE2E8F0), .width = 1.0 }),
        .flag = false,
        .shape = BoxShape::rectangle,
        .alignment = Alignment::centerLeft(),
        .curve = Curve::easeOut(),
        .shadows = sharedShadows(),
        .hoverStrategies = TovrilHoverStrategies::defaults(),
    };
}

SampleTheme otherRecord()
{
    // Numbers are paired with those of fullRecord() so that halfway values are exact doubles:
    // widths 10 and 20 meet at 15, durations 100 and 300 ms at 200, font sizes 14 and 18 at 16.
    // That is why the lerp test can compare them without a tolerance.
    return SampleTheme {
        .color = Color(0xFFFFFFFF),
        .width = 20.0,
        .duration = Duration(std::chrono::milliseconds(300)),
        .padding = Insets::all(8),
        .radius = BorderRadius::circular(4),
        .constraints = BoxConstraints { 0, 200, 40, 40 },
        .textStyle = styleOf(18, Color(0xFFFFFFFF)),
        .decoration = TovrilDecoration {
            .labelStyle = styleOf(16, Color(0xFFFFFFFF)),
            .border = TovrilBorder::all({ .color = Color(0xFF000000), .width = 3.0 }),
            .focusedBorder = TovrilBorder::all({ .color = Color(0xFFFFFFFF), .width = 4.0 }),
            .color = Color(0xFF000000),
        },
        .size = SampleSizeTheme { .height = 48.0, .padding = Insets::all(4) },
        .border = TovrilBorder::all({ .color = Color(0xFF000000), .width = 3.0 }),
        .flag = true,
        .shape = BoxShape::circle,
        .alignment = Alignment::center(),
        .curve = Curve::linear(),
        .shadows = constShadows({}),
        .hoverStrategies = TovrilHoverStrategies {},
    };
}

} // namespace

TEST(values_Record, mergeLetsTheArgumentsPresentFieldsWin)
{
    const SampleTheme defaults = fullRecord();
    // A caller setting only one colour changes only that colour.
    const SampleTheme merged = defaults.merge(SampleTheme { .color = Color(0xFF1295F0) });
    // copyWith replaces just the named field, so equality with it proves that merge left the other
    // fifteen alone.
    EXPECT_EQ(merged, defaults.copyWith({ .color = Color(0xFF1295F0) }));
    EXPECT_EQ(merged.decoration, defaults.decoration);
    EXPECT_EQ(merged.shadows, defaults.shadows);

    EXPECT_EQ(defaults.merge(std::nullopt), defaults);
    // Merging a record with itself must change nothing, including in the nested parts that are
    // merged rather than replaced.
    EXPECT_EQ(defaults.merge(defaults), defaults);
    // A merge over nothing set gives the argument's fields.
    EXPECT_EQ(SampleTheme {}.merge(defaults), defaults);
}

TEST(values_Record, mergeCombinesNestedRecordsDecorationsAndTextStyles)
{
    const SampleTheme defaults = fullRecord();
    const TovrilBorder ring = TovrilBorder::all({ .color = Color(0xFF1295F0), .width = 3.0, .offset = 3.0 });
    TextStyle boldOnly;
    boldOnly.fontWeight = FontWeight::w700;
    // Each nested value here is partial on purpose: a weight without a size, a focused border with
    // only an offset, a size record without padding. A plain replacement would lose the default's
    // remaining attributes, and the checks below would fail.
    const SampleTheme caller {
        .textStyle = boldOnly,
        .decoration = TovrilDecoration { .focusedBorder = TovrilBorder { .offset = 3.0 } },
        .size = SampleSizeTheme { .height = 28.0 },
        .border = ring,
    };
    const SampleTheme merged = defaults.merge(caller);

    // Nested record: field by field.
    EXPECT_EQ(merged.size, (SampleSizeTheme { .height = 28.0, .padding = Insets::all(2) }));
    // Text style: the caller's set attributes over the default's.
    EXPECT_EQ(merged.textStyle->fontSize, 14.0);
    EXPECT_EQ(merged.textStyle->fontWeight, FontWeight::w700);
    EXPECT_EQ(merged.textStyle->color, Color(0xFF020817));
    // Decoration: its own merge keeps border and label style and merges the focused border.
    EXPECT_EQ(merged.decoration->border, defaults.decoration->border);
    EXPECT_EQ(merged.decoration->labelStyle, defaults.decoration->labelStyle);
    // The default focused border keeps its colour and its width of 2.0 and gains the offset of
    // 3.0.
    EXPECT_EQ(
        merged.decoration->focusedBorder, defaults.decoration->focusedBorder->copyWith({ .offset = 3.0 }));
    // A border field of a component record is replaced, not merged.
    EXPECT_EQ(merged.border, ring);
}

TEST(values_Record, nonMergingArgumentReplacesAndResultsAlwaysMerge)
{
    const SampleTheme defaults = fullRecord();
    SampleTheme replacing { .width = 1.0 };
    // canMerge is set after construction because it is not one of the listed fields. When false on
    // the argument, merge returns that argument whole instead of filling its gaps from the
    // receiver.
    replacing.canMerge = false;
    EXPECT_EQ(defaults.merge(replacing), replacing);
    // The argument comes back with its flag still false, so passing this result on to another
    // merge replaces again.
    EXPECT_FALSE(defaults.merge(replacing).canMerge);
    // The colour is absent although the defaults have one, which shows that nothing was filled in.
    EXPECT_FALSE(defaults.merge(replacing).color);

    // Every operation's result merges again.
    EXPECT_TRUE(replacing.copyWith({}).canMerge);
    EXPECT_TRUE(SampleTheme {}.merge(SampleTheme {}).canMerge);
    EXPECT_TRUE(SampleTheme::lerp(replacing, replacing, 0.5)->canMerge);
    // canMerge takes no part in equality or hash.
    EXPECT_EQ(replacing, replacing.copyWith({}));
    // Records that compare equal must hash equal, so the flag has to stay out of both.
    EXPECT_EQ(replacing.hash(), replacing.copyWith({}).hash());
}

TEST(values_Record, lerpInterpolatesByKindAndSwitchesTheRestAtHalf)
{
    const SampleTheme a = fullRecord();
    const SampleTheme b = otherRecord();
    // At 0 and 1 the result must equal the end itself, with no rounding left over, or a finished
    // animation would never compare equal to its target.
    EXPECT_EQ(*SampleTheme::lerp(a, b, 0.0), a);
    EXPECT_EQ(*SampleTheme::lerp(a, b, 1.0), b);

    // 0.49 lies just below the switching point, so the fields that cannot be blended still hold
    // a's values.
    const SampleTheme before = *SampleTheme::lerp(a, b, 0.49);
    EXPECT_EQ(before.flag, a.flag);
    EXPECT_EQ(before.shape, a.shape);
    EXPECT_EQ(before.alignment, a.alignment);
    EXPECT_EQ(before.curve, a.curve);
    EXPECT_EQ(before.shadows, a.shadows);
    EXPECT_EQ(before.hoverStrategies, a.hoverStrategies);

    const SampleTheme mid = *SampleTheme::lerp(a, b, 0.5);
    // Switching kinds take b's value from 0.5 on.
    EXPECT_EQ(mid.flag, b.flag);
    EXPECT_EQ(mid.shape, b.shape);
    EXPECT_EQ(mid.alignment, b.alignment);
    EXPECT_EQ(mid.curve, b.curve);
    // A record's shadow field switches to b's list instead of being blended by lerpShadows, so the
    // identity comparison holds.
    EXPECT_EQ(mid.shadows, b.shadows);
    EXPECT_EQ(mid.hoverStrategies, b.hoverStrategies);
    // Interpolating kinds land on the exact midpoint.
    EXPECT_EQ(mid.width, 15.0);
    EXPECT_EQ(mid.duration, Duration(std::chrono::milliseconds(200)));
    EXPECT_EQ(mid.color, Color::lerp(*a.color, *b.color, 0.5));
    // symmetric(10, 4) is 10 at the sides and 4 at top and bottom; halfway to 8 that gives 9 and
    // 6.
    EXPECT_EQ(mid.padding, Insets::fromLTRB(9, 6, 9, 6));
    EXPECT_EQ(mid.radius, BorderRadius::circular(6));
    // Limits are blended one by one: the maximum width goes from 100 to 200 and gives 150, both
    // heights go from 32 to 40 and give 36.
    EXPECT_EQ(mid.constraints, (BoxConstraints { 0, 150, 36, 36 }));
    EXPECT_EQ(mid.textStyle->fontSize, 16.0);
    EXPECT_EQ(mid.size->height, 40.0);
    EXPECT_EQ(mid.border->top->width, 2.0);
    EXPECT_EQ(mid.size->padding, Insets::all(3));
    EXPECT_EQ(mid.decoration->color, Color::lerp(Color(0xFFFFFFFF), Color(0xFF000000), 0.5));
    EXPECT_EQ(mid.decoration->border->top->width, 2.0);
    EXPECT_EQ(mid.decoration->labelStyle->fontSize, 15.0);
}

TEST(values_Record, lerpWithAnAbsentEndKeepsThePresentOneOnlyAtItsEnd)
{
    const SampleTheme a = fullRecord();
    EXPECT_EQ(SampleTheme::lerp(a, std::nullopt, 0.0), a);
    // An absent record is not treated as zero, unlike absent insets: the slightest step away from
    // the present end already gives nothing.
    EXPECT_FALSE(SampleTheme::lerp(a, std::nullopt, 0.001));
    EXPECT_FALSE(SampleTheme::lerp(std::nullopt, a, 0.999));
    EXPECT_EQ(SampleTheme::lerp(std::nullopt, a, 1.0), a);
    EXPECT_FALSE(SampleTheme::lerp(std::nullopt, std::nullopt, 0.5));
    // Fields absent on both sides stay absent.
    EXPECT_FALSE(SampleTheme::lerp(SampleTheme { .width = 1.0 }, SampleTheme { .width = 3.0 }, 0.5)->color);
}

TEST(values_Record, equalityAndHashAgree)
{
    const SampleTheme a = fullRecord();
    // Built by a second call, so equality here has to come from the field values and the shared
    // shadow list.
    const SampleTheme same = fullRecord();
    EXPECT_EQ(a, same);
    EXPECT_EQ(a.hash(), same.hash());

    // Each entry changes one field of a. The nested record keeps its height but loses its padding,
    // and the shadow entry has the same contents in a new list, which counts as a change because
    // lists compare by identity.
    const struct {
        const char* what;
        SampleTheme record;
    } changed[] = {
        { "colour", a.copyWith({ .color = Color(0xFF0F172B) }) },
        { "number", a.copyWith({ .width = 10.000001 }) },
        { "text style", a.copyWith({ .textStyle = styleOf(14, Color(0xFF020818)) }) },
        { "nested record", a.copyWith({ .size = SampleSizeTheme { .height = 32.0 } }) },
        { "curve", a.copyWith({ .curve = Curve::easeIn() }) },
        { "shadow list with equal contents", a.copyWith({ .shadows = newShadows(*sharedShadows()) }) },
    };
    // insert() reports false for a hash already in the set, so each changed record must differ
    // from a and from the entries before it.
    std::unordered_set<std::size_t> hashes { a.hash() };
    for (const auto& c : changed) {
        EXPECT_NE(c.record, a) << c.what;
        EXPECT_TRUE(hashes.insert(c.record.hash()).second) << c.what;
    }
    // Interned lists stay the same object, so rebuilt defaults compare equal.
    EXPECT_EQ(constShadows({ BoxShadow { Color(0x1A000000), { 0, 4 }, 6, -1 } }), sharedShadows());

    // Another record type with the same field values hashes differently.
    const SampleSizeTheme size { .height = 32.0 };
    // Same height and same missing padding, so only the record type can tell the two hashes apart.
    const OtherSampleTheme other { .height = 32.0 };
    EXPECT_NE(size.hash(), other.hash());
    // Numbers equal as values hash alike.
    EXPECT_EQ((SampleSizeTheme { .height = 0.0 }).hash(), (SampleSizeTheme { .height = -0.0 }).hash());
}

TEST(values_Record, textFormListsThePresentFields)
{
    // The unset padding is left out of the text rather than printed as null.
    EXPECT_EQ(
        (SampleSizeTheme { .height = 32.0 }).toString(), QStringLiteral("SampleSizeTheme(height: 32.0)"));
    EXPECT_EQ(SampleSizeTheme {}.toString(), QStringLiteral("SampleSizeTheme()"));
}
