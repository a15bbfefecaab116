/*
 * Drives a one-line input the way a user would, with key, mouse, context-menu and input-method
 * events, and checks its text, placeholder, focus ring, caret, menu and undo. InputScene puts the
 * input in a themed, active window; events go to its inner line edit, while results are read from
 * the input, the line or a bound text controller. Tests of typing call focus() first, since the
 * ring and the caret depend on the focus. The clipboard, the menu presenter and the ticker reach
 * beyond a single scene, so a test that depends on one of them sets it up itself.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/i18n/localizations.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/context_menu.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/input.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/pointer_support.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoro/QCoroTask>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace tovril {
namespace {

// A themed window holding one input (and a second widget to move the focus to).
struct InputScene {
    QWidget root;
    TovrilInput* input = nullptr;
    // Without a parent until the layout takes it in; from then on root owns it, as it does the
    // input.
    QWidget* other = new QWidget;

    explicit InputScene(TovrilInputArgs args = {})
    {
        test::parkCursor();
        new TovrilThemeScope(&root, referenceThemeData(Brightness::light));
        auto* column = new QVBoxLayout(&root);
        input = new TovrilInput(std::move(args));
        column->addWidget(input);
        // A plain QWidget takes no keyboard focus by default, and Tab would pass over it.
        other->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(other);
        root.resize(320, 120);
        root.show();
        // A widget has the focus only while its window is the active one. The event round lets
        // showing and activation take effect before a test asks for focus.
        root.activateWindow();
        QApplication::processEvents();
    }
    // Keys and mouse events are sent to this inner widget, not to the input around it.
    [[nodiscard]] TovrilLineEdit* line() const { return input->lineEdit(); }
    void focus() const
    {
        line()->setFocus();
        QApplication::processEvents();
    }
};

TEST(input, EditingSelectionAndClipboardThroughKeys)
{
    QStringList changes;
    InputScene scene({ .placeholder = QStringLiteral("Search the log"),
        .onChanged = [&](const QString& text) { changes << text; } });
    scene.focus();
    EXPECT_TRUE(scene.input->isFocused());
    EXPECT_TRUE(scene.input->decorator()->isFocused()) << "the focus ring follows the focus";
    // An ASSERT, because the following lines use the pointer.
    ASSERT_NE(scene.input->placeholder(), nullptr);
    EXPECT_TRUE(scene.input->placeholder()->isVisible());

    QTest::keyClicks(scene.line(), QStringLiteral("hello world"));
    EXPECT_EQ(scene.input->text(), QStringLiteral("hello world"));
    EXPECT_FALSE(scene.input->placeholder()->isVisible()) << "the placeholder goes with the first character";
    // One report for each of the 11 characters typed, the space included.
    EXPECT_EQ(changes.size(), 11);

    // Select the last word with Shift+Left and cut it.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(scene.line(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(scene.line()->selectedText(), QStringLiteral("world"));
    QTest::keyClick(scene.line(), Qt::Key_X, Qt::ControlModifier);
    // The cut takes the five selected letters and leaves the space before them.
    EXPECT_EQ(scene.input->text(), QStringLiteral("hello "));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("world"));

    // Paste it twice, select everything, copy, delete.
    QTest::keyClick(scene.line(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(scene.line(), Qt::Key_V, Qt::ControlModifier);
    // Each paste goes in at the caret, which stands at the end: "hello " and then "world" twice.
    EXPECT_EQ(scene.input->text(), QStringLiteral("hello worldworld"));
    QTest::keyClick(scene.line(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(scene.line(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello worldworld"));
    // The selection from Ctrl+A is still there after copying, so one Backspace removes the whole
    // text.
    QTest::keyClick(scene.line(), Qt::Key_Backspace);
    EXPECT_TRUE(scene.input->isEmpty());
    EXPECT_TRUE(scene.input->placeholder()->isVisible()) << "back when the text is deleted";

    // Changed from code: the placeholder follows too.
    scene.input->setText(QStringLiteral("x"));
    EXPECT_FALSE(scene.input->placeholder()->isVisible());

    // Tab leaves the input; the ring goes with the focus.
    QTest::keyClick(scene.line(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), scene.other);
    EXPECT_FALSE(scene.input->decorator()->isFocused());
}

TEST(input, SubmitFormattersLimitsObscuringAndDisabling)
{
    QString submitted;
    // A formatter gets the text before and after an edit and returns what the line shall hold;
    // this one needs only the new text.
    const TovrilInputFormatter lowercaseNoSpaces = [](const QString&, const QString& next) {
        QString out = next.toLower();
        out.remove(QLatin1Char(' '));
        return out;
    };
    InputScene scene({ .onSubmitted = [&](const QString& text) { submitted = text; },
        .inputFormatters = { lowercaseNoSpaces },
        .maxLength = 6 });
    scene.focus();
    // Traced key by key: M and y give "my", the space is removed, App makes "myapp", the next
    // space is removed, and N fills the sixth place. The last three letters no longer fit. The
    // limit thus counts the formatted text, not the keys pressed.
    QTest::keyClicks(scene.line(), QStringLiteral("My App Name"));
    EXPECT_EQ(scene.input->text(), QStringLiteral("myappn")) << "formatted and cut at 6";
    QTest::keyClick(scene.line(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringLiteral("myappn"));

    // Escape is not the input's: it goes on to whatever holds the input (a dialog closes).
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent as an event object of its own, so that its accepted flag can be read afterwards. Qt
    // offers an ignored key press to the parent widgets in turn; it ends unaccepted only if none
    // of them takes it.
    QApplication::sendEvent(scene.line(), &escape);
    EXPECT_FALSE(escape.isAccepted());

    // A second window with its own input; the obscured text shows one dot per character.
    InputScene secret({ .text = QStringLiteral("pw"), .obscureText = true });
    EXPECT_EQ(secret.line()->displayText(), QStringLiteral("••"));
    secret.focus();
    QTest::keyClick(secret.line(), Qt::Key_A, Qt::ControlModifier);
    // Everything is selected at this point, and for an editable selection cut stands first, as the
    // table in the next test shows. Looking at the front entry is therefore enough to see whether
    // cut is offered.
    EXPECT_TRUE(secret.input->menuItems().empty()
        || secret.input->menuItems().front().action != TovrilInputMenuAction::cut)
        << "obscured text is never offered for copying";

    InputScene disabled({ .text = QStringLiteral("fixed"), .enabled = false });
    // The focus is asked for on purpose: on a disabled input the request must lead to neither
    // focus nor ring.
    disabled.line()->setFocus();
    QTest::keyClicks(disabled.line(), QStringLiteral("more"));
    EXPECT_EQ(disabled.input->text(), QStringLiteral("fixed")) << "a disabled input takes no input";
    EXPECT_FALSE(disabled.input->isFocused());
    EXPECT_FALSE(disabled.input->decorator()->isFocused()) << "no ring on a disabled input";
}

TEST(input, RightClickMenuEntries)
{
    // Kept in a local for the whole test, because the reference below is taken through it.
    const auto englishTable = TovrilLocalizationsData::english();
    const TovrilInputLocalizations& english = englishTable->input();
    EXPECT_EQ(english.cut, QStringLiteral("Cut"));
    EXPECT_EQ(english.copy, QStringLiteral("Copy"));
    EXPECT_EQ(english.paste, QStringLiteral("Paste"));
    EXPECT_EQ(english.selectAll, QStringLiteral("Select All"));
    using A = TovrilInputMenuAction;
    struct Case {
        QString text;
        // start and end bound the selection; when they are equal there is only a caret.
        int start;
        int end;
        bool editable;
        // Stands for a clipboard with something to paste, so that the table does not depend on the
        // real one.
        bool canPaste;
        std::vector<A> expected;
    };
    // The rows show one rule per entry. Cut needs a selection and an editable text, copy only the
    // selection. Paste needs an editable text and something to paste, so it is missing in the
    // fourth row although canPaste is true. Select All needs text that is not yet wholly selected:
    // 1 to 3 of "hello" offers it, 0 to 5 does not, and the empty text offers nothing.
    const Case cases[] = {
        { QStringLiteral("hello"), 2, 2, true, true, { A::paste, A::selectAll } },
        { QStringLiteral("hello"), 0, 5, true, true, { A::cut, A::copy, A::paste } },
        { QStringLiteral("hello"), 1, 3, true, false, { A::cut, A::copy, A::selectAll } },
        { QStringLiteral("hello"), 1, 3, false, true, { A::copy, A::selectAll } },
        { QString(), 0, 0, true, false, {} },
    };
    for (const Case& c : cases) {
        std::vector<A> actions;
        for (const TovrilInputMenuItem& item :
            inputMenuItems(c.text, c.start, c.end, c.editable, c.canPaste, english))
            actions.push_back(item.action);
        EXPECT_EQ(actions, c.expected) << c.text.toStdString() << " " << c.start << "-" << c.end;
    }

    // Another table registered above the input supplies the labels.
    InputScene scene({ .text = QStringLiteral("abc") });
    // The table is registered after the input was built, so the input has to look up its labels
    // when the entries are asked for. Building the table is a coroutine, and waitFor blocks until
    // it has a result.
    TovrilLocalizations::provide(&scene.root, QCoro::waitFor(build(TovrilLocale::de)));
    // An empty clipboard removes paste, and without a selection there is no cut or copy either.
    // Select All is the one entry left.
    QApplication::clipboard()->clear();
    const auto items = scene.input->menuItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front(), (TovrilInputMenuItem { A::selectAll, QStringLiteral("Alles auswählen") }));

    // Choosing "Select All" shows the menu again at once, now with cut and copy.
    std::vector<std::vector<TovrilInputMenuItem>> shown;
    // Replaces the real menu with a recorder, so that each showing is one element of shown.
    TovrilInput::setMenuPresenter([&](TovrilInput*, QPoint, const std::vector<TovrilInputMenuItem>& entries,
                                      auto) { shown.push_back(entries); });
    scene.focus();
    scene.input->showContextMenu(QPoint(10, 10));
    ASSERT_EQ(shown.size(), 1u);
    scene.input->chooseMenuAction(A::selectAll);
    // Gives the second showing the chance to arrive through the event loop before it is counted.
    QApplication::processEvents();
    ASSERT_EQ(shown.size(), 2u);
    // All of "abc" is selected now, which puts cut at the front.
    EXPECT_EQ(shown.back().front().action, A::cut);
    EXPECT_EQ(scene.line()->selectedText(), QStringLiteral("abc"));
    // The recorder refers to the local list above, so it must not stay installed after the test;
    // the next one also needs the kit's own menu.
    TovrilInput::setMenuPresenter({});
}

// The labels of the entries of an open kit menu, in order.
QStringList menuLabels(TovrilContextMenu* menu)
{
    QStringList labels;
    // The menu must not be null here; the callers assert that first.
    for (TovrilContextMenuItem* item : menu->openItems()) {
        // An entry without a text widget adds no label, so the list can be shorter than the
        // entries.
        if (auto* text = item->findChild<TovrilText*>())
            labels << text->text();
    }
    return labels;
}

TEST(input, RightClickOpensTheKitsMenuAtThePointer)
{
    InputScene scene({ .text = QStringLiteral("abc") });
    // At x 200 in the line, the pointer is near the middle of a window 420 wide. That leaves a
    // panel of the least width, 128, room to be centred on it and to hang below.
    scene.root.resize(420, 260);
    QApplication::processEvents();
    // Something to paste, or the menu would lack its first expected entry.
    QApplication::clipboard()->setText(QStringLiteral("zz"));
    scene.focus();
    // A caret without a selection, which keeps cut and copy out of the first menu.
    scene.line()->setCursorPosition(1);
    const QPoint at(200, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, scene.line()->mapToGlobal(at));
    QApplication::sendEvent(scene.line(), &event);
    TovrilContextMenu* menu = scene.input->contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuLabels(menu), (QStringList { QStringLiteral("Paste"), QStringLiteral("Select All") }));
    // The panel hangs from the pointer, centred on it.
    QWidget* panel = menu->popover()->panel();
    // The panel's position is compared in the window's coordinates, so the point in the line is
    // converted to them.
    const QPoint pointer = scene.line()->mapTo(&scene.root, at);
    EXPECT_EQ(panel->y(), pointer.y());
    // One pixel of play, because QRect::center() rounds when the width is even.
    EXPECT_NEAR(panel->geometry().center().x(), pointer.x(), 1);
    EXPECT_TRUE(scene.line()->hasFocus()) << "the menu leaves the focus on the line";
    EXPECT_GE(panel->width(), 128) << "a menu's least width";

    // An entry acts as the pointer goes down on it; after "Select All" the menu is back at once,
    // now with cut and copy.
    TovrilContextMenuItem* selectAll = menu->openItems().back();
    QTest::mousePress(
        selectAll->button()->body(), Qt::LeftButton, {}, selectAll->button()->body()->rect().center());
    // Checked before the button is released, which proves that the press alone has acted.
    EXPECT_EQ(scene.line()->selectedText(), QStringLiteral("abc"));
    // Lets the menu come back before the release is sent, as it would with a real hand on the
    // button.
    QApplication::processEvents();
    // The release still goes to the entry that was pressed, so that widget has to outlive the
    // reopening, and the release must not close the new menu.
    QTest::mouseRelease(
        selectAll->button()->body(), Qt::LeftButton, {}, selectAll->button()->body()->rect().center());
    // Asked for again, since the earlier pointer belongs to the menu before the choice. With the
    // whole text selected, Select All has dropped out of the entries.
    menu = scene.input->contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuLabels(menu),
        (QStringList { QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste") }));

    // Escape closes the menu and goes no further; typing closes it too.
    QTest::keyClick(scene.line(), Qt::Key_Escape);
    EXPECT_EQ(scene.input->contextMenu(), nullptr);
    scene.input->showContextMenu(pointer);
    ASSERT_NE(scene.input->contextMenu(), nullptr);
    QTest::keyClicks(scene.line(), QStringLiteral("x"));
    EXPECT_EQ(scene.input->contextMenu(), nullptr);
    // The text was still wholly selected from Select All, so the typed letter replaces "abc" and
    // does not add to it.
    EXPECT_EQ(scene.input->text(), QStringLiteral("x"));
    QApplication::clipboard()->clear();
}

TEST(input, CaretBlinksOnTheKitsClockAndShowsOnEveryEdit)
{
    // Declared in this order so that they go in reverse: first the scene with its caret, then the
    // scope that installs the ticker, then the ticker itself. Time moves only through advance(),
    // which makes the half-second limits exact.
    TestTicker ticker;
    ScopedTicker scoped { ticker };
    InputScene scene({ .text = QStringLiteral("abc") });
    // Showing the window may already have given the line the focus, so it is moved away first.
    scene.other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(scene.line()->isCaretShown()) << "no caret without focus";
    scene.focus();
    EXPECT_TRUE(scene.line()->isCaretShown());
    // Shown from 0 to 500 ms after gaining the focus: at 499 still on, one millisecond later off.
    ticker.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(scene.line()->isCaretShown());
    ticker.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(scene.line()->isCaretShown()) << "off for the second half";
    ticker.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(scene.line()->isCaretShown());
    ticker.advance(std::chrono::milliseconds(500));
    // The next check means something only if the caret is really off before the key is pressed.
    ASSERT_FALSE(scene.line()->isCaretShown());
    QTest::keyClick(scene.line(), Qt::Key_Left);
    EXPECT_TRUE(scene.line()->isCaretShown()) << "a move shows it at once";
    // The move restarted the blink, so 400 ms later the caret is on anyway. After the edit another
    // 400 ms pass: 800 since the move would fall in the hidden half, and only a restart by the
    // edit keeps the caret shown.
    ticker.advance(std::chrono::milliseconds(400));
    QTest::keyClicks(scene.line(), QStringLiteral("d"));
    ticker.advance(std::chrono::milliseconds(400));
    EXPECT_TRUE(scene.line()->isCaretShown()) << "an edit restarts the blink";
    scene.other->setFocus();
    QApplication::processEvents();
    // A blink still running from the edit would be at 2400 ms, inside a shown half (2000 to 2500).
    // A hidden caret therefore means that the blink has stopped, not that it happens to be off.
    ticker.advance(std::chrono::milliseconds(2000));
    EXPECT_FALSE(scene.line()->isCaretShown());
}

TEST(input, GeometryOfLeadingAndTrailingParts)
{
    auto* leading = new QWidget;
    leading->setFixedSize(16, 16);
    auto* trailing = new QWidget;
    trailing->setFixedSize(20, 20);
    InputScene scene({ .leading = leading, .trailing = trailing });
    // A lower bound only, as the height may grow with the font.
    EXPECT_GE(scene.input->height(), 32);
    EXPECT_EQ(leading->size(), QSize(16, 16));
    EXPECT_EQ(trailing->size(), QSize(20, 20));
    // Both edges are converted to the input's coordinates, since the parts need not share a direct
    // parent. The x at the full width is the first pixel after the leading part, so the difference
    // below is the bare gap.
    const int leadingRight = leading->mapTo(scene.input, QPoint(leading->width(), 0)).x();
    const int lineLeft = scene.line()->mapTo(scene.input, QPoint(0, 0)).x();
    EXPECT_EQ(lineLeft - leadingRight, 8) << "the theme's gap between the parts";
    // Counted from the decorated box, which need not begin at the input's own left edge.
    EXPECT_EQ(leading->mapTo(scene.input, QPoint(0, 0)).x() - scene.input->decorator()->boxRect().left(), 10)
        << "padding 10 on the left";
}

TEST(input, ControllerAndLineFollowEachOther)
{
    // Declared before the scene, so that it outlives the input bound to it.
    TovrilTextEditingController controller;
    QStringList heard;
    // Records the text at each notification, which shows how often listeners are told and whether
    // they ever see unformatted text.
    QObject::connect(&controller, &TovrilTextEditingController::changed, [&] { heard << controller.text(); });
    const TovrilInputFormatter upper = [](const QString&, const QString& next) { return next.toUpper(); };
    InputScene scene(
        { .placeholder = QStringLiteral("my_app"), .controller = &controller, .inputFormatters = { upper } });
    EXPECT_EQ(scene.input->effectiveController(), &controller);
    ASSERT_NE(scene.input->placeholder(), nullptr);

    // Text set through the controller shows in the line and hides the placeholder; clearing it
    // brings the placeholder back.
    controller.setText(QStringLiteral("hello"));
    EXPECT_EQ(scene.line()->text(), QStringLiteral("hello"));
    EXPECT_EQ(scene.input->text(), QStringLiteral("hello"));
    EXPECT_FALSE(scene.input->isEmpty());
    EXPECT_FALSE(scene.input->placeholder()->isVisible());
    controller.clear();
    EXPECT_TRUE(scene.input->isEmpty());
    EXPECT_TRUE(scene.input->placeholder()->isVisible());

    // Typing reaches the controller once per key, already formatted, caret included.
    heard.clear();
    scene.focus();
    QTest::keyClicks(scene.line(), QStringLiteral("abc"));
    // The lower-case letters never show up: the formatter has run before the controller tells its
    // listeners, and each key leads to one notification.
    EXPECT_EQ(heard, (QStringList { QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("ABC") }));
    EXPECT_EQ(controller.selectionExtent(), 3);
    EXPECT_FALSE(scene.input->placeholder()->isVisible());

    // Selections travel both ways, with the caret at the moving end.
    QTest::keyClick(scene.line(), Qt::Key_Left, Qt::ShiftModifier);
    // The base stays where the selection began, at 3, and the extent moves with the caret to 2.
    EXPECT_EQ(controller.selectionBase(), 3);
    EXPECT_EQ(controller.selectionExtent(), 2);
    // A backward selection: the base at 2 and the extent at 0 cover the first two letters, with
    // the caret in front of them.
    controller.setSelection(2, 0);
    EXPECT_EQ(scene.line()->selectedText(), QStringLiteral("AB"));
    EXPECT_EQ(scene.line()->cursorPosition(), 0);

    // Deleting every character shows the placeholder again.
    QTest::keyClick(scene.line(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(scene.line(), Qt::Key_Backspace);
    EXPECT_TRUE(controller.text().isEmpty());
    EXPECT_TRUE(scene.input->placeholder()->isVisible());

    // The line's length limit holds for text given through the controller too.
    TovrilTextEditingController longer(QStringLiteral("abcdefgh"));
    // Binding alone applies the limit, without any typing. The cut text is also written back, so
    // that line and controller agree on "abcd".
    InputScene limited({ .controller = &longer, .maxLength = 4 });
    EXPECT_EQ(limited.line()->text(), QStringLiteral("abcd"));
    EXPECT_EQ(longer.text(), QStringLiteral("abcd"));
}

TEST(input, HandingTheControllerOverKeepsTheText)
{
    InputScene scene({ .placeholder = QStringLiteral("Search the log"), .text = QStringLiteral("own") });
    // Without a controller in the arguments the input works with one of its own, which is never
    // null to the caller.
    TovrilTextEditingController* own = scene.input->effectiveController();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->text(), QStringLiteral("own"));
    scene.focus();
    // Typed at the end of the given text: "own" and "er" make "owner".
    QTest::keyClicks(scene.line(), QStringLiteral("er"));
    EXPECT_EQ(own->text(), QStringLiteral("owner"));

    // Given a controller: the line shows its text and the own controller is dropped.
    TovrilTextEditingController given(QStringLiteral("given"));
    // A QPointer turns null when its object is deleted, so the check does not touch the old
    // controller through own, which may no longer be used after the exchange.
    QPointer<TovrilTextEditingController> dropped(own);
    scene.input->setController(&given);
    EXPECT_TRUE(dropped.isNull());
    EXPECT_EQ(scene.input->effectiveController(), &given);
    EXPECT_EQ(scene.input->text(), QStringLiteral("given"));
    // The key without Shift types a lower-case s at the end of "given".
    QTest::keyClick(scene.line(), Qt::Key_S);
    EXPECT_EQ(given.text(), QStringLiteral("givens"));

    // Taken away again: an own controller starts with what the given one held last, and the
    // two no longer follow each other.
    given.setSelection(1, 3);
    scene.input->setController(nullptr);
    TovrilTextEditingController* fresh = scene.input->effectiveController();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, &given);
    // The selection is taken over with the text, base and extent alike.
    EXPECT_EQ(fresh->text(), QStringLiteral("givens"));
    EXPECT_EQ(fresh->selectionBase(), 1);
    EXPECT_EQ(fresh->selectionExtent(), 3);
    given.setText(QStringLiteral("elsewhere"));
    EXPECT_EQ(scene.input->text(), QStringLiteral("givens"));
    // End drops the selection from 1 to 3 first. Otherwise Backspace would delete the selected
    // "iv" and leave "gens" instead of "given".
    QTest::keyClick(scene.line(), Qt::Key_End);
    QTest::keyClick(scene.line(), Qt::Key_Backspace);
    EXPECT_EQ(fresh->text(), QStringLiteral("given"));
    EXPECT_EQ(given.text(), QStringLiteral("elsewhere"));

    // Emptied through its own controller, the placeholder shows again.
    fresh->clear();
    EXPECT_TRUE(scene.input->isEmpty());
    EXPECT_TRUE(scene.input->placeholder()->isVisible());
}

TEST(input, ControllerDeletedByItsOwnerWhileBound)
{
    // Held by a unique_ptr so that it can be destroyed before the scene that uses it.
    auto controller = std::make_unique<TovrilTextEditingController>(QStringLiteral("draft"));
    InputScene scene({ .controller = controller.get() });
    controller->setSelection(0, 2);
    controller.reset();
    // controller() tells only of one given by the caller and is null again, while
    // effectiveController() already has a replacement holding the last text and selection.
    EXPECT_EQ(scene.input->controller(), nullptr);
    ASSERT_NE(scene.input->effectiveController(), nullptr);
    EXPECT_EQ(scene.input->text(), QStringLiteral("draft")) << "the last text stays";
    EXPECT_EQ(scene.input->effectiveController()->selectionExtent(), 2);
    scene.focus();
    // Without End, the typed letter would replace the selected "dr".
    QTest::keyClick(scene.line(), Qt::Key_End);
    QTest::keyClicks(scene.line(), QStringLiteral("s"));
    EXPECT_EQ(scene.input->effectiveController()->text(), QStringLiteral("drafts"));

    // A controller that the caller hung on the input goes down with it.
    auto scene2 = std::make_unique<InputScene>();
    scene2->input->setController(new TovrilTextEditingController(QStringLiteral("child"), scene2->input));
    EXPECT_EQ(scene2->input->text(), QStringLiteral("child"));
    // There is no expectation after this: the case is passed when the window, the input and the
    // controller bound to it and owned by it are torn down without a crash.
    scene2.reset();
}

// Text being composed through an input method shows in the line before it is committed: the
// placeholder makes room for it, and comes back when the composition is dropped.
TEST(input, ComposedTextHidesThePlaceholder)
{
    InputScene scene({ .placeholder = QStringLiteral("my_app") });
    scene.focus();
    ASSERT_TRUE(scene.input->placeholder()->isVisible());
    // Sends one input-method event: preedit is the text still being composed, commit the part that
    // becomes real text. An empty preedit ends the composition.
    auto compose = [&](const QString& preedit, const QString& commit) {
        QInputMethodEvent event(preedit, {});
        event.setCommitString(commit);
        QApplication::sendEvent(scene.line(), &event);
    };
    compose(QStringLiteral("k"), {});
    EXPECT_EQ(scene.input->text(), QString()) << "composed text is not the text yet";
    EXPECT_FALSE(scene.input->placeholder()->isVisible());
    // The new preedit replaces the "k"; it is not added to it.
    compose(QStringLiteral("\u304B"), {});
    EXPECT_FALSE(scene.input->placeholder()->isVisible());
    compose({}, {});
    EXPECT_TRUE(scene.input->placeholder()->isVisible()) << "a dropped composition leaves the field empty";
    compose(QStringLiteral("k"), {});
    // One event ends the composition and commits its result, so the placeholder must not return in
    // between for good.
    compose({}, QStringLiteral("\u304B"));
    EXPECT_EQ(scene.input->text(), QStringLiteral("\u304B"));
    EXPECT_FALSE(scene.input->placeholder()->isVisible());
}

// Undo takes back the user's edits, also where a formatter rewrote them.
TEST(input, UndoTakesBackFormattedEdits)
{
    const TovrilInputFormatter lowerCase = [](const QString&, const QString& next) { return next.toLower(); };
    InputScene scene({ .inputFormatters = { lowerCase } });
    scene.focus();
    QTest::keyClicks(scene.line(), QStringLiteral("ab"));
    QTest::keyClicks(scene.line(), QStringLiteral("C"));
    ASSERT_EQ(scene.input->text(), QStringLiteral("abc"));
    // Typing C was one edit for the user, although the formatter then changed it to "c". One undo
    // has to take back both and leave the caret after "ab".
    QTest::keyClick(scene.line(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(scene.input->text(), QStringLiteral("ab"));
    EXPECT_EQ(scene.line()->cursorPosition(), 2);
    // Two more steps, one for each remaining letter.
    QTest::keyClick(scene.line(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(scene.line(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(scene.input->text(), QString());
    QTest::keyClick(scene.line(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(scene.input->text(), QStringLiteral("a")) << "redo steps forward again";
    // A new edit drops what could be redone.
    QTest::keyClicks(scene.line(), QStringLiteral("X"));
    EXPECT_EQ(scene.input->text(), QStringLiteral("ax"));
    // The undone "b" and "c" were dropped when the X was typed, so redo finds nothing and leaves
    // text as it is.
    QTest::keyClick(scene.line(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(scene.input->text(), QStringLiteral("ax"));
}

} // namespace
} // namespace tovril
