/*
 * Checks the app's look from its numbers to its ink: the colour schemes, the theme recipe built on
 * them, the weight correction for text, the controller that keeps the chosen mode, and the fonts
 * that are really found. The schemes and themes are plain values, compared with literals or with
 * each other. The controller tests follow a mode from the stored word through load() and setMode()
 * to the changed signal and back into the store, with a spy to show the order. The last tests
 * render text, since a correct style says nothing about whether its font or weight reaches the
 * screen.
 */
#include "app/theme/app_theme.h"
#include "app/theme/theme_controller.h"
#include "app/util/debug_log.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/screen_test.h"
#include "tests/support/tasks.h"

#include <QFontInfo>
#include <QRawFont>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace tovril;
using test::ScreenTest;

TEST(theme, SchemesFollowTheTablesWithTheAccentApplied)
{
    // Both schemes share the accent: the same primary, ring, selection and destructive colours
    // hold in light and dark. What differs between them is checked below the loop.
    for (const TovrilColorScheme* scheme : { &lightColorScheme(), &darkColorScheme() }) {
        EXPECT_EQ(scheme->primary, Color(0xFF1295F0));
        EXPECT_EQ(scheme->ring, Color(0xFF1295F0));
        EXPECT_EQ(scheme->primaryForeground, Color(0xFFFAFAFA));
        EXPECT_EQ(scheme->selection, Color(0xFF1295F0).withAlpha(0.3));
        EXPECT_EQ(scheme->destructive, Color(0xFFEF4444));
    }
    EXPECT_EQ(lightColorScheme().background, Color(0xFFFFFFFF));
    EXPECT_EQ(lightColorScheme().mutedForeground, Color(0xFF64748B));
    EXPECT_EQ(darkColorScheme().background, Color(0xFF020817));
    // Border and input are translucent whites that let the background show through: 0x1A is 26 /
    // 255, about 0.10, and 0x26 is 38 / 255, about 0.15.
    EXPECT_EQ(darkColorScheme().border, Color(0x1AFFFFFF));
    EXPECT_EQ(darkColorScheme().input, Color(0x26FFFFFF));
    EXPECT_EQ(AppColorScheme::success(lightColorScheme()), Color(0xFF15803D));
    EXPECT_EQ(AppColorScheme::warning(lightColorScheme()), Color(0xFFB45309));
    EXPECT_EQ(AppColorScheme::success(darkColorScheme()), Color(0xFF86EFAC));
    EXPECT_EQ(AppColorScheme::warning(darkColorScheme()), Color(0xFFF59E0B));
}

TEST(theme, LandingOverridesOnlyTheirColours)
{
    const TovrilColorScheme& landing = landingColorScheme();
    const TovrilColorScheme& dark = darkColorScheme();
    EXPECT_EQ(landing.primary, Color(0xFF1973D6));
    EXPECT_EQ(landing.primaryForeground, Color(0xFFFFFFFF));
    EXPECT_EQ(landing.ring, Color(0xFF1973D6));
    // The card, muted text and border are white at different strengths: 0x1F is about 0.12, 0xC7
    // about 0.78 and 0x2E about 0.18.
    EXPECT_EQ(landing.card, Color(0x1FFFFFFF));
    EXPECT_EQ(landing.mutedForeground, Color(0xC7FFFFFF));
    EXPECT_EQ(landing.border, Color(0x2EFFFFFF));
    EXPECT_EQ(landing.foreground, Color(0xFFFFFFFF));
    // What the landing look keeps of the dark scheme.
    EXPECT_EQ(landing.background, dark.background);
    EXPECT_EQ(landing.popover, dark.popover);
    EXPECT_EQ(landing.secondary, dark.secondary);
    EXPECT_EQ(landing.selection, dark.selection);
    EXPECT_EQ(AppColorScheme::success(landing), AppColorScheme::success(dark));
    // The brightness has to be dark as well as the colours, since code such as washBadgeArgs gives
    // other results for light and dark themes.
    EXPECT_EQ(landingTheme().brightness(), Brightness::dark);
}

TEST(theme, RecipeSetsRadiusCardAndBrightness)
{
    const TovrilThemeData light = buildLightTheme();
    const TovrilThemeData dark = buildDarkTheme();
    EXPECT_EQ(light.brightness(), Brightness::light);
    EXPECT_EQ(dark.brightness(), Brightness::dark);
    EXPECT_EQ(light.radius(), BorderRadius::circular(8));
    EXPECT_EQ(light.cardTheme().padding, Insets::all(8));
    EXPECT_EQ(light.cardTheme().radius, BorderRadius::circular(10));
    // The theme must carry the scheme checked above unchanged; the recipe adds radius and card
    // settings around it.
    EXPECT_EQ(light.colorScheme(), lightColorScheme());
    EXPECT_EQ(dark.textTheme(), appTextTheme());
    // A rebuild yields equal data (the root rebuilds them on every change of the mode).
    EXPECT_EQ(buildLightTheme(), light);
}

TEST(theme, CorrectedWeightsFollowTheAxisRatio)
{
    // The axis value moves from 400 by a fixed share of the step in weight, about 0.5205. Weight
    // 500 gives 400 + 100 * 0.5205 = 452.05, and 700 gives 400 + 300 * 0.5205 = 556.15; 400 stays
    // where it is.
    const struct {
        FontWeight weight;
        double axis;
    } cases[] = {
        { FontWeight::w400, 400 },
        { FontWeight::w500, 452.05047318611986 },
        { FontWeight::w600, 504.1009463722397 },
        { FontWeight::w700, 556.1514195583596 },
    };
    for (const auto& c : cases) {
        const TextStyle style = correctedWeight(c.weight);
        ASSERT_TRUE(style.fontVariations.has_value());
        // front() below needs an entry, so a wrong count ends the test here.
        ASSERT_EQ(style.fontVariations->size(), 1u);
        EXPECT_EQ(style.fontVariations->front().axis, QStringLiteral("wght"));
        EXPECT_NEAR(style.fontVariations->front().value, c.axis, 1e-9) << int(c.weight);
        // The correction leaves the font weight unset and stays inheriting, so merging it onto
        // another style changes the axis but not the weight declared there.
        EXPECT_FALSE(style.fontWeight.has_value());
        EXPECT_TRUE(style.inherit);
    }
    // Semibold keeps the declared weight and replaces any variation list.
    const TextStyle regular { .fontWeight = FontWeight::w400,
        .fontVariations
        = FontVariationList { { QStringLiteral("opsz"), 14 }, { QStringLiteral("wght"), 300 } } };
    // The style goes in with two variations, opsz 14 and wght 300, and comes out with one: wght at
    // 504.10. Neither old entry survives.
    const TextStyle semibold = UiTextWeight::semibold(regular);
    EXPECT_EQ(semibold.fontWeight, FontWeight::w400);
    ASSERT_EQ(semibold.fontVariations->size(), 1u);
    EXPECT_NEAR(semibold.fontVariations->front().value, 504.1009463722397, 1e-9);
    EXPECT_NEAR(UiTextWeight::medium(TextStyle {}).fontVariations->front().value, 452.05047318611986, 1e-9);
}

TEST(theme, HeadingsAreInterBlackAndBodyRolesCarryTheAxis)
{
    const TovrilTextTheme& text = appTextTheme();
    // Headings name their weight directly and carry no axis value, unlike the body roles below.
    for (const TextStyle* heading : { &text.h1Large, &text.h1, &text.h2, &text.h3, &text.h4 }) {
        EXPECT_EQ(heading->fontFamily, QStringLiteral("Inter"));
        EXPECT_EQ(heading->fontWeight, FontWeight::w900);
        EXPECT_FALSE(heading->fontVariations.has_value());
    }
    for (const TextStyle* body : { &text.p, &text.blockquote, &text.table, &text.list, &text.lead,
             &text.large, &text.small, &text.muted }) {
        EXPECT_EQ(body->fontFamily, kUiFont);
        ASSERT_TRUE(body->fontVariations.has_value());
        // Repeats the formula with the app's own ratio, so a changed ratio would pass here; the
        // literal numbers in the test of corrected weights are what pin it. A role without a
        // weight counts as 400.
        const double expected
            = 400 + (int(body->fontWeight.value_or(FontWeight::w400)) - 400) * kWeightAxisRatio;
        EXPECT_NEAR(body->fontVariations->front().value, expected, 1e-9);
    }
    // The paragraph has no weight of its own: the axis sits at 400.
    EXPECT_NEAR(text.p.fontVariations->front().value, 400, 1e-9);
}

TEST(theme, WashBadgesAndLayoutHelpers)
{
    const TovrilBadgeArgs dark = washBadgeArgs(buildDarkTheme(), Color(0xFF86EFAC));
    EXPECT_EQ(dark.variant, TovrilBadgeVariant::primary);
    EXPECT_EQ(dark.backgroundColor, Color(0xFF86EFAC).withAlpha(0.2));
    // The hover colour equals the resting one, so a badge does not react to the pointer. The wash
    // is 0.2 of the colour on dark and 0.1 on light, while the text keeps the full colour.
    EXPECT_EQ(dark.hoverBackgroundColor, Color(0xFF86EFAC).withAlpha(0.2));
    EXPECT_EQ(dark.foregroundColor, Color(0xFF86EFAC));
    const TovrilBadgeArgs light = washBadgeArgs(buildLightTheme(), Color(0xFF15803D));
    EXPECT_EQ(light.backgroundColor, Color(0xFF15803D).withAlpha(0.1));
    EXPECT_EQ(light.foregroundColor, Color(0xFF15803D));
    // The function returns a bare pointer to a badge that no layout has taken, so the test owns it
    // and deletes it at the end.
    std::unique_ptr<TovrilBadge> success(appSuccessBadge(buildLightTheme(), QStringLiteral("Installed")));
    EXPECT_EQ(success->args().foregroundColor, Color(0xFF15803D));
    std::unique_ptr<TovrilBadge> warning(appWarningBadge(buildDarkTheme(), QStringLiteral("Update")));
    EXPECT_EQ(warning->args().foregroundColor, Color(0xFFF59E0B));

    // The outer corner is the inner radius plus 8: 10 + 8 = 18.
    EXPECT_EQ(concentricRadius(BorderRadius::circular(10)), BorderRadius::circular(18));
    const BorderRadius uneven = BorderRadius::only(
        Radius::elliptical(4, 9), Radius::circular(20), Radius::circular(30), Radius::circular(40));
    // Uneven corners give one circular radius: 4 + 8 = 12, from the first corner's horizontal
    // radius, which is also the smallest. The 9, 20, 30 and 40 have no effect.
    EXPECT_EQ(concentricRadius(uneven), BorderRadius::circular(12));

    const BoxBorderSide side = paneBorderSide(Color(0xFFE2E8F0));
    EXPECT_EQ(side.width, 1);
    EXPECT_EQ(side.color, Color(0xFFE2E8F0));
    EXPECT_EQ(side.style, BorderStyle::solid);
    // Drawn inside, the line takes its pixel from the pane itself and does not reach over its
    // neighbour.
    EXPECT_EQ(side.strokeAlign, StrokeAlign::inside);
}

class theme_controller : public ScreenTest { };

// Records the order of notifications and writes.
class SpyPreferences final : public Preferences {
public:
    // Must point to a list before setString is called, as it is used without a check. Only
    // setString adds an event; the other calls go straight to the store.
    QStringList* events = nullptr;
    MemoryPreferences store;
    std::optional<QString> getString(const QString& key) const override { return store.getString(key); }
    std::optional<QStringList> getStringList(const QString& key) const override
    {
        return store.getStringList(key);
    }
    std::optional<bool> getBool(const QString& key) const override { return store.getBool(key); }
    void setString(const QString& key, const QString& value) override
    {
        *events << QStringLiteral("write ") + value;
        // The event is noted before the value is stored, so its place in the list is the moment
        // the controller asked for the write.
        store.setString(key, value);
    }
    void setStringList(const QString& key, const QStringList& value) override
    {
        store.setStringList(key, value);
    }
    void setBool(const QString& key, bool value) override { store.setBool(key, value); }
    void remove(const QString& key) override { store.remove(key); }
};

TEST_F(theme_controller, LoadReadsExactWordsAndNotifiesEvenWhenUnchanged)
{
    // The words are matched exactly: "Dark" with a capital and the unknown "auto" both fall back
    // to system, as does a missing value.
    const struct {
        std::optional<QString> stored;
        ThemeMode mode;
    } cases[] = {
        { QStringLiteral("light"), ThemeMode::light },
        { QStringLiteral("dark"), ThemeMode::dark },
        { QStringLiteral("system"), ThemeMode::system },
        { QStringLiteral("Dark"), ThemeMode::system },
        { QStringLiteral("auto"), ThemeMode::system },
        { std::nullopt, ThemeMode::system },
    };
    for (const auto& c : cases) {
        // The store outlives the row, so without this the row with no value would still find the
        // word before it.
        preferences().remove(ThemeController::preferenceKey);
        if (c.stored)
            preferences().setString(ThemeController::preferenceKey, *c.stored);
        ThemeController controller;
        int notified = 0;
        // Connected before load(), or the one notification would be missed. It comes even where
        // the mode was system and stays system.
        QObject::connect(&controller, &ThemeController::changed, [&] { ++notified; });
        test::finish(controller.load());
        EXPECT_EQ(controller.mode(), c.mode) << c.stored.value_or(QStringLiteral("(none)")).toStdString();
        EXPECT_EQ(notified, 1);
    }
    // A value of another type reads as absent.
    preferences().setRaw(ThemeController::preferenceKey, 3);
    ThemeController controller;
    test::finish(controller.load());
    EXPECT_EQ(controller.mode(), ThemeMode::system);
}

TEST_F(theme_controller, SetModeNotifiesBeforeWritingAndIgnoresTheSameMode)
{
    QStringList events;
    auto spy = std::make_shared<SpyPreferences>();
    spy->events = &events;
    // The controller asks this function for its store, so the spy sees the calls in place of the
    // real preferences.
    ThemeController controller([spy] { return spy; });
    QObject::connect(&controller, &ThemeController::changed,
        [&] { events << QStringLiteral("notify ") + ThemeController::storedName(controller.mode()); });

    // A new controller already stands at system, so choosing it neither notifies nor writes.
    test::finish(controller.setMode(ThemeMode::system));
    EXPECT_TRUE(events.isEmpty());

    test::finish(controller.setMode(ThemeMode::dark));
    test::finish(controller.setMode(ThemeMode::light));
    test::finish(controller.setMode(ThemeMode::light));
    // Each real change notifies first and writes second, so listeners need not wait for the store.
    // The second call with light adds nothing: three calls give four events, not six.
    EXPECT_EQ(events,
        QStringList({ QStringLiteral("notify dark"), QStringLiteral("write dark"),
            QStringLiteral("notify light"), QStringLiteral("write light") }));
    EXPECT_EQ(spy->store.getString(ThemeController::preferenceKey), QStringLiteral("light"));
}

TEST_F(theme_controller, AMissingStoreLoadsSystemAndKeepsAChosenModeForTheRun)
{
    DebugLogCapture log;
    // A null pointer stands for a store that could not be had. Both setMode and load meet it here,
    // and each has to log and go on.
    ThemeController controller([] { return std::shared_ptr<Preferences>(); });
    test::finish(controller.setMode(ThemeMode::dark));
    EXPECT_EQ(controller.mode(), ThemeMode::dark);
    // Loading cannot read anything and falls back to system, even over the mode chosen a moment
    // before. The choice lasts only as long as nothing loads again.
    test::finish(controller.load());
    EXPECT_EQ(controller.mode(), ThemeMode::system);
    EXPECT_TRUE(log.contains(QStringLiteral("ThemeController: could not read")));
    EXPECT_TRUE(log.contains(QStringLiteral("ThemeController: could not save")));
}

TEST_F(theme_controller, ADisposedControllerNoLongerNotifies)
{
    ThemeController controller;
    int notified = 0;
    QObject::connect(&controller, &ThemeController::changed, [&] { ++notified; });
    controller.dispose();
    // Disposing silences the signal but not the rest: the mode is still written to the store, as
    // the last check shows.
    test::finish(controller.setMode(ThemeMode::dark));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(preferences().getString(ThemeController::preferenceKey), QStringLiteral("dark"));
}

class theme_fonts : public ScreenTest { };

// The three families the screens name land on bundled files and draw real glyphs.
TEST_F(theme_fonts, InterTheMonospaceSubstituteAndTheIconFontResolve)
{
    // family is the name the app asks for, expected the one it should get, and sample the
    // characters the app needs from it. The 8 for the icon sample is the number of code points in
    // the literal and has to change with it.
    const struct {
        QString family;
        QString expected;
        QString sample;
    } cases[] = {
        { kHeadingFont, QStringLiteral("Inter"), QStringLiteral("App Corvane") },
        { kUiFont, QStringLiteral("Inter"), QStringLiteral("Running text") },
        { kMonoFont, QStringLiteral("Geist Mono"), QStringLiteral("flutter run --debug") },
        { QStringLiteral("Lucide"), QStringLiteral("lucide"),
            QString::fromUcs4(U"\uE077\uE06C\uE09E\uE091\uE402\uE226\uE0F9\uE04D", 8) },
    };
    for (const auto& c : cases) {
        const QFont font = TextStyle { .fontFamily = c.family, .fontSize = 14 }.toQFont();
        // QFontInfo names the font that was really matched; QFont::family() would just repeat the
        // name asked for, even if another font had been put in its place.
        EXPECT_EQ(QFontInfo(font).family(), c.expected) << c.family.toStdString();
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_TRUE(raw.isValid()) << c.family.toStdString();
        // No character of the sample falls back to another font or to the missing glyph.
        const QList<quint32> glyphs = raw.glyphIndexesForString(c.sample);
        // Pairs glyph i with character i. That holds because each character in the samples is a
        // single UTF-16 unit; one beyond U+FFFF would take two and shift the pairs.
        for (int i = 0; i < glyphs.size(); ++i) {
            if (c.sample.at(i).isSpace())
                continue;
            // Index 0 is the glyph a font draws for characters it lacks.
            EXPECT_NE(glyphs.at(i), 0u)
                << c.family.toStdString() << " lacks U+" << std::hex << int(c.sample.at(i).unicode());
        }
    }
    EXPECT_TRUE(QFontInfo(TextStyle { .fontFamily = kMonoFont, .fontSize = 12 }.toQFont()).fixedPitch());
}

// Medium and semibold body text is drawn heavier than regular: the weight the axis stands for
// reaches the glyphs, in the real text widget. The ink of each line (how dark its pixels are in
// all) grows with the weight.
TEST_F(theme_fonts, MediumAndSemiboldBodyTextDrawHeavierThanRegular)
{
    const TovrilTextTheme& text = appTextTheme();
    const QString sample = QStringLiteral("Medium weight and semibold weight");
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    TovrilText* lines[] = {
        new TovrilText(sample, text.p),
        new TovrilText(sample, UiTextWeight::medium(text.p)),
        new TovrilText(sample, UiTextWeight::semibold(text.p)),
        new TovrilText(sample, UiTextWeight::semibold(text.small)),
        new TovrilText(sample, text.small),
    };
    // The layout makes the lines children of column, so they live and are deleted with it.
    for (TovrilText* line : lines)
        layout->addWidget(line);
    // Shown before any measuring, since ink() takes its image size from the laid out line.
    show(column, QSize(480, 240));
    auto ink = [](QWidget* line) {
        // Drawn on white, so that a pixel's darkness is the glyphs' cover of it.
        QImage image(line->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        // Only DrawChildren is passed: without DrawWindowBackground the widget leaves the white
        // fill alone, so a dark pixel can come only from the text.
        line->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        double sum = 0;
        // A white pixel adds 0 and a black one 255, with the smoothed edges in between. Thicker
        // strokes of the same text therefore give a larger sum.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                sum += 255 - qGray(image.pixel(x, y));
        }
        return sum;
    };
    const double regular = ink(lines[0]);
    const double medium = ink(lines[1]);
    const double semibold = ink(lines[2]);
    // Blank lines would make the comparisons below meaningless, and the printed ratios divide by
    // this value.
    ASSERT_GT(regular, 0);
    // The margin of 5 percent has to be passed at each step, so semibold ends up at least 1.05 *
    // 1.05, or about 1.10 times, the regular ink. A weight that never reached the glyphs would
    // leave the ratio near 1.
    EXPECT_GT(medium, regular * 1.05) << medium / regular;
    EXPECT_GT(semibold, medium * 1.05) << semibold / medium;
    EXPECT_GT(ink(lines[3]), ink(lines[4]) * 1.1) << "small text too";
}

} // namespace
} // namespace corvane
