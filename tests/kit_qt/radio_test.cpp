/*
 * Tests the radio group through a real, active window: clicks and keys go to the radios, and the
 * checks read the selection, the onChanged reports, the focus and the geometry. RadioScene builds
 * six radios, hands them to one TovrilRadioGroup and records what it reports. The radios share the
 * group's controller, which they look up above themselves by value type, so a radio outside a
 * matching group has none. Fades run on the test ticker. The last test drives TovrilFlowLayout
 * directly, on a host that is not shown.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/flow_layout.h"
#include "packages/tovril/src/widgets/radio.h"
#include "packages/tovril/src/widgets/slot.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/kit_qt/themed_window.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace tovril {
namespace {

using namespace std::chrono_literals;
using test::ThemedWindow;
using Editor = TovrilRadio<QString>;

// The tests address radios by their place here, so the order matters: 0 is code, 1 cursor, 2 zed,
// 3 idea, 4 fleet and 5 vim.
const QStringList editors { QStringLiteral("code"), QStringLiteral("cursor"), QStringLiteral("zed"),
    QStringLiteral("idea"), QStringLiteral("fleet"), QStringLiteral("vim") };

// A group of radios, one per editor, with what onChanged reported.
struct RadioScene {
    // Items already in args stay in front of the six radios added here, and an onChanged passed in
    // args is replaced by the recording one.
    explicit RadioScene(TovrilRadioGroup<QString>::Args args = {}, QSize size = QSize(400, 300),
        std::optional<int> itemWidth = std::nullopt)
        : scene(Brightness::light, size)
    {
        for (const QString& name : editors) {
            auto* radio = new Editor({ .value = name, .label = new TovrilText(name) });
            if (itemWidth)
                radio->setFixedWidth(*itemWidth);
            radios.push_back(radio);
            args.items.push_back(radio);
        }
        // The lambda keeps the scene's address, so a scene must stay where it was built and not be
        // copied or moved.
        args.onChanged = [this](const std::optional<QString>& value) { reports.push_back(value); };
        group = new TovrilRadioGroup<QString>(std::move(args), &scene.window);
        group->setGeometry(10, 10, size.width() - 20, size.height() - 20);
        scene.window.show();
        // Qt gives keyboard focus only within the active window, so the focus checks need the
        // window exposed and activated first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
        QApplication::setActiveWindow(&scene.window);
    }
    [[nodiscard]] std::vector<bool> selection() const
    {
        std::vector<bool> on;
        for (const Editor* radio : radios)
            on.push_back(radio->isOn());
        return on;
    }
    // The index must be 0 to 5, as it is not checked. The point (8, 8) is relative to the radio's
    // box.
    void clickBox(int index) { scene.click(radios[std::size_t(index)]->box(), QPoint(8, 8)); }

    // Declared before the scene so that the ticker is installed when the widgets are created and
    // outlives them.
    TestTicker ticker;
    ScopedTicker scoped { ticker };
    ThemedWindow scene;
    TovrilRadioGroup<QString>* group = nullptr;
    std::vector<Editor*> radios;
    std::vector<std::optional<QString>> reports;
};

TEST(radio, TapsSelectOnceAndMoveTheSelection)
{
    RadioScene s;
    EXPECT_EQ(s.selection(), std::vector<bool>(6, false)) << "nothing preselected";
    // The very same object, not an equal one: the radios hold no selection of their own.
    ASSERT_EQ(s.radios[0]->controller(), s.group->controller());

    s.clickBox(1);
    EXPECT_EQ(s.reports, (std::vector<std::optional<QString>> { QStringLiteral("cursor") }));
    // Lets the fade of radio 1 finish. Otherwise it would not stand at full opacity when the
    // selection moves on below.
    s.ticker.advance(100ms);
    s.clickBox(1);
    EXPECT_EQ(s.reports.size(), 1u) << "the selected radio again tells nobody";

    s.clickBox(3);
    EXPECT_EQ(s.reports.back(), QStringLiteral("idea"));
    EXPECT_EQ(s.selection(), (std::vector<bool> { false, false, false, true, false, false }));
    // Both inner circles cross-fade over 100 ms.
    EXPECT_DOUBLE_EQ(s.radios[1]->indicatorOpacity(), 1.0);
    // No time has passed since the click, so the new circle is still invisible although its radio
    // already counts as on.
    EXPECT_DOUBLE_EQ(s.radios[3]->indicatorOpacity(), 0.0);
    s.ticker.advance(50ms);
    // 50 of 100 ms: one circle has faded out as far as the other has faded in.
    EXPECT_DOUBLE_EQ(s.radios[1]->indicatorOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(s.radios[3]->indicatorOpacity(), 0.5);
    s.ticker.advance(50ms);
    EXPECT_DOUBLE_EQ(s.radios[3]->indicatorOpacity(), 1.0);
    // The selected radio paints the checked decoration (primary fill) at once.
    EXPECT_EQ(s.radios[3]->decorator()->resolved().box.decoration.color, s.scene.scheme().primary);

    // The accessible name is taken from the label's text; the test sets no name itself.
    QAccessibleInterface* selected = QAccessible::queryAccessibleInterface(s.radios[3]);
    EXPECT_EQ(selected->role(), QAccessible::RadioButton);
    EXPECT_EQ(selected->text(QAccessible::Name), QStringLiteral("idea"));
    EXPECT_TRUE(selected->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(s.radios[1])->state().checked);

    // The label selects too, and shows the click cursor.
    s.scene.click(s.radios[5]->labelSlot(), QPoint(4, 4));
    EXPECT_EQ(s.reports.back(), QStringLiteral("vim"));
    EXPECT_EQ(s.radios[5]->labelSlot()->cursor().shape(), Qt::PointingHandCursor);
}

TEST(radio, NewInitialValueMovesTheSelectionTheSameKeepsTheChoice)
{
    RadioScene s({ .initialValue = QStringLiteral("zed") });
    EXPECT_EQ(s.selection(), (std::vector<bool> { false, false, true, false, false, false }));
    // The ticker has not advanced, so a preselected radio skips the fade. It is not reported
    // either.
    EXPECT_DOUBLE_EQ(s.radios[2]->indicatorOpacity(), 1.0) << "shown at once when built";
    EXPECT_TRUE(s.reports.empty());

    s.clickBox(0);
    // The new initial value is compared with the previous initial value, not with the current
    // selection, which is "code" by now.
    s.group->setInitialValue(QStringLiteral("zed"));
    EXPECT_TRUE(s.radios[0]->isOn()) << "the same initial value keeps the user's choice";
    // This one differs from the last initial value, so it overrides the click and, unlike the
    // value given at construction, is reported through onChanged.
    s.group->setInitialValue(QStringLiteral("vim"));
    EXPECT_TRUE(s.radios[5]->isOn());
    EXPECT_EQ(
        s.reports, (std::vector<std::optional<QString>> { QStringLiteral("code"), QStringLiteral("vim") }));
}

TEST(radio, GroupFlowWrapsIntoRunsOrStacksByTheTheme)
{
    // The new-project dialog's group: horizontal, gaps of 8, radios 148 wide, in a narrow dialog.
    RadioScene dialog({ .axis = Axis::horizontal, .spacing = 8, .runSpacing = 8 }, QSize(400, 300), 148);
    int runs = 0;
    const std::vector<QRect> placed = dialog.group->flow()->arrange(QRect(0, 0, 380, 1000), &runs);
    // The group is 400 - 20 = 380 wide. Two radios take 148 + 8 + 148 = 304, a third would need
    // 460, so the six form three runs of two.
    EXPECT_EQ(runs, 3);
    const QRect first = dialog.radios[0]->geometry();
    const QRect second = dialog.radios[1]->geometry();
    const QRect third = dialog.radios[2]->geometry();
    // QRect::right() is the last column inside the rectangle, so the 1 leads to the edge and the 8
    // is the gap. The same holds for bottom() below.
    EXPECT_EQ(second.left(), first.right() + 1 + 8);
    EXPECT_EQ(second.top(), first.top());
    EXPECT_EQ(third.left(), first.left()) << "the third starts a new run";
    EXPECT_EQ(third.top(), first.bottom() + 1 + 8);
    // Three rows with two gaps between them; no gap is added after the last row.
    EXPECT_EQ(dialog.group->heightForWidth(380), 3 * first.height() + 2 * 8);

    // No axis and no spacing: the default look stacks them with a gap of 4.
    RadioScene plain;
    const QRect a = plain.radios[0]->geometry();
    const QRect b = plain.radios[1]->geometry();
    EXPECT_EQ(b.left(), a.left());
    EXPECT_EQ(b.top(), a.bottom() + 1 + 4);
}

TEST(radio, RadioWithoutItsGroupFindsNoController)
{
    ThemedWindow scene;
    auto* lonely = new Editor(
        { .value = QStringLiteral("code"), .label = new TovrilText(QStringLiteral("Code")) }, &scene.window);
    scene.window.show();
    // The accessor answers null, while the static controllerOf throws for the same radio.
    EXPECT_EQ(lonely->controller(), nullptr);
    try {
        (void)Editor::controllerOf(lonely);
        FAIL() << "a radio outside a group has no controller";
    } catch (const MissingAncestor& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("TovrilRadioController")))
            << error.message().toStdString();
    }
    // Without a controller there is nowhere to store a selection, so the click must leave the
    // radio off.
    scene.click(lonely->box(), QPoint(8, 8));
    EXPECT_FALSE(lonely->isOn());

    // A radio of another value type than its group's finds none either.
    auto* number = new TovrilRadio<int>({ .value = 1, .label = new TovrilText(QStringLiteral("One")) });
    RadioScene s({ .items = { number } });
    EXPECT_EQ(number->controller(), nullptr);
}

TEST(radio, PointerSelectionTakesFocusFromOthersKeyboardSelectionKeepsIt)
{
    RadioScene s;
    auto* field = new QLineEdit(&s.scene.window);
    field->setGeometry(10, 260, 200, 24);
    // Qt does not show a child that is added to an already visible window, and a hidden field
    // could not take the focus.
    field->show();
    field->setFocus();
    s.clickBox(2);
    EXPECT_FALSE(field->hasFocus());

    s.radios[4]->box()->setFocus();
    EXPECT_TRUE(s.radios[4]->decorator()->isFocused());
    QTest::keyClick(s.radios[4]->box(), Qt::Key_Space);
    EXPECT_TRUE(s.radios[4]->isOn());
    EXPECT_TRUE(s.radios[4]->box()->hasFocus());
    // The radio is on already, so the keypad's Enter adds nothing. The two reports are the click
    // on radio 2 and Space on radio 4.
    QTest::keyClick(s.radios[4]->box(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(s.reports.size(), 2u);

    // A radio that is not enabled is skipped by the pointer and the keys, but keeps focus.
    s.radios[0]->setControlEnabled(false);
    s.clickBox(0);
    s.radios[0]->box()->setFocus();
    QTest::keyClick(s.radios[0]->box(), Qt::Key_Space);
    EXPECT_FALSE(s.radios[0]->isOn());
    EXPECT_TRUE(s.radios[0]->box()->hasFocus());
}

TEST(radio, FlowAlignsItemsWithinRunsAndMirrors)
{
    QWidget host;
    auto* flow = new TovrilFlowLayout(&host);
    for (int i = 0; i < 3; ++i) {
        auto* item = new QWidget;
        // Equal widths and heights of 10, 20 and 30, so that only the cross alignment can make the
        // tops differ.
        item->setFixedSize(40, 10 + 10 * i);
        flow->addWidget(item);
    }
    flow->setItemSpacing(10);
    struct Case {
        WrapAlignment alignment;
        WrapCrossAlignment cross;
        std::vector<int> lefts;
        std::vector<int> tops;
    };
    // 200 wide: one run of 140 with 60 to spare; items 10, 20 and 30 high.
    for (const Case& c : {
             // The plain step is 40 + 10 = 50. spaceBetween adds 60 / 2 = 30 to each gap, giving
             // steps of 80. spaceEvenly splits the 60 into four parts of 15, so the first item
             // starts at 15 and the steps are 65. Across the run, 30 high, end leaves 30 minus the
             // item's height above it and center half of that.
             Case { WrapAlignment::start, WrapCrossAlignment::start, { 0, 50, 100 }, { 0, 0, 0 } },
             Case { WrapAlignment::end, WrapCrossAlignment::end, { 60, 110, 160 }, { 20, 10, 0 } },
             Case { WrapAlignment::center, WrapCrossAlignment::center, { 30, 80, 130 }, { 10, 5, 0 } },
             Case { WrapAlignment::spaceBetween, WrapCrossAlignment::start, { 0, 80, 160 }, { 0, 0, 0 } },
             Case { WrapAlignment::spaceEvenly, WrapCrossAlignment::start, { 15, 80, 145 }, { 0, 0, 0 } },
         }) {
        flow->setWrapAlignment(c.alignment);
        flow->setCrossAlignment(c.cross);
        const std::vector<QRect> placed = flow->arrange(QRect(0, 0, 200, 30));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(placed[std::size_t(i)].left(), c.lefts[std::size_t(i)])
                << int(c.alignment) << " item " << i;
            EXPECT_EQ(placed[std::size_t(i)].top(), c.tops[std::size_t(i)]) << int(c.cross) << " item " << i;
        }
    }
    // The layout keeps the last case's alignment, so it is set back before the mirrored positions
    // are checked.
    flow->setWrapAlignment(WrapAlignment::start);
    flow->setCrossAlignment(WrapCrossAlignment::start);
    host.setLayoutDirection(Qt::RightToLeft);
    const std::vector<QRect> mirrored = flow->arrange(QRect(0, 0, 200, 30));
    // Each left edge becomes 200 - left - 40: 0 turns into 160 and 100 into 60.
    EXPECT_EQ(mirrored[0].left(), 160) << "right-to-left starts at the right";
    EXPECT_EQ(mirrored[2].left(), 60);

    // Too narrow for two: one item per run, runs touching without a run gap.
    int runs = 0;
    const std::vector<QRect> stacked = flow->arrange(QRect(0, 0, 60, 100), &runs);
    // Two items would need 40 + 10 + 40 = 90. The item spacing of 10 does not apply between runs,
    // so the tops are the sums of the heights above: 0, 10 and 30.
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(stacked[1].top(), 10);
    EXPECT_EQ(stacked[2].top(), 30);
}

} // namespace
} // namespace tovril
