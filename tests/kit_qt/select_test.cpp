/*
 * Tests the select control from the trigger to the open list and back. SelectWindow puts a text
 * field and a select in an overlay scene and records the reported values. The tests open the list
 * by key, by tap or by call, then check focus, check marks, scrolling and the text the trigger
 * shows. Option widgets are available through openOptions while the list is open. Scrolling on the
 * chevrons depends on the scene's ticker, so tests advance it by exact amounts.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/select.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/overlay_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tovril {
namespace {

using std::chrono::milliseconds;

// Each value equals its index, which lets the tests use a value to pick its widget from
// openOptions.
std::vector<TovrilSelectOption> levels(int count)
{
    std::vector<TovrilSelectOption> options;
    for (int i = 0; i < count; ++i)
        options.push_back({ i, QStringLiteral("Level %1").arg(i) });
    return options;
}

struct SelectWindow : test::OverlayScene {
    // By default value 1 of 0 to 3 is selected. An invalid QVariant means that nothing is, and the
    // trigger then shows the placeholder.
    explicit SelectWindow(int optionCount = 4, QVariant initial = 1)
        : OverlayScene({ 500, 600 })
    {
        field = new QLineEdit(window.get());
        field->setGeometry(10, 10, 100, 24);
        TovrilSelect::Options settings;
        settings.initialValue = initial;
        settings.minWidth = 120;
        // Builds the same text as the option's label, so the trigger's text tells which value is
        // selected.
        settings.selectedOptionBuilder = [](const QVariant& value) {
            return new TovrilText(QStringLiteral("Level %1").arg(value.toInt()));
        };
        settings.placeholder = [] { return new TovrilText(QStringLiteral("Pick one")); };
        settings.onChanged = [this](const QVariant& value) { changes.append(value); };
        select = new TovrilSelect(levels(optionCount), settings, window.get());
        select->move(150, 60);
        // No layout manages the window, so the select has to be given its size by hand.
        select->resize(select->sizeHint());
        show();
    }
    [[nodiscard]] QString shown() const
    {
        // Looked up on each call rather than kept, because the trigger's text widget may be
        // replaced when the selection changes. An empty string means that there is no text widget.
        const auto* text = select->trigger()->findChild<TovrilText*>();
        return text ? text->text() : QString();
    }
    QLineEdit* field = nullptr;
    TovrilSelect* select = nullptr;
    QVariantList changes;
};

TEST(select, TriggerShowsTheSelectionAndItsSizes)
{
    {
        // The inner block destroys this window and its ticker before the next scene is built.
        SelectWindow w;
        EXPECT_EQ(w.shown(), QStringLiteral("Level 1"));
        EXPECT_EQ(w.select->trigger()->width(), 120);
        EXPECT_EQ(w.select->trigger()->height(), 32);
    }
    SelectWindow none(4, QVariant());
    EXPECT_EQ(none.shown(), QStringLiteral("Pick one"));
}

TEST(select, KeyboardOpensFocusesTheSelectedOptionAndChooses)
{
    SelectWindow w;
    w.select->trigger()->setFocus();
    QTest::keyClick(w.select->trigger(), Qt::Key_Space);
    ASSERT_TRUE(w.select->popoverController()->isOpen());
    const auto options = w.select->openOptions();
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(QApplication::focusWidget(), options[1]);
    // isVisibleTo ignores whether the option's own ancestors are shown, so this tests the mark's
    // state alone.
    EXPECT_TRUE(options[1]->checkMark()->isVisibleTo(options[1]));
    EXPECT_FALSE(options[0]->checkMark()->isVisibleTo(options[0]));
    EXPECT_EQ(options[0]->width(), options[1]->width()) << "the hidden check mark keeps its room";
    // The list opens 4 px below the trigger and is at least as wide as it.
    const QWidget* panel = w.select->popover()->panel();
    // The select's y, the trigger's height and the gap.
    EXPECT_EQ(panel->y(), 60 + 32 + 4);
    EXPECT_GE(panel->width(), 120);

    // Keys are sent to whatever has the focus at that moment, since the focus moves from option to
    // option.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), options[2]);
    EXPECT_TRUE(options[2]->isHighlighted());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(w.select->popoverController()->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), w.select->trigger());
    EXPECT_EQ(w.changes, QVariantList { 2 });
    EXPECT_EQ(w.shown(), QStringLiteral("Level 2"));

    // Enter opens again, Escape closes, and choosing the same value reports nothing.
    QTest::keyClick(w.select->trigger(), Qt::Key_Return);
    ASSERT_TRUE(w.select->popoverController()->isOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w.select->popoverController()->isOpen());
    // 2 is the current value already, so the list of changes must stay as it was.
    w.select->select(2);
    EXPECT_EQ(w.changes, QVariantList { 2 });
}

TEST(select, TapOnTriggerTakesFocusFromAFieldAndOutsideTapCloses)
{
    SelectWindow w;
    // The field needs the focus first, or the check after the tap would prove nothing.
    w.field->setFocus();
    QTest::mouseClick(w.select->trigger(), Qt::LeftButton);
    EXPECT_TRUE(w.select->popoverController()->isOpen());
    EXPECT_FALSE(w.field->hasFocus());
    // A second tap on the trigger toggles it shut.
    QTest::mouseClick(w.select->trigger(), Qt::LeftButton);
    EXPECT_FALSE(w.select->popoverController()->isOpen());
    QTest::mouseClick(w.select->trigger(), Qt::LeftButton);
    QTest::mouseClick(w.field, Qt::LeftButton);
    EXPECT_FALSE(w.select->popoverController()->isOpen());
    QTest::mouseClick(w.select->trigger(), Qt::LeftButton);
    QTest::mouseClick(w.select->openOptions()[3], Qt::LeftButton);
    // A single entry also shows that opening, toggling shut and closing by an outside tap reported
    // nothing.
    EXPECT_EQ(w.changes, QVariantList { 3 });
}

TEST(select, LongListsScrollByResting0nTheChevrons)
{
    // Value 0 is selected, so the list opens at its top and only the lower chevron is needed.
    SelectWindow w(30, 0);
    w.select->desktopTogglePopover();
    // Lets posted layout work run, so that the scroll range and the chevrons are up to date.
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.select->scrollArea());
    EXPECT_LE(w.select->popover()->panel()->height(), 384 + 2);
    EXPECT_FALSE(w.select->canScrollUp());
    EXPECT_TRUE(w.select->canScrollDown());
    EXPECT_FALSE(w.select->topChevron()->isVisible());
    EXPECT_TRUE(w.select->bottomChevron()->isVisible());

    QScrollBar* bar = w.select->scrollArea()->verticalScrollBar();
    // The first argument picks the chevron, false being the lower one; the second says whether the
    // pointer rests on it.
    w.select->setChevronHovered(false, true);
    w.ticker.advance(milliseconds(199));
    EXPECT_EQ(bar->value(), 0) << "less than 200 ms scrolls nothing";
    w.ticker.advance(milliseconds(1));
    EXPECT_EQ(bar->value(), 30);
    w.ticker.advance(milliseconds(40));
    // The first 30 px come when the 200 ms are full, and the next 40 ms bring 60 px more.
    EXPECT_EQ(bar->value(), 90);
    EXPECT_TRUE(w.select->topChevron()->isVisible());
    w.select->setChevronHovered(false, false);
    w.ticker.advance(milliseconds(200));
    EXPECT_EQ(bar->value(), 90) << "stops when the pointer leaves";
    w.select->setChevronHovered(false, true);
    w.ticker.advance(milliseconds(5'000));
    // A long rest must stop at the end of the range, where the lower chevron has no more use.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(w.select->bottomChevron()->isVisible());
}

// A long list opens scrolled to the selected option, clear of the chevron rows, and keeps the
// option widgets it built for the next openings; a new theme builds them again.
TEST(select, ALongListOpensOnTheSelectedOptionAndKeepsItsOptions)
{
    SelectWindow w(1000, 700);
    auto open = [&] {
        // This toggles, so open may only be called while the list is closed.
        w.select->desktopTogglePopover();
        w.ticker.advance(milliseconds(300));
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.select->popoverController()->isOpen());
    };
    auto close = [&] {
        w.select->popoverController()->hide();
        w.ticker.advance(milliseconds(300));
        // processEvents alone does not deliver deferred deletions here, so they are sent
        // explicitly. Repeating it handles events that a round itself posts.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_FALSE(w.select->popover()->panel());
    };
    // An ASSERT in here leaves only this lambda, not the test that calls it.
    auto expectSelectedInView = [&](int value) {
        const std::vector<TovrilOption*> options = w.select->openOptions();
        ASSERT_EQ(options.size(), 1000u);
        TovrilOption* selected = options[size_t(value)];
        EXPECT_TRUE(selected->isSelected());
        EXPECT_TRUE(selected->checkMark()->isVisibleTo(selected));
        const QWidget* viewport = w.select->scrollArea()->viewport();
        EXPECT_FALSE(w.select->scrollArea()->widget()->autoFillBackground()) << "the list's surface shows";
        const QRect row(selected->mapTo(viewport, QPoint(0, 0)), selected->size());
        EXPECT_TRUE(viewport->rect().contains(row))
            << "row " << row.y() << ".." << row.bottom() << " in a view " << viewport->height() << " high";
        // Global coordinates make the row and the chevrons comparable whatever their parents are.
        // A hidden chevron covers nothing and is skipped.
        const QRect global(selected->mapToGlobal(QPoint(0, 0)), selected->size());
        for (const QWidget* chevron : { w.select->topChevron(), w.select->bottomChevron() }) {
            if (chevron->isVisible()) {
                EXPECT_FALSE(QRect(chevron->mapToGlobal(QPoint(0, 0)), chevron->size()).intersects(global));
            }
        }
    };

    open();
    EXPECT_TRUE(w.select->canScrollUp());
    EXPECT_TRUE(w.select->canScrollDown());
    expectSelectedInView(700);
    // A QPointer turns null when its widget is deleted. The comparison below therefore cannot be
    // fooled by a new option at an old address, and a rebuild can be seen at the end.
    std::vector<QPointer<TovrilOption>> built;
    for (TovrilOption* option : w.select->openOptions())
        built.emplace_back(option);
    // The focus is on option 700, so Down and Return choose 701.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.changes, QVariantList { 701 });
    close();

    open();
    expectSelectedInView(701);
    const std::vector<TovrilOption*> again = w.select->openOptions();
    ASSERT_EQ(again.size(), built.size());
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_EQ(again[i], built[i].data()) << "option " << i << " was built again";
    // The widgets are reused, so option 700 must have lost the check mark and highlight of the
    // first opening.
    EXPECT_FALSE(again[700]->checkMark()->isVisibleTo(again[700]));
    EXPECT_FALSE(again[700]->isHighlighted());
    close();

    // The theme changes while the list is closed, so the options kept from before must not be used
    // at the next opening.
    Scope<TovrilThemeData>::attached(w.window.get())->setValue(referenceThemeData(Brightness::dark));
    open();
    expectSelectedInView(701);
    EXPECT_FALSE(built[0]) << "a new theme builds the options again";
}

TEST(select, ANewInitialValueReplacesTheSelectionSilently)
{
    SelectWindow w;
    w.select->setInitialValue(3);
    // The controller and the trigger both take the new value, but onChanged is left for choices
    // made in the select itself.
    EXPECT_EQ(w.select->controller()->values(), QVariantList { 3 });
    EXPECT_EQ(w.shown(), QStringLiteral("Level 3"));
    EXPECT_TRUE(w.changes.isEmpty());
}

} // namespace
} // namespace tovril
