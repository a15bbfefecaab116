#include "packages/tovril/src/foundation/fonts.h"
#include "embedder/font_configuration.h"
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
