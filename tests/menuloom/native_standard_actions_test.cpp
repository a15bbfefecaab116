/*
 * Checks how the plugin takes over the host's Edit items and its Settings item. On the loop's turn
 * after registration it makes itself the target of these items. Triggering one then sends a
 * question to the application, and the item's former action runs if the answer is anything but
 * true. The tests choose that answer through the fixture's `answer`, count the questions with
 * sent(), and use a focused text field to see whether the former action ran.
 */
#include "tests/menuloom/native_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using corvane::test::NativeMenus;
using embedder::MethodResult;
using embedder::Value;
using embedder::ValueMap;

namespace {

// Looks at the menu's own entries, not into submenus, and gives null when no text matches exactly.
QAction* itemWithText(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A window with a text field that has the keyboard focus.
class FocusedField {
public:
    // The order matters: the window has to be shown and active before the field can become the
    // application's focus widget, which is where the Edit commands are expected to arrive.
    FocusedField()
    {
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        layout->addWidget(field);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), field);
    }

    QWidget window;
    // Owned by `window` through its layout, so it is not deleted separately.
    QLineEdit* field = nullptr;
};

} // namespace

TEST_F(NativeMenus, TheStandardItemsAreTakenOverOnTheTurnAfterRegistration)
{
    QAction* paste = itemWithText(edit, "paste");
    // Registers without turning the loop, so the state before the takeover can be seen first.
    registerPlugin();
    EXPECT_EQ(paste->property(menuloom::kActionProperty).toByteArray(), QByteArray("paste:"));
    EXPECT_EQ(plugin->settingsMenuItem(), nullptr);
    QCoreApplication::processEvents();
    for (const char* name : { "cut", "copy", "paste", "selectAll" }) {
        QAction* item = itemWithText(edit, QString::fromLatin1(name));
        EXPECT_TRUE(plugin->isOverridden(item)) << name;
        EXPECT_EQ(item->property(menuloom::kTargetProperty).value<QObject*>(), plugin.get()) << name;
    }
    EXPECT_EQ(paste->property(menuloom::kActionProperty).toByteArray(), QByteArray("handlePaste:"));
    EXPECT_EQ(plugin->settingsMenuItem(), settings);
    EXPECT_FALSE(plugin->isOverridden(quit));
}

// Success with exactly true is the one answer that keeps the paste from the field. False, null,
// the number 1, an error and "not implemented" all let it through.
TEST_F(NativeMenus, PasteAsksTheApplicationFirstAndOtherwiseReachesTheFocusedField)
{
    registerAndSettle();
    FocusedField focused;
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QAction* paste = itemWithText(edit, "paste");
    struct Row {
        MethodResult answer;
        bool fieldPastes;
    };
    const Row rows[] = {
        { MethodResult::success(true), false },
        { MethodResult::success(false), true },
        { MethodResult::success(Value()), true },
        { MethodResult::success(1), true },
        { MethodResult::error(QStringLiteral("error"), QStringLiteral("boom")), true },
        { MethodResult::notImplemented(), true },
    };
    for (const Row& row : rows) {
        // Text pasted in one row would otherwise still be there in the next.
        focused.field->clear();
        answer = row.answer;
        const int before = sent("onPasteFromMenu");
        paste->trigger();
        ASSERT_TRUE(corvane::test::waitUntil([&] { return sent("onPasteFromMenu") == before + 1; }, 5000));
        // The question has arrived, but its answer still has to travel back and act on the field.
        // Without this wait the check could look too early.
        corvane::test::settleEvents(10);
        EXPECT_EQ(focused.field->text(), row.fieldPastes ? QStringLiteral("pasted") : QString())
            << row.answer.debugText().toStdString();
    }
}

TEST_F(NativeMenus, AnEditCommandWaitsForABusyApplicationsAnswer)
{
    registerAndSettle();
    FocusedField focused;
    focused.field->setText(QStringLiteral("all of it"));
    focused.field->deselect();
    std::optional<embedder::MethodReply> pending;
    // Replaces the fixture's handler, which answers at once, with one that keeps the reply for
    // later. It still records the call for the check below.
    app.setMethodCallHandler([&](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
        received.push_back(call);
        pending = reply;
    });
    itemWithText(edit, "selectAll")->trigger();
    ASSERT_TRUE(corvane::test::waitUntil([&] { return pending.has_value(); }, 5000));
    EXPECT_EQ(received.back().method, QStringLiteral("onSelectAllFromMenu"));
    corvane::test::settleEvents(10);
    EXPECT_FALSE(focused.field->hasSelectedText()) << "nothing happens before the answer";
    // Answering false hands the command back to the host, which now selects the field's text.
    pending->success(false);
    ASSERT_TRUE(corvane::test::waitUntil([&] { return focused.field->hasSelectedText(); }, 5000));
    EXPECT_EQ(focused.field->selectedText(), QStringLiteral("all of it"));
}

TEST_F(NativeMenus, OnlyTheFirstEditItemOneLevelBelowTheBarIsTakenOver)
{
    // No Paste; a second Copy after the first; Cut only on the bar itself and two levels down.
    delete itemWithText(edit, "paste");
    // With the Edit menu's own Cut gone, the remaining candidates lie at the wrong depth: one on
    // the bar itself, one inside Deeper.
    delete itemWithText(edit, "cut");
    QAction* secondCopy = view->addAction(QStringLiteral("copy again"));
    menuloom::setStandardAction(secondCopy, "copy:");
    QAction* barCut = bar.addAction(QStringLiteral("cut on the bar"));
    menuloom::setStandardAction(barCut, "cut:");
    QMenu* deeper = view->addMenu(QStringLiteral("Deeper"));
    QAction* deepCut = deeper->addAction(QStringLiteral("cut deep"));
    menuloom::setStandardAction(deepCut, "cut:");
    // Registration comes last because the takeover searches the menus as they stand on its turn.
    registerAndSettle();

    // The missing Paste and Cut do not keep the other two from being taken over.
    EXPECT_TRUE(plugin->isOverridden(itemWithText(edit, "copy")));
    EXPECT_TRUE(plugin->isOverridden(itemWithText(edit, "selectAll")));
    EXPECT_FALSE(plugin->isOverridden(secondCopy));
    EXPECT_FALSE(plugin->isOverridden(barCut));
    EXPECT_FALSE(plugin->isOverridden(deepCut));
    EXPECT_EQ(deepCut->property(menuloom::kActionProperty).toByteArray(), QByteArray("cut:"));
}

TEST_F(NativeMenus, SettingsIsTheFirstCommaItemWithCommandAndFollowsItsSwitch)
{
    // An earlier item with "," but without Command is passed over; a later one with it is not Settings.
    QAction* plainComma = new QAction(QStringLiteral("Plain comma"), appMenu);
    plainComma->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Comma));
    // Placed before Settings, so a search that ignored the modifier would stop here.
    appMenu->insertAction(settings, plainComma);
    QAction* secondSettings = appMenu->addAction(QStringLiteral("Other"));
    secondSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma));
    // The item's own action: select all in a field, seen when the application leaves it to the host.
    FocusedField focused;
    focused.field->setText(QStringLiteral("text"));
    focused.field->deselect();
    menuloom::setStandardAction(settings, "selectAll:", focused.field);
    registerAndSettle();
    ASSERT_EQ(plugin->settingsMenuItem(), settings);

    answer = MethodResult::success(true);
    settings->trigger();
    ASSERT_TRUE(corvane::test::waitUntil([&] { return sent("onSettingsFromMenu") == 1; }, 5000));
    corvane::test::settleEvents(10);
    EXPECT_FALSE(focused.field->hasSelectedText()) << "the application handled it";

    expectCall("setSettingsEnabled", ValueMap { { "enabled", false } });
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_FALSE(plugin->validateMenuItem(settings));
    // Enabled by hand so that the trigger gets through; the plugin's own switch is then what holds
    // the message back.
    settings->setEnabled(true);
    settings->trigger();
    corvane::test::settleEvents(10);
    EXPECT_EQ(sent("onSettingsFromMenu"), 1) << "disabled Settings sends nothing";

    expectCall("setSettingsEnabled", ValueMap { { "enabled", true } });
    EXPECT_TRUE(plugin->validateMenuItem(settings));
    answer = MethodResult::success(false);
    settings->trigger();
    // The application answered false, so the item's former action runs on the target it was given,
    // the field.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return focused.field->hasSelectedText(); }, 5000));
    EXPECT_EQ(sent("onSettingsFromMenu"), 2);
}

TEST_F(NativeMenus, SettingsSwitchedOffBeforeTheTakeoverStartsDisabled)
{
    registerPlugin();
    // The takeover is still waiting when this call is sent. expectCall runs the event loop until
    // the reply, so both have happened when it returns.
    expectCall("setSettingsEnabled", ValueMap { { "enabled", false } });
    EXPECT_FALSE(plugin->settingsEnabled());
    EXPECT_EQ(plugin->settingsMenuItem(), settings);
    EXPECT_FALSE(settings->isEnabled());
}

TEST_F(NativeMenus, TakeoversOutliveResetAndValidateAsTheRulesSay)
{
    registerAndSettle();
    addItem("Help", "help_prompt");
    expectCall("setMenuItemEnabled", ValueMap { { "itemId", "help_prompt" }, { "enabled", false } });
    expectCall("reset", Value());
    for (const char* name : { "cut", "copy", "paste", "selectAll" })
        EXPECT_TRUE(plugin->isOverridden(itemWithText(edit, QString::fromLatin1(name)))) << name;
    EXPECT_EQ(plugin->settingsMenuItem(), settings);

    // An Edit item is enabled whether or not anything could perform it; its menu validates it on opening.
    QAction* cut = itemWithText(edit, "cut");
    cut->setEnabled(false);
    EXPECT_TRUE(plugin->validateMenuItem(cut));
    // Emitting the signal stands in for opening the menu without showing a popup. Edit has
    // received no items, so it still validates and enables Cut again.
    emit edit->aboutToShow();
    EXPECT_TRUE(cut->isEnabled());

    // A menu that received items keeps their own states: the application menu then shows Settings' own state.
    addItem("App Corvane", "app_check_updates", 1);
    expectCall("setMenuItemEnabled", ValueMap { { "itemId", "app_check_updates" }, { "enabled", false } });
    // Index 1 put the new item directly after Settings.
    QAction* check = appMenu->actions().at(1);
    EXPECT_FALSE(plugin->validateMenuItem(check));
    // The plugin still holds this item as disabled, so a menu that validated on opening would
    // switch it off again.
    check->setEnabled(true);
    emit appMenu->aboutToShow();
    EXPECT_TRUE(check->isEnabled()) << "the application menu no longer validates";
    EXPECT_TRUE(plugin->validateMenuItem(quit)) << "an item of the host's keeps its own state";
}
