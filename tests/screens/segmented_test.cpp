/*
 * Shows segmented controls in the screen fixture's light application root and checks what they
 * select, report and paint, and how they react to hover and to being disabled. Mouse events go
 * straight to the single segments, and the results are read from the segments' state, the
 * callback's record or a grabbed image. Expected colours come from lightColorScheme(), matching
 * the default look of show(). Each show() replaces the window and destroys the control shown
 * before it, so pointers to an earlier control or its segments must not be used afterwards.
 */
#include "app/widgets/segmented_controls.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/popover.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/screen_test.h"

#include <gtest/gtest.h>

#include <numbers>

namespace corvane {
namespace {

using namespace tovril;
using test::ScreenTest;

// `other` has no segment in modeSegments(), which gives the tests a value that selects nothing.
enum class Mode { desktop, phone, landscape, other };

// The third segment uses the same glyph code as the second with a quarter turn, so those two can
// be compared for size.
std::vector<IconSegment<Mode>> modeSegments()
{
    return {
        { Mode::desktop, QStringLiteral("Desktop"), 0xE0F9 },
        { Mode::phone, QStringLiteral("Phone"), 0xE06C },
        { Mode::landscape, QStringLiteral("Phone on its side"), 0xE06C, std::numbers::pi / 2 },
    };
}

class segmented : public ScreenTest {
protected:
    // One flag per segment in row order, so a single comparison also catches a second segment that
    // is selected by mistake.
    std::vector<bool> selection(const SegmentRow* row) const
    {
        std::vector<bool> result;
        for (const SegmentButton* segment : row->segments())
            result.push_back(segment->isSelected());
        return result;
    }
};

TEST_F(segmented, SelectionFollowsTheValueAndEveryTapReportsItsSegment)
{
    std::vector<Mode> reported;
    // Starting from a value without a segment must leave all three unselected; setValue() then
    // selects the second only.
    auto* control = new IconSegmentedControl<Mode>(
        Mode::other, [&](Mode m) { reported.push_back(m); }, modeSegments(), true);
    show(control);
    EXPECT_EQ(selection(control), std::vector<bool>({ false, false, false }));
    control->setValue(Mode::phone);
    EXPECT_EQ(selection(control), std::vector<bool>({ false, true, false }));
    // Clicks run from first to last, so the report must list the modes in that order, including
    // the phone segment that is already selected.
    for (SegmentButton* segment : control->segments())
        QTest::mouseClick(segment, Qt::LeftButton);
    // Tapping the selected segment reports too.
    EXPECT_EQ(reported, std::vector<Mode>({ Mode::desktop, Mode::phone, Mode::landscape }));
    EXPECT_EQ(tooltipOf(control->segments()[0]), QStringLiteral("Desktop"));
    EXPECT_EQ(control->segments()[0]->cursor().shape(), Qt::PointingHandCursor);

    // Equal values are selected together.
    auto* twins = new IconSegmentedControl<int>(
        7, nullptr, { { 7, QStringLiteral("a"), 0xE0F9 }, { 7, QStringLiteral("b"), 0xE0F9 } }, false);
    show(twins);
    EXPECT_TRUE(twins->segments()[0]->isSelected());
    EXPECT_TRUE(twins->segments()[1]->isSelected());
}

TEST_F(segmented, TrackAndSelectedSegmentSwapColoursWithTheSurface)
{
    // With `onMuted` true the track has the background colour and the selected segment the muted
    // one; with false the two change places.
    for (const bool onMuted : { true, false }) {
        auto* control = new IconSegmentedControl<Mode>(Mode::desktop, nullptr, modeSegments(), onMuted);
        show(control);
        const TovrilColorScheme& scheme = lightColorScheme();
        const TovrilShadowDecoration track = control->track()->decoration();
        EXPECT_EQ(track.decoration.color, onMuted ? scheme.background : scheme.muted);
        EXPECT_EQ(track.decoration.borderRadius, BorderRadius::circular(10));
        const TovrilShadowDecoration selected = control->segments()[0]->decoration();
        EXPECT_EQ(selected.decoration.color, onMuted ? scheme.muted : scheme.background);
        // Stops here when the count is wrong, since the lines below index the first shadow.
        ASSERT_EQ(selected.shadowList().size(), 1u);
        EXPECT_EQ(selected.shadowList()[0].color, Color(0x0D000000));
        EXPECT_EQ(selected.shadowList()[0].offset, (Offset { 0, 1 }));
        EXPECT_EQ(selected.shadowList()[0].blurRadius, 2);
        // An unselected segment has no fill or shadow of its own, so the track shows through it.
        EXPECT_FALSE(control->segments()[1]->decoration().decoration.color.has_value());
        EXPECT_TRUE(control->segments()[1]->decoration().shadowList().empty());

        // Painted: the selected segment's box centre has the surface colour, the track between
        // boxes the other one.
        const QImage image = control->grab().toImage();
        const QPoint centre = control->segments()[0]->geometry().center();
        const QColor expected = (onMuted ? scheme.muted : scheme.background).toQColor();
        // Samples ten pixels left of the centre so that the glyph in the middle does not decide
        // the colour. The tolerance of 2 allows for small rounding in painting.
        EXPECT_NEAR(image.pixelColor(centre.x() - 10, centre.y()).red(), expected.red(), 2);
    }
}

TEST_F(segmented, IconsColourWithSelectionAndHover)
{
    auto* control = new IconSegmentedControl<Mode>(Mode::desktop, nullptr, modeSegments(), true);
    show(control);
    const TovrilColorScheme& scheme = lightColorScheme();
    SegmentButton* other = control->segments()[1];
    EXPECT_EQ(control->segments()[0]->contentColor(), scheme.foreground);
    EXPECT_EQ(other->contentColor(), scheme.mutedForeground);
    QTest::mouseMove(other, other->rect().center());
    // Delivers the hover before it is read; the colour changes without any ticker time, unlike the
    // tooltip below.
    QApplication::processEvents();
    EXPECT_TRUE(other->isHovered());
    EXPECT_EQ(other->contentColor(), scheme.foreground);
    // The kit's tooltip above it hears the same hover and shows the segment's text.
    TextTooltip* tooltip = tooltipAbove(other);
    ASSERT_NE(tooltip, nullptr);
    // The tooltip opens on the test's ticker, so its content is looked for only after 300 ms have
    // been advanced.
    ticker().advance(std::chrono::milliseconds(300));
    ASSERT_NE(tooltip->content(), nullptr);
    const auto* shown = tooltip->content()->findChild<TovrilText*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral("Phone"));
    // The control sits at the window's top left, so a point two pixels in from the bottom right is
    // clear of it and ends the hover. The tooltip again needs ticker time to close.
    QTest::mouseMove(window(), QPoint(window()->width() - 2, window()->height() - 2));
    QApplication::processEvents();
    EXPECT_FALSE(other->isHovered());
    ticker().advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(tooltip->controller()->isOpen());

    // The quarter-turned glyph lies on its side inside an upright box of the same size.
    SegmentButton* turned = control->segments()[2];
    // The value is pi / 2, as given in modeSegments(). The turn applies to the glyph alone and
    // must not swap the segment's width and height.
    EXPECT_DOUBLE_EQ(turned->args().rotation, 1.5707963267948966);
    EXPECT_EQ(turned->size(), other->size());
}

TEST_F(segmented, DisabledTextSegmentsArePlainLabels)
{
    std::vector<QString> reported;
    auto* tabs = new TextSegmentedControl<QString>(
        QStringLiteral("server"), [&](QString v) { reported.push_back(v); },
        { { QStringLiteral("server"), QStringLiteral("Server") },
            { QStringLiteral("app"), QStringLiteral("App") } },
        false);
    show(tabs);
    SegmentButton* app = tabs->segments()[1];
    EXPECT_FALSE(app->isTappable());
    EXPECT_NE(app->cursor().shape(), Qt::PointingHandCursor);
    // Taken before the pointer arrives, so the check below proves that hovering a disabled segment
    // does not change its colour.
    const Color before = app->contentColor();
    QTest::mouseMove(app, app->rect().center());
    QTest::mouseClick(app, Qt::LeftButton);
    EXPECT_FALSE(app->isHovered());
    EXPECT_EQ(app->contentColor(), before);
    EXPECT_TRUE(reported.empty());
    // Always drawn as on a muted surface.
    EXPECT_EQ(tabs->track()->decoration().decoration.color, lightColorScheme().background);

    // Enables the segments in place: the `app` pointer taken before is used again here, so the row
    // must keep its existing buttons.
    tabs->setEnabledSegments(true);
    EXPECT_EQ(app->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(app, Qt::LeftButton);
    // A single entry also shows that the click made while disabled was dropped and not reported
    // late.
    EXPECT_EQ(reported, std::vector<QString>({ QStringLiteral("app") }));
}

// The button is a row with one segment. Two presses must both be counted, and the segment must
// still be unselected after them, so pressing never acts as choosing.
TEST_F(segmented, IconButtonIsANeverSelectedSegment)
{
    int pressed = 0;
    auto* button = new SegmentedIconButton(
        0xE0F9, QStringLiteral("Open in browser"), [&] { ++pressed; }, false);
    show(button);
    ASSERT_EQ(button->segments().size(), 1u);
    SegmentButton* segment = button->segments()[0];
    EXPECT_FALSE(segment->isSelected());
    QTest::mouseClick(segment, Qt::LeftButton);
    QTest::mouseClick(segment, Qt::LeftButton);
    EXPECT_EQ(pressed, 2);
    EXPECT_FALSE(segment->isSelected());
    EXPECT_EQ(tooltipOf(segment), QStringLiteral("Open in browser"));
}

} // namespace
} // namespace corvane
