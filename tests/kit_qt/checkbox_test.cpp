/*
 * Puts a real checkbox in a shown window and checks what it asks for, how it looks, how it takes
 * focus and what accessibility tools read from it. The scene plays the owner: a click, key or
 * accessibility action reaches the change callback, which records the wanted value and hands it
 * straight back to the checkbox. Tests then compare the recorded requests, the resolved
 * decoration, widget geometry or pixels from a shot of the window. The glyph's fade is stepped by
 * hand through a test ticker, so its opacity can be compared at exact moments.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/painting/decorator_painting.h"
#include "packages/tovril/src/widgets/checkbox.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/slot.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/kit_qt/themed_window.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace tovril {
namespace {

using namespace std::chrono_literals;
using test::colourNear;
using test::ThemedWindow;

// A checkbox whose owner keeps the value, as a screen does: every request is shown at once.
struct CheckboxScene {
    explicit CheckboxScene(
        Brightness brightness = Brightness::light, bool enabled = true, bool sublabel = false)
        : scene(brightness, QSize(320, 120))
    {
        // The value starts as false, so the first request in a fresh scene is true unless a test
        // calls setValue() first.
        checkbox = new TovrilCheckbox(
            {
                .value = false,
                .onChanged =
                    [this](bool value) {
                        // The request is recorded before it is shown. setValue() must not call
                        // onChanged in turn, or this callback would run again from inside itself;
                        // the accessibility test depends on that, since its setValue(true) leaves
                        // no request behind.
                        requests.push_back(value);
                        checkbox->setValue(value);
                    },
                .enabled = enabled,
                .label = new TovrilText(QStringLiteral("Don't show this again")),
                .sublabel
                = sublabel ? new TovrilText(QStringLiteral("You can change it in the settings")) : nullptr,
            },
            &scene.window);
        checkbox->move(20, 20);
        // No layout manages the checkbox, so it gets its preferred size by hand; the slot geometry
        // and the click points depend on it.
        checkbox->resize(checkbox->sizeHint());
        scene.window.show();
        // Shots and focus need a window that is really on screen, so the constructor waits for it
        // before a test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
        // Qt gives keyboard focus only inside the active window, and the focus tests would fail
        // without this.
        QApplication::setActiveWindow(&scene.window);
    }
    // In the box's own coordinates, for clicks sent to the box. boxInside() answers in window
    // coordinates instead, for reading pixels of a shot, so the two cannot be swapped.
    [[nodiscard]] QPoint boxCentre() const { return checkbox->box()->rect().center(); }
    [[nodiscard]] QPoint boxInside() const
    {
        // Away from the glyph's strokes: just inside the border, top-left.
        return checkbox->box()->mapTo(&scene.window, QPoint(3, 3));
    }

    // The ticker and its scope are declared before the window, so they are in place when the
    // widgets are built and are destroyed only after the window is.
    TestTicker ticker;
    ScopedTicker scoped { ticker };
    ThemedWindow scene;
    TovrilCheckbox* checkbox = nullptr;
    // Values asked for through onChanged, oldest first. Direct calls of setValue() add nothing.
    std::vector<bool> requests;
};

TEST(checkbox, TapsOnBoxAndLabelAskForTheOppositeValue)
{
    CheckboxScene s;
    EXPECT_EQ(s.checkbox->box()->size(), QSize(16, 16));
    s.scene.click(s.checkbox->box(), s.boxCentre());
    EXPECT_EQ(s.requests, std::vector<bool> { true });
    EXPECT_TRUE(s.checkbox->value());
    // The first click asked for true and the owner showed it, so a click on the label now asks for
    // false.
    s.scene.click(s.checkbox->labelSlot(), QPoint(5, 5));
    EXPECT_EQ(s.requests, (std::vector<bool> { true, false }));

    EXPECT_EQ(s.checkbox->box()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(s.checkbox->labelColumn()->testAttribute(Qt::WA_SetCursor))
        << "the label shows no click cursor";
    EXPECT_FALSE(s.checkbox->labelSlot()->testAttribute(Qt::WA_SetCursor));

    // The label keeps the muted role in medium weight and the foreground colour.
    auto* label = static_cast<TovrilText*>(s.checkbox->labelSlot()->child());
    EXPECT_EQ(label->effectiveStyle().fontWeight, FontWeight::w500);
    EXPECT_EQ(label->effectiveStyle().color, s.scene.scheme().foreground);
}

TEST(checkbox, GlyphCrossFadesWhileFillAndBorderSwitchAtOnce)
{
    CheckboxScene s;
    const TovrilColorScheme& c = s.scene.scheme();
    s.checkbox->setValue(true);
    EXPECT_EQ(s.checkbox->decorator()->resolved().box.decoration.color, c.primary)
        << "the fill switches at once";
    // The ticker has not moved since setValue(), so the glyph is still at 0 while the fill already
    // has its final colour.
    EXPECT_EQ(s.checkbox->indicatorOpacity(), 0);
    // The expected numbers are those of an even fade over 100 ms: 50 of 100 ms gives 0.5, and the
    // next 50 ms complete it.
    s.ticker.advance(50ms);
    EXPECT_DOUBLE_EQ(s.checkbox->indicatorOpacity(), 0.5);
    s.ticker.advance(50ms);
    EXPECT_DOUBLE_EQ(s.checkbox->indicatorOpacity(), 1.0);
    EXPECT_TRUE(colourNear(s.scene.shot(), s.boxInside(), s.scene.shown(c.primary)));

    s.checkbox->setValue(false);
    EXPECT_DOUBLE_EQ(s.checkbox->indicatorOpacity(), 1.0) << "the glyph fades out";
    s.ticker.advance(100ms);
    EXPECT_DOUBLE_EQ(s.checkbox->indicatorOpacity(), 0.0);
}

TEST(checkbox, FocusRingGoesAroundTheBoxWhichStaysDrawn)
{
    CheckboxScene s;
    s.checkbox->box()->setFocus();
    ASSERT_TRUE(s.checkbox->decorator()->isFocused());
    const ResolvedDecorator& look = s.checkbox->decorator()->resolved();
    // The ring is dereferenced below, so the test stops here if there is none.
    ASSERT_TRUE(look.ringVisible());
    // The ring follows the box's corners (4) grown by its offset (3): a rounded square, not the
    // field's ring closed into a circle over the box.
    const BorderRadius expected = BorderRadius::circular(7);
    EXPECT_EQ(look.ring->borderRadius, expected);
    EXPECT_DOUBLE_EQ(look.ringReach(), 3.0);
    EXPECT_EQ(look.box.decoration.borderRadius, BorderRadius::circular(4));
    // The unchecked box's own border still shows just below its top-left corner.
    const QColor border = s.scene.shown(s.scene.scheme().input);
    const QImage shot = s.scene.shot();
    // The box in window coordinates, to match the shot. QRect's right and bottom edges are the
    // last pixels inside, so the samples below lie on the border itself, and 5 px along a side
    // clears the corner radius of 4.
    const QRect box = QRect(s.checkbox->decorator()->mapTo(&s.scene.window, QPoint(0, 0)),
        s.checkbox->decorator()->boxRect().size().toSize());
    EXPECT_TRUE(colourNear(shot, box.topLeft() + QPoint(0, 5), border));
    EXPECT_TRUE(colourNear(shot, box.topRight() + QPoint(0, 5), border));
    EXPECT_TRUE(colourNear(shot, box.bottomLeft() + QPoint(5, 0), border));
}

TEST(checkbox, UncheckedFillIsClearOnLightAndFaintInputOnDark)
{
    CheckboxScene light(Brightness::light);
    EXPECT_TRUE(colourNear(light.scene.shot(), light.boxInside(), light.scene.background()));
    CheckboxScene dark(Brightness::dark);
    // Scaling the alpha by 0.3 leaves a translucent colour, so the shot is compared with how it
    // appears over the window and not with the raw value.
    const Color faint = dark.scene.scheme().input.withAlphaScaled(0.3);
    EXPECT_TRUE(colourNear(dark.scene.shot(), dark.boxInside(), dark.scene.shown(faint)));
}

TEST(checkbox, DisabledIgnoresPointerAndKeysButStillTakesFocus)
{
    CheckboxScene s(Brightness::light, false);
    s.scene.click(s.checkbox->box(), s.boxCentre());
    s.scene.click(s.checkbox->labelSlot(), QPoint(5, 5));
    // Qt refuses focus to a widget that is disabled through setEnabled(false), so this also shows
    // that the box stays an enabled widget and the checkbox itself ignores the input.
    s.checkbox->box()->setFocus();
    EXPECT_TRUE(s.checkbox->box()->hasFocus());
    EXPECT_TRUE(s.checkbox->decorator()->isFocused()) << "shows its focused look";
    QTest::keyClick(s.checkbox->box(), Qt::Key_Space);
    QTest::keyClick(s.checkbox->box(), Qt::Key_Return);
    EXPECT_TRUE(s.requests.empty());

    // The dimming sits on the box alone; the label column and the whole row must carry no effect.
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(s.checkbox->box()->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.5);
    EXPECT_EQ(s.checkbox->labelColumn()->graphicsEffect(), nullptr);
    EXPECT_EQ(s.checkbox->graphicsEffect(), nullptr) << "the row is not dimmed";
    const QPoint overLabel = s.checkbox->labelSlot()->mapTo(s.checkbox, QPoint(5, 5));
    // childAt() finds the widget the pointer would really be over, and cursor() falls back to a
    // parent's cursor where that widget sets none.
    EXPECT_EQ(s.checkbox->childAt(overLabel)->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(
        s.checkbox->childAt(s.checkbox->box()->geometry().center())->cursor().shape(), Qt::ForbiddenCursor);

    // The box still has the focus from above, so Space works at once. A single request also shows
    // that the earlier clicks and keys were dropped and not kept for later.
    s.checkbox->setControlEnabled(true);
    QTest::keyClick(s.checkbox->box(), Qt::Key_Space);
    EXPECT_EQ(s.requests, std::vector<bool> { true });
}

TEST(checkbox, BoxLinesUpWithTheFirstLineBesideASublabel)
{
    CheckboxScene one;
    const QRect box = one.checkbox->boxSlot()->geometry();
    const QRect label = one.checkbox->labelColumn()->parentWidget()->geometry();
    EXPECT_EQ(box.center().y(), label.center().y()) << "centred on a single line";
    // QRect::right() is the last column inside, so adding 1 means that the two parts touch. The
    // gap of 8 lies inside the label's part, as the next check shows.
    EXPECT_EQ(label.left(), box.right() + 1);
    EXPECT_EQ(one.checkbox->labelColumn()->geometry().left(), 8) << "8 before the label";

    CheckboxScene two(Brightness::light, true, true);
    // With two lines the box is no longer centred on the whole row: its slot starts at the top and
    // the box sits 1 px lower, beside the first line.
    EXPECT_EQ(two.checkbox->boxSlot()->geometry().top(), 0);
    EXPECT_EQ(two.checkbox->box()->geometry().top(), 1) << "1 above the box";
    auto* sublabel = static_cast<TovrilText*>(two.checkbox->sublabelSlot()->child());
    EXPECT_EQ(sublabel->effectiveStyle().color, two.scene.scheme().mutedForeground);
    EXPECT_GT(two.checkbox->sublabelSlot()->geometry().top(), two.checkbox->labelSlot()->geometry().top());
}

TEST(checkbox, PointerToggleTakesFocusFromOthersKeyboardToggleKeepsIt)
{
    CheckboxScene s;
    auto* field = new QLineEdit(&s.scene.window);
    field->setGeometry(20, 80, 200, 24);
    field->show();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // The field must lose the focus although the box does not take it, so the click has to clear
    // the focus explicitly.
    s.scene.click(s.checkbox->box(), s.boxCentre());
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(s.checkbox->box()->hasFocus()) << "a click does not focus the box";

    s.checkbox->box()->setFocus();
    QTest::keyClick(s.checkbox->box(), Qt::Key_Space);
    // The click above asked for true, so Space asks for false.
    EXPECT_EQ(s.requests, (std::vector<bool> { true, false }));
    EXPECT_TRUE(s.checkbox->box()->hasFocus());
    QTest::keyClick(s.checkbox->box(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(s.requests.size(), 2u) << "only without modifiers";
}

TEST(checkbox, AccessibilityToolsSeeANamedCheckBoxAndItsState)
{
    CheckboxScene s;
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(s.checkbox);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_EQ(box->text(QAccessible::Name), QStringLiteral("Don't show this again"));
    EXPECT_TRUE(box->state().checkable);
    EXPECT_FALSE(box->state().checked);
    // The same interface is read again after the change, so its state has to come from the live
    // checkbox and not from a copy made at the query.
    s.checkbox->setValue(true);
    EXPECT_TRUE(box->state().checked);
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // setValue(true) was no request, so the toggle's wish for false is the only entry.
    EXPECT_EQ(s.requests, std::vector<bool> { false });

    CheckboxScene disabled(Brightness::light, false);
    QAccessibleInterface* off = QAccessible::queryAccessibleInterface(disabled.checkbox);
    EXPECT_TRUE(off->state().disabled);
    EXPECT_TRUE(off->state().focusable);
    // The action can still be called on a disabled checkbox, but it must not reach the owner.
    off->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(disabled.requests.empty());
}

} // namespace
} // namespace tovril
