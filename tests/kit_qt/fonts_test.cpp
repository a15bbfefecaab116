#include "embedder/debug_log.h"
#include "embedder/font_configuration.h"
#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/theme/text_style.h"
#include "packages/tovril/src/widgets/styled_text.h"
#include "tests/support/test_support.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tovril {
namespace {

TEST(KitFonts, BundledFontsLoadFromTheLibrary)
{
    const QStringList& problems = ensureKitFonts();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    // Loading twice registers nothing twice.
    EXPECT_EQ(&ensureKitFonts(), &problems);
}

void expectEveryFamilyResolvesToABundledFont()
{
    EXPECT_EQ(QFontDatabase::families().count(QStringLiteral("Inter")), 1);
    const struct {
        QString family;
        QString expected;
    } cases[] = {
        { FontFamilies::inter, QStringLiteral("Inter") },
        { FontFamilies::systemUi, QStringLiteral("Inter") },
        { QStringLiteral("Inter"), QStringLiteral("Inter") },
        { FontFamilies::geistMono, QStringLiteral("Geist Mono") },
        { FontFamilies::menlo, QStringLiteral("Geist Mono") },
        { FontFamilies::lucide, QStringLiteral("lucide") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveFontFamily(c.family), c.expected) << c.family.toStdString();
        const QFontInfo info(kitFont(c.family, 14));
        EXPECT_EQ(info.family(), c.expected) << c.family.toStdString();
        // Plain QFonts built with the kit's names reach the same files through substitution.
        EXPECT_EQ(QFontInfo(QFont(c.family)).family(), c.expected) << c.family.toStdString();
    }
}

// Every name a style may carry must land on a bundled file, never on a system fallback, also when
// the fonts were loaded on a thread of their own (as the application does at start-up).
TEST(KitFonts, EveryKitAndApplicationFamilyResolvesToABundledFont)
{
    beginLoadingKitFonts();
    EXPECT_TRUE(ensureKitFonts().isEmpty());
    // Once loaded, starting again loads nothing twice.
    beginLoadingKitFonts();
    expectEveryFamilyResolvesToABundledFont();
}

// As the application starts: the host begins the platform's font configuration early, and the
// loading thread waits for it before it touches Qt's font database.
TEST(KitFonts, LoadAfterTheHostsEarlyFontConfiguration)
{
    embedder::beginFontConfiguration();
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> waitedOnTheLoadingThread = false;
    beginLoadingKitFonts([&] {
        embedder::awaitFontConfiguration();
        waitedOnTheLoadingThread = std::this_thread::get_id() != caller;
    });
    const QStringList& problems = ensureKitFonts();
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waitedOnTheLoadingThread);
    expectEveryFamilyResolvesToABundledFont();
}

TEST(KitFonts, WeightsAndIconGlyphsAreAvailable)
{
    ensureKitFonts();
    // Static instances per weight: a medium request must not be synthesised from regular.
    const QRawFont regular = QRawFont::fromFont(kitFont(FontFamilies::inter, 14, 400));
    const QRawFont medium = QRawFont::fromFont(kitFont(FontFamilies::inter, 14, 500));
    const QRawFont bold = QRawFont::fromFont(kitFont(FontFamilies::geistMono, 14, 700));
    EXPECT_EQ(regular.styleName(), QStringLiteral("Regular"));
    EXPECT_EQ(medium.styleName(), QStringLiteral("Medium"));
    EXPECT_EQ(bold.styleName(), QStringLiteral("Bold"));

    const QRawFont icons = QRawFont::fromFont(kitFont(FontFamilies::lucide, 16));
    // Check, x, chevron-down and chevron-right as the components use them.
    for (const char32_t codePoint : { 0xE06C, 0xE1B2, 0xE06D, 0xE06F })
        EXPECT_TRUE(icons.supportsCharacter(codePoint)) << std::hex << int(codePoint);
    EXPECT_FALSE(icons.supportsCharacter(U'A')) << "the icon font has no letters; A would be a fallback";
}

// A "wght" variation on the platform UI font picks the static face of the weight it looks like;
// other families draw their declared weight, as static fonts do.
TEST(KitFonts, AWeightVariationOfThePlatformFontPicksTheFaceItLooksLike)
{
    ensureKitFonts();
    auto axis = [](double weight) {
        return FontVariationList { { QStringLiteral("wght"),
            400 + (weight - 400) * kSystemUiWeightAxisRatio } };
    };
    const struct {
        TextStyle style;
        QString face;
    } cases[] = {
        { { .fontFamily = FontFamilies::systemUi, .fontVariations = axis(400) }, QStringLiteral("Regular") },
        { { .fontFamily = FontFamilies::systemUi, .fontVariations = axis(500) }, QStringLiteral("Medium") },
        { { .fontFamily = FontFamilies::systemUi,
              .fontWeight = FontWeight::w400,
              .fontVariations = axis(600) },
            QStringLiteral("Semi Bold") },
        { { .fontFamily = FontFamilies::systemUi, .fontWeight = FontWeight::w700 }, QStringLiteral("Bold") },
        { { .fontFamily = FontFamilies::menlo, .fontWeight = FontWeight::w600, .fontVariations = axis(400) },
            QStringLiteral("SemiBold") },
    };
    for (const auto& c : cases) {
        const QFont font = c.style.copyWith({ .fontSize = 14 }).toQFont();
        EXPECT_EQ(QRawFont::fromFont(font).styleName(), c.face) << c.style.toString().toStdString();
    }
}

// Inter's italics and its faces lighter than Regular are registered when a font first asks for
// one. Each case is the first use in a process of its own (every test runs alone), as on a
// machine without Inter installed: the bundled faces are then all Qt finds for the family, so a
// face not registered yet would be drawn from another one.
void expectTheFirstUseGetsItsOwnFace(const std::function<QFont()>& firstUse, const QString& style)
{
    const corvane::test::TempDir dir;
    qputenv("FONTCONFIG_FILE",
        dir.write(QStringLiteral("fonts.conf"),
               R"(<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><include ignore_missing="yes">/etc/fonts/fonts.conf</include>
<selectfont><rejectfont><pattern><patelt name="family"><string>Inter</string></patelt></pattern></rejectfont></selectfont>
</fontconfig>)")
            .toLocal8Bit());
    beginLoadingKitFonts();
    ASSERT_TRUE(ensureKitFonts().isEmpty());
    const QStringList atStart = QFontDatabase::styles(QStringLiteral("Inter"));
    for (const char* upright : { "Regular", "Medium", "Semi Bold", "Bold", "Extra Bold", "Black" })
        EXPECT_TRUE(atStart.contains(QLatin1String(upright))) << upright;
    EXPECT_FALSE(atStart.contains(QStringLiteral("Light")));
    EXPECT_FALSE(atStart.contains(QStringLiteral("Italic")));
    // Upright text of Regular or heavier never needs them, whichever way its font is made.
    const QFont regular = kitFont(FontFamilies::inter, 14);
    const QFont black
        = TextStyle { .fontFamily = FontFamilies::inter, .fontWeight = FontWeight::w900 }.toQFont();
    EXPECT_EQ(QRawFont::fromFont(regular).styleName(), QStringLiteral("Regular"));
    EXPECT_EQ(QRawFont::fromFont(black).styleName(), QStringLiteral("Black"));
    EXPECT_EQ(QFontDatabase::styles(QStringLiteral("Inter")), atStart);

    EXPECT_EQ(QRawFont::fromFont(firstUse()).styleName(), style);
    EXPECT_EQ(QFontDatabase::styles(QStringLiteral("Inter")).size(), 18);
}

TEST(KitFonts, ALighterFaceIsRegisteredBeforeItsFirstUseThroughKitFont)
{
    expectTheFirstUseGetsItsOwnFace(
        [] { return kitFont(FontFamilies::inter, 14, 300); }, QStringLiteral("Light"));
}

TEST(KitFonts, AnItalicFaceIsRegisteredBeforeItsFirstUseThroughATextStyle)
{
    expectTheFirstUseGetsItsOwnFace(
        [] {
            return fontForStyle(TextStyle { .fontFamily = FontFamilies::inter,
                .fontWeight = FontWeight::w600,
                .fontStyle = FontStyle::italic });
        },
        QStringLiteral("Semi Bold Italic"));
}

TEST(KitFonts, AThinFaceIsRegisteredBeforeItsFirstUseThroughAPlainStyleFont)
{
    // What a painter or a widget is given by the application's own code.
    expectTheFirstUseGetsItsOwnFace(
        [] {
            return TextStyle { .fontFamily = QStringLiteral("Inter"), .fontWeight = FontWeight::w100 }
                .toQFont();
        },
        QStringLiteral("Thin"));
}

// Problems stay reported: with the others at start, or, for a face registered later that Qt
// refuses, in the debug log when it is first asked for (once).
TEST(KitFonts, ProblemsWithFacesRegisteredLaterAreReported)
{
    const QString kit = QStringLiteral(":/tovril/fonts/");
    BundledFontFaces faces({
        kit + QStringLiteral("Inter-Regular.otf"),
        kit + QStringLiteral("lucide.ttf"),
        QStringLiteral(":/broken-fonts/GeistMono-Bold.ttf"),
        QStringLiteral(":/broken-fonts/Inter-LightItalic.otf"),
        QStringLiteral(":/missing/Inter-Italic.otf"),
    });
    const embedder::DebugLogCapture log;
    EXPECT_EQ(faces.registerAtStart(),
        QStringList({
            QStringLiteral("Could not load the font :/broken-fonts/GeistMono-Bold.ttf."),
            QStringLiteral("Could not load the font :/missing/Inter-Italic.otf."),
            QStringLiteral("The font family \"Geist Mono\" was not among the bundled fonts."),
        }));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(faces.restRegistered());
    faces.registerTheRest();
    faces.registerTheRest();
    EXPECT_TRUE(faces.restRegistered());
    EXPECT_EQ(log.lines(),
        QStringList(
            { QStringLiteral("Tovril: Could not load the font :/broken-fonts/Inter-LightItalic.otf.") }));
    EXPECT_EQ(BundledFontFaces({}).registerAtStart().value(0),
        QStringLiteral("No fonts are compiled into the kit."));
}

TEST(KitFonts, IconCodePointsMatchThePinnedPackage)
{
    const QByteArray json = corvane::test::readFile(QStringLiteral(CORVANE_SOURCE_DIR)
        + QStringLiteral("/.cache/fonts/node_modules/lucide-static/font/codepoints.json"));
    ASSERT_FALSE(json.isEmpty());
    EXPECT_TRUE(json.contains("\"check\": 57452")); // 0xE06C
    EXPECT_TRUE(json.contains("\"x\": 57778")); // 0xE1B2
    EXPECT_TRUE(json.contains("\"chevron-down\": 57453")); // 0xE06D
}

} // namespace
} // namespace tovril
