/*
 * Checks how a widget finds its theme, when it is told of a change, and how an animated theme
 * moves from one to the next. TovrilTheme::of and maybeOf climb from the given widget, and a
 * listening read also registers that widget's dependency handler for later changes. The tests
 * therefore set a handler, read once, and only then change the theme. The scope test reads the
 * values that text, icon and palette take from the data, and the animation test steps a test
 * ticker through the frames.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/support/test_support.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tovril {
namespace {

using namespace std::chrono_literals;

TEST(scope, ThemeFoundThroughLogicalParentOfOverlayContent)
{
    QWidget window;
    auto* page = new QWidget(&window);
    new TovrilTheme(page, referenceThemeData(Brightness::dark));
    auto* trigger = new QWidget(page);
    // The overlay is a sibling of the page that holds the theme, so climbing real parents from the
    // content passes the window and finds nothing.
    auto* overlay = new QWidget(&window);
    auto* panel = new QWidget(overlay);
    auto* content = new QWidget(panel);
    EXPECT_EQ(TovrilTheme::maybeOf(content), nullptr);

    // The link sits on the panel, not on the content: the lookup climbs from content to panel,
    // jumps to the trigger, and reaches the page from there.
    setLogicalParent(panel, trigger);
    const TovrilThemeData* theme = TovrilTheme::maybeOf(content);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->brightness(), Brightness::dark);
}

TEST(scope, EqualThemeDoesNotNotifyDifferentThemeDoes)
{
    QWidget root;
    auto* theme = new TovrilTheme(&root, referenceThemeData(Brightness::light));
    auto* listener = new QWidget(&root);
    auto* reader = new QWidget(&root);
    int heard = 0;
    int unheard = 0;
    // Both handlers are set the same way; only the kind of read that follows decides which one is
    // called.
    setDependencyHandler(listener, [&] { ++heard; });
    setDependencyHandler(reader, [&] { ++unheard; });
    (void)TovrilTheme::of(listener);
    (void)TovrilTheme::of(reader, false);

    // A theme built anew from the same settings is equal: nobody is told.
    theme->setValue(referenceThemeData(Brightness::light));
    EXPECT_EQ(heard, 0);
    theme->setValue(referenceThemeData(Brightness::dark));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(unheard, 0) << "a read without listen registers no dependency";
}

TEST(scope, MissingThemeRaisesTheKitText)
{
    QWidget lonely;
    // The name appears in the last line of the expected message, which identifies the widget by
    // class and object name.
    lonely.setObjectName(QStringLiteral("settings"));
    try {
        (void)TovrilTheme::of(&lonely);
        // Reached only if of() returns normally; FAIL() then ends the test.
        FAIL() << "expected MissingAncestor";
    } catch (const MissingAncestor& error) {
        // The whole text is compared, including the indentation and the spaces before some line
        // breaks, so a change of wording has to be made in both places.
        EXPECT_EQ(error.message(),
            QStringLiteral(
                "        TovrilTheme.of() called with a context that does not contain a TovrilTheme.\n\n"
                "        No TovrilTheme ancestor could be found starting from the context that was passed to "
                "TovrilTheme.of(). \n"
                "        This can happen because you do not have a TovrilApp widget (which introduces a "
                "TovrilTheme), \n"
                "        or it can happen if the context you use comes from a widget above this widget.\n\n"
                "        The context used was: QWidget(settings)"));
    }
    // For the same widget, maybeOf reports a missing theme as null where of raises an error.
    EXPECT_EQ(TovrilTheme::maybeOf(&lonely), nullptr);
}

TEST(scope, ThemeScopeDerivesTextIconAndPaletteFromTheData)
{
    QWidget root;
    const TovrilThemeData light = referenceThemeData(Brightness::light);
    auto* scope = new TovrilThemeScope(&root, light, true);
    EXPECT_TRUE(scope->scopeFlag());
    // Neither the text nor the icon is given a style, size or colour, so the values read below
    // come from the theme scope.
    auto* text = new TovrilText(QStringLiteral("Label"), std::nullopt, &root);
    auto* icon = new TovrilIcon(0xE06C, std::nullopt, std::nullopt, &root);
    EXPECT_EQ(text->effectiveStyle().color, light.colorScheme().foreground);
    EXPECT_EQ(text->effectiveStyle().fontSize, light.textTheme().p.fontSize);
    EXPECT_EQ(icon->effectiveSize(), 16);
    EXPECT_EQ(icon->effectiveColor(), light.colorScheme().foreground);
    EXPECT_EQ(root.palette().color(QPalette::Window), light.colorScheme().background.toQColor());

    const TovrilThemeData dark = referenceThemeData(Brightness::dark);
    // The same widgets are read again right after this call, so they must follow the new data
    // without being rebuilt.
    scope->setData(dark);
    EXPECT_EQ(text->effectiveStyle().color, dark.colorScheme().foreground);
    EXPECT_EQ(icon->effectiveColor(), dark.colorScheme().foreground);
    EXPECT_EQ(root.palette().color(QPalette::Text), dark.colorScheme().foreground.toQColor());
}

TEST(animate, ThemeAnimationPublishesInterpolatedFramesOver200Ms)
{
    TestTicker ticker;
    QWidget root;
    const TovrilThemeData light = referenceThemeData(Brightness::light);
    const TovrilThemeData dark = referenceThemeData(Brightness::dark);
    // The linear curve makes progress equal to elapsed time over 200 ms, so each frame's colour
    // can be worked out directly.
    auto* animated = new TovrilAnimatedTheme(
        &root, light, TovrilAnimatedTheme::defaultDuration, Curve::linear(), &ticker);
    auto* reader = new QWidget(&root);
    std::vector<Color> backgrounds;
    std::vector<Brightness> brightnesses;
    // Collects one background and one brightness per published theme; the read just after it is
    // what registers the dependency.
    setDependencyHandler(reader, [&] {
        const TovrilThemeData& shown = TovrilTheme::of(reader);
        backgrounds.push_back(shown.colorScheme().background);
        brightnesses.push_back(shown.brightness());
    });
    (void)TovrilTheme::of(reader);

    animated->setData(dark);
    // Four steps of 50 ms put progress at 0.25, 0.5, 0.75 and 1.
    ticker.advanceFrames(4, 50ms);
    ASSERT_EQ(backgrounds.size(), 4u);
    // Stops after the third frame because the fourth is the finished theme, which is compared as a
    // whole further down.
    for (int i = 0; i < 3; ++i) {
        const double t = (i + 1) * 0.25;
        EXPECT_EQ(backgrounds[std::size_t(i)],
            Color::lerp(light.colorScheme().background, dark.colorScheme().background, t))
            << "frame " << i;
    }
    // Brightness switches at the half-way point; the last frame is the target itself.
    EXPECT_EQ(brightnesses,
        (std::vector { Brightness::light, Brightness::dark, Brightness::dark, Brightness::dark }));
    EXPECT_TRUE(TovrilTheme::of(reader, false) == dark);
    EXPECT_FALSE(animated->controller()->isAnimating());

    // Switching back midway restarts from the shown theme.
    animated->setData(light);
    ticker.advance(100ms);
    animated->setData(dark);
    // Drops the frames recorded so far, so that the count below covers only the run back to dark.
    backgrounds.clear();
    ticker.advance(100ms);
    const Color halfway = Color::lerp(dark.colorScheme().background, light.colorScheme().background, 0.5);
    ASSERT_EQ(backgrounds.size(), 1u);
    // The run back starts at the half-way colour and takes a full 200 ms again, so after 100 ms it
    // is half of the way from there to dark: a quarter light, three quarters dark. A start from
    // light itself would give an even mix.
    EXPECT_EQ(backgrounds[0], Color::lerp(halfway, dark.colorScheme().background, 0.5));
}

} // namespace
} // namespace tovril
