/*
 * Checks how theme data is built, copied, compared, interpolated and dumped as text. Construction
 * fills each record from a variant or a fixed default and lays the caller's fields over it;
 * copyWith() starts from the stored, complete records instead. Most tests build themes with
 * buildTheme() or referenceThemeData() and compare whole themes, single records or the identity of
 * the variant. Equality depends on shared lists being the same objects, so several checks compare
 * pointers on purpose.
 */
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/sonner.h"

#include <QFile>

#include <gtest/gtest.h>

#include <typeinfo>

using namespace tovril;

namespace tovril {
// Theme data is large; failures name its hash instead of its bytes.
void PrintTo(const TovrilThemeData& theme, std::ostream* out) { *out << "TovrilThemeData#" << theme.hash(); }
} // namespace tovril

namespace {

// The colour scheme, brightness, radius and style are set after extra is copied, so values given
// for them in extra are lost. Records, the variant and flags in extra pass through unchanged.
TovrilThemeData buildTheme(Brightness brightness, const TovrilThemeData::Args& extra = {})
{
    TovrilThemeData::Args args = extra;
    args.colorScheme = brightness == Brightness::dark ? TovrilSlateColorScheme::dark().applyAccent()
                                                      : TovrilSlateColorScheme::light().applyAccent();
    args.brightness = brightness;
    args.radius = BorderRadius::circular(8);
    args.style = TovrilStyleTokens::quilla();
    return TovrilThemeData(args);
}

int countFields(const TovrilThemeData& theme)
{
    int count = 0;
    // The lambda is generic because the fields have different types; it ignores both arguments and
    // counts the calls.
    theme.forEachField([&](const char*, const auto&) { ++count; });
    return count;
}

} // namespace

TEST(theme_data, HoldsSixtyFiveFieldsAndRecordsDeclareTheirFullCounts)
{
    // Compares the fields really visited with the declared constant, and the next line pins that
    // constant. Adding a field means changing the visitor, the constant and this number together.
    EXPECT_EQ(countFields(referenceThemeData(Brightness::light)), TovrilThemeData::fieldCount);
    EXPECT_EQ(TovrilThemeData::fieldCount, 65);
    // Records keep only the fields some look sets; the declared counts stay visible.
    EXPECT_EQ(TovrilDatePickerTheme::declaredFieldCount, 90);
    EXPECT_EQ(TovrilSheetTheme::declaredFieldCount, 50);
    EXPECT_EQ(TovrilCalendarTheme::declaredFieldCount, 57);
    EXPECT_EQ(TovrilSidebarTheme::declaredFieldCount, 41);
    EXPECT_EQ(TovrilDialogTheme::declaredFieldCount, 33);
}

TEST(theme_data, ThemesBuiltTwiceCompareEqualWithEqualHashes)
{
    for (Brightness brightness : { Brightness::light, Brightness::dark }) {
        const TovrilThemeData a = buildTheme(brightness);
        const TovrilThemeData b = buildTheme(brightness);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.hash(), b.hash());
        // Shared default lists are the same objects, which is what lets the two compare equal.
        EXPECT_EQ(a.popoverTheme().shadows, b.popoverTheme().shadows);
        EXPECT_EQ(a.primaryDialogTheme().animateIn, b.primaryDialogTheme().animateIn);
        EXPECT_EQ(a.accordionTheme().effects, b.accordionTheme().effects);
    }
    // Guards against an equality that would accept everything.
    EXPECT_FALSE(buildTheme(Brightness::light) == buildTheme(Brightness::dark));
}

TEST(theme_data, CopiesShareTheResolvedFields)
{
    const TovrilThemeData theme = buildTheme(Brightness::light);
    const TovrilThemeData copy = theme; // NOLINT(performance-unnecessary-copy-initialization)
    // Compares addresses, so it proves that both themes use one stored record and not merely equal
    // ones. The copy has to be a real copy: with a reference this check could not fail.
    EXPECT_EQ(&copy.cardTheme(), &theme.cardTheme());
    EXPECT_EQ(copy, theme);
}

TEST(theme_data, EqualShadowsInAnotherListMakeADifferentTheme)
{
    const TovrilThemeData theme = buildTheme(Brightness::light);
    // The first star opens the optional and the second reaches the list itself, so newShadows()
    // gets equal contents and makes a separate list.
    const ShadowList copy = newShadows(**theme.popoverTheme().shadows);
    const TovrilThemeData changed
        = theme.copyWith({ .popoverTheme = theme.popoverTheme().copyWith({ .shadows = copy }) });
    // sameShadows() looks at the contents, while theme equality looks at which list it is. Code
    // that rebuilds an equal list therefore makes a theme that compares as changed.
    EXPECT_TRUE(sameShadows(copy, *theme.popoverTheme().shadows));
    EXPECT_FALSE(changed == theme);
}

TEST(theme_data, WithoutRecordsEveryFieldIsTheVariantDefault)
{
    const TovrilThemeData theme = buildTheme(Brightness::dark);
    const TovrilDefaultThemeVariant* variant = theme.defaultVariant();
    // The checks below read through this pointer, so the test must stop here if it is null.
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(theme.primaryButtonTheme(), variant->primaryButtonTheme());
    EXPECT_EQ(theme.calendarTheme(), variant->calendarTheme());
    EXPECT_EQ(theme.decoration(), variant->decorationTheme());
    // These records do not come from the variant: each has one fixed default, whatever the scheme
    // or radius.
    EXPECT_EQ(theme.sheetTheme(), TovrilSheetTheme::fixedDefault());
    EXPECT_EQ(theme.datePickerTheme(), TovrilDatePickerTheme::fixedDefault());
    EXPECT_EQ(theme.spinnerTheme(), TovrilSpinnerTheme::fixedDefault());
    EXPECT_EQ(theme.collapsibleTheme(), TovrilCollapsibleTheme::fixedDefault());
    EXPECT_EQ(theme.disabledOpacity(), 0.5);
    EXPECT_EQ(theme.hoverStrategies(), TovrilHoverStrategies::defaults());
    EXPECT_EQ(theme.breakpoints(), TovrilBreakpoints());
    EXPECT_FALSE(theme.disableSecondaryBorder());
    EXPECT_EQ(theme.textTheme(), TovrilTextTheme());
}

TEST(theme_data, CallerRecordsMergeOverTheDefaultsFieldByField)
{
    const TovrilThemeData plain = buildTheme(Brightness::light);
    const TovrilThemeData theme = buildTheme(Brightness::light,
        {
            .tooltipTheme = TovrilTooltipTheme { .waitDuration = std::chrono::milliseconds(700) },
            .cardTheme = TovrilCardTheme { .padding = Insets::all(8), .radius = BorderRadius::circular(10) },
            .inputTheme = TovrilInputTheme { .decoration
                = TovrilDecoration { .focusedBorder = TovrilBorder::all({ .width = 2 }) } },
        });
    // Starts from the complete default record and changes only the two fields the caller gave. If
    // the caller's record replaced the default outright, the other fields would be lost and this
    // would fail.
    TovrilCardTheme expectedCard = plain.cardTheme();
    expectedCard.padding = Insets::all(8);
    expectedCard.radius = BorderRadius::circular(10);
    EXPECT_EQ(theme.cardTheme(), expectedCard);

    // The nested decoration merges: its border stays, the focused border is added.
    EXPECT_EQ(theme.inputTheme().decoration->border, plain.inputTheme().decoration->border);
    EXPECT_EQ(theme.inputTheme().decoration->focusedBorder, TovrilBorder::all({ .width = 2 }));
    EXPECT_EQ(theme.inputTheme().decoration->color, plain.inputTheme().decoration->color);

    EXPECT_EQ(theme.tooltipTheme().waitDuration, Duration(700'000));
    // The caller set only the wait, so the width still comes from the default.
    EXPECT_EQ(theme.tooltipTheme().maxWidth, 320.0);
}

TEST(theme_data, CopyWithNothingKeepsTheThemeAndItsVariantClass)
{
    for (bool noSecondary : { false, true }) {
        const TovrilThemeData theme = referenceThemeData(Brightness::dark, noSecondary);
        const TovrilThemeData copy = theme.copyWith({});
        EXPECT_EQ(copy, theme);
        EXPECT_EQ(typeid(*copy.variant()), typeid(*theme.variant()));
        // Stricter than the class check above: a rebuilt variant of the same class would be a
        // different object.
        EXPECT_EQ(copy.variant(), theme.variant()) << "an unchanged variant is kept, not rebuilt";
    }
}

TEST(theme_data, CopyWithRunsTheConstructorOnTheStoredRecords)
{
    const TovrilThemeData light = buildTheme(Brightness::light);
    // Only the scheme and brightness are given to copyWith(). The card record comes from the light
    // theme, so the result has a dark scheme with light card colours.
    const TovrilColorScheme dark = TovrilSlateColorScheme::dark().applyAccent();
    const TovrilThemeData recoloured
        = light.copyWith({ .colorScheme = dark, .brightness = Brightness::dark });
    // The variant is rebuilt for the new scheme, but the stored, complete records are given to
    // the constructor again and win over the new defaults.
    EXPECT_EQ(recoloured.colorScheme(), dark);
    EXPECT_EQ(recoloured.defaultVariant()->colorScheme(), dark);
    EXPECT_EQ(recoloured.cardTheme(), light.cardTheme());
    EXPECT_EQ(recoloured.brightness(), Brightness::dark);

    const TovrilThemeData withCard
        = light.copyWith({ .cardTheme = TovrilCardTheme { .padding = Insets::all(8) } });
    EXPECT_EQ(withCard.cardTheme().padding, Insets::all(8));
    EXPECT_EQ(withCard.cardTheme().backgroundColor, light.cardTheme().backgroundColor);
    // A second copy with another radius still carries the padding from the first, because that
    // padding is now part of the stored record.
    const TovrilThemeData smaller = withCard.copyWith({ .radius = BorderRadius::circular(4) });
    EXPECT_EQ(smaller.cardTheme().padding, Insets::all(8));
    EXPECT_EQ(smaller.radii().md, BorderRadius::circular(4));
    // The variant was rebuilt from the new radius: a base of 4 gives cards 7.
    EXPECT_EQ(smaller.defaultVariant()->cardRadius(), BorderRadius::circular(7));
}

TEST(theme_data, CopyWithRecordsAloneGivesWhatTheConstructorGivesOnTheStoredFields)
{
    // The constructor's own path, taken whenever a value is given (here the same scheme).
    const auto throughTheConstructor = [](const TovrilThemeData& theme, TovrilThemeData::Changes changes) {
        // Setting the scheme to the value it already has changes nothing in the result but forces
        // the longer path. The changes are taken by value, so the caller's set stays without a
        // scheme for the direct call.
        changes.colorScheme = theme.colorScheme();
        return theme.copyWith(changes);
    };
    // The third theme already holds a card padding of 8, so the 4 given below must also win over a
    // value that a caller set earlier.
    const TovrilThemeData themes[] = {
        referenceThemeData(Brightness::light),
        referenceThemeData(Brightness::dark, true),
        buildTheme(Brightness::light, { .cardTheme = TovrilCardTheme { .padding = Insets::all(8) } }),
    };
    for (const TovrilThemeData& theme : themes) {
        // Two of the records are given but empty, so the comparison also covers a merge that
        // brings no new values.
        const TovrilThemeData::Changes changes {
            .decoration = TovrilDecoration {},
            .cardTheme = TovrilCardTheme { .padding = Insets::all(4) },
            .primaryToastTheme = TovrilToastTheme { .padding = Insets::all(16) },
            .sheetTheme = TovrilSheetTheme {},
        };
        const TovrilThemeData copy = theme.copyWith(changes);
        EXPECT_EQ(copy, throughTheConstructor(theme, changes));
        EXPECT_EQ(copy.cardTheme().padding, Insets::all(4));
        EXPECT_EQ(copy.cardTheme().backgroundColor, theme.cardTheme().backgroundColor);
        EXPECT_EQ(copy.primaryToastTheme().padding, Insets::all(16));
        // With only records changed, the variant must stay the same object.
        EXPECT_EQ(copy.variant(), theme.variant());
        EXPECT_EQ(copy.hash(), throughTheConstructor(theme, changes).hash());
        EXPECT_EQ(theme.copyWith({}), theme);

        // The sonner's subtree theme, as the application's root makes it at every start.
        const TovrilThemeData below = sonnerSubtreeTheme(theme);
        EXPECT_EQ(below,
            throughTheConstructor(theme,
                { .primaryToastTheme = below.primaryToastTheme(),
                    .destructiveToastTheme = below.destructiveToastTheme() }));
        // Without this, a subtree theme that changed nothing would pass the comparison above.
        EXPECT_NE(below.primaryToastTheme(), theme.primaryToastTheme());
    }
}

TEST(theme_data, VariantChoiceFollowsTheFlagOnlyWhenNoneIsGiven)
{
    const TovrilThemeData plain = buildTheme(Brightness::light);
    const TovrilThemeData flagged = buildTheme(Brightness::light, { .disableSecondaryBorder = true });
    // The flag alone picks the class here, since no variant was given.
    EXPECT_NE(
        dynamic_cast<const TovrilDefaultThemeNoSecondaryBorderVariant*>(flagged.variant().get()), nullptr);
    EXPECT_TRUE(flagged.disableSecondaryBorder());

    // A given default variant stays of its class whatever the flag says.
    const TovrilThemeData given
        = buildTheme(Brightness::light, { .variant = plain.variant(), .disableSecondaryBorder = true });
    // The flag is stored as given but does not reach the look: the variant and the decoration stay
    // those of the plain theme.
    EXPECT_EQ(given.variant(), plain.variant());
    EXPECT_TRUE(given.disableSecondaryBorder());
    EXPECT_EQ(given.decoration(), plain.decoration());
}

TEST(theme_data, AGivenVariantIsRebuiltOnlyWhenSchemeRadiusOrTextDiffer)
{
    const TovrilThemeData noSecondary = referenceThemeData(Brightness::light, true);
    // Calls the constructor directly because buildTheme() would set the radius back to 8. Only the
    // radius differs from the variant's own, which is enough to make a new variant of the same
    // class.
    const TovrilThemeData rounder({ .colorScheme = noSecondary.colorScheme(),
        .radius = BorderRadius::circular(4),
        .variant = noSecondary.variant() });
    ASSERT_NE(rounder.variant(), noSecondary.variant());
    EXPECT_EQ(typeid(*rounder.variant()), typeid(TovrilDefaultThemeNoSecondaryBorderVariant));
    EXPECT_EQ(rounder.defaultVariant()->radius(), BorderRadius::circular(4));

    // Other style tokens alone do not replace it.
    TovrilStyleTokens otherTokens = TovrilStyleTokens::quilla();
    otherTokens.name = QStringLiteral("other");
    // Scheme, radius and text match what buildTheme() uses, so the tokens are the only difference
    // and the very same object must come back.
    const auto odd
        = std::make_shared<const TovrilDefaultThemeVariant>(TovrilSlateColorScheme::light().applyAccent(),
            BorderRadius::circular(8), TovrilTextTheme(), otherTokens);
    EXPECT_EQ(buildTheme(Brightness::light, { .variant = odd }).variant(), odd);
}

TEST(theme_data, LerpSwitchesVariantBrightnessAndStrategiesAtHalf)
{
    const TovrilThemeData a = buildTheme(Brightness::light);
    TovrilHoverStrategies touch = TovrilHoverStrategies::defaults();
    // One changed field is enough to tell which side's strategies the result took.
    touch.longPressDuration = Duration(300'000);
    const TovrilThemeData b
        = referenceThemeData(Brightness::dark, true).copyWith({ .hoverStrategies = touch });

    // 0.49 and 0.5 sit on either side of the switch; at exactly 0.5 the second theme already wins.
    const TovrilThemeData before = TovrilThemeData::lerp(a, b, 0.49);
    EXPECT_EQ(before.brightness(), Brightness::light);
    EXPECT_EQ(before.hoverStrategies(), a.hoverStrategies());
    EXPECT_EQ(typeid(*before.variant()), typeid(TovrilDefaultThemeVariant));
    EXPECT_FALSE(before.disableSecondaryBorder());

    const TovrilThemeData after = TovrilThemeData::lerp(a, b, 0.5);
    EXPECT_EQ(after.brightness(), Brightness::dark);
    EXPECT_EQ(after.hoverStrategies(), touch);
    EXPECT_EQ(typeid(*after.variant()), typeid(TovrilDefaultThemeNoSecondaryBorderVariant));
    EXPECT_TRUE(after.disableSecondaryBorder());

    // Colours move with t, and the resolved variant follows the interpolated scheme.
    EXPECT_EQ(after.colorScheme(), TovrilColorScheme::lerp(a.colorScheme(), b.colorScheme(), 0.5));
    // The variant cannot simply be taken from b here: its scheme would be b's, not the halfway
    // one.
    EXPECT_EQ(after.defaultVariant()->colorScheme(), after.colorScheme());
    // Interpolation has no shortcut at the ends: a field one side lacks (the light scheme's
    // field fill) fades through transparency, so only the switched fields are b's exactly.
    const TovrilThemeData end = TovrilThemeData::lerp(a, b, 1.0);
    EXPECT_EQ(end.colorScheme(), b.colorScheme());
    // At 1.0 the scheme equals b's again, so b's own variant object can be kept.
    EXPECT_EQ(end.variant(), b.variant());
}

TEST(theme_data, LerpWithAnAbsentEndGivesThePresentOneOnlyAtItsEnd)
{
    const TovrilThemeData a = buildTheme(Brightness::light);
    // The pointer form returns an optional. With one side missing there is nothing to blend, so a
    // theme comes back only at the exact end of the side that exists; 0.99 already gives none.
    EXPECT_EQ(TovrilThemeData::lerp(nullptr, &a, 1.0), a);
    EXPECT_FALSE(TovrilThemeData::lerp(nullptr, &a, 0.99).has_value());
    EXPECT_EQ(TovrilThemeData::lerp(&a, nullptr, 0.0), a);
    EXPECT_FALSE(TovrilThemeData::lerp(&a, nullptr, 0.01).has_value());
    EXPECT_FALSE(TovrilThemeData::lerp(nullptr, nullptr, 0.5).has_value());
    // With the same theme on both sides, the result equals it even between the ends.
    EXPECT_EQ(TovrilThemeData::lerp(&a, &a, 0.3), a);
}

TEST(theme_data, LerpInterpolatesRecordNumbers)
{
    const TovrilThemeData a = buildTheme(Brightness::light);
    const TovrilThemeData b = referenceThemeData(Brightness::light, true);
    const TovrilThemeData quarter = TovrilThemeData::lerp(a, b, 0.25);
    // At 0.25 each number is a quarter of the way from a to b. The expected values follow from the
    // calendar records of both themes and change when either does.
    EXPECT_EQ(quarter.calendarTheme().value1, 73.0);
    EXPECT_EQ(quarter.calendarTheme().value2, 80.5);
}

TEST(theme_dump, MatchesTheReviewedExpectation)
{
    for (const auto& [brightness, file] : { std::pair { Brightness::light, "theme_light.txt" },
             std::pair { Brightness::dark, "theme_dark.txt" } }) {
        // The path is joined at compile time, so KIT_THEME_FIXTURES must be a string literal.
        QFile expected(QStringLiteral(KIT_THEME_FIXTURES "/") + QString::fromLatin1(file));
        ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << file;
        // The whole dump has to match, so a deliberate change to a reference theme that alters its
        // dump needs the same change in the text file.
        const QString actual = dumpThemeData(referenceThemeData(brightness));
        EXPECT_EQ(actual.toStdString(), QString::fromUtf8(expected.readAll()).toStdString()) << file;
    }
}

TEST(theme_dump, ListsEveryFieldInOrder)
{
    const QString text = dumpThemeData(referenceThemeData(Brightness::light));
    // The variant comes first, so no newline stands before it. The checks below include the
    // newline on both sides and so match whole lines, not parts of longer ones.
    EXPECT_TRUE(text.startsWith(QStringLiteral("variant: TovrilDefaultThemeVariant(")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nbrightness: light\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\ndisabledOpacity: 0.5\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\ndatePickerTheme.decoration.canMerge: false\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\ndefaultKeyboardToolbarTheme.color: Color(0xfff1f5f9)\n")));
    // The leading newline ties each match to the start of a line, so the positions compare where
    // each record's lines first appear.
    EXPECT_LT(
        text.indexOf(QStringLiteral("\ncommandTheme.")), text.indexOf(QStringLiteral("\nsidebarTheme.")));
    EXPECT_LT(
        text.indexOf(QStringLiteral("\nsonnerTheme.")), text.indexOf(QStringLiteral("\ntextareaTheme.")));
}
