// The toolbar's open-in-editor buttons and menu.

#include "app/ui/shell/open_in_editor_buttons.h"
#include "app/widgets/first_that_fits.h"
#include "app/widgets/settings_controls.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/popover.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/shell_scene.h"

namespace corvane::test {
namespace {

// Holds no scene, because each test needs its own window width and editor state. The tests declare
// the fakes before the scene, so that the fakes are destroyed after it.
class open_in_editor : public ScreenTest {
protected:
    // Takes the first text found inside the button, so the button must contain one.
    static QString buttonText(tovril::TovrilButton* button)
    {
        return button->findChild<tovril::TovrilText*>()->text();
    }
};

TEST_F(open_in_editor, OneButtonPerEditorInOrderEachOpeningItsEditorOnce)
{
    ShellFakes fakes;
    ShellScene scene(fakes, QSize(1440, 700));
    auto* full = scene.find<OpenInEditorButtons>(QStringLiteral("toolbar.openIn"));
    ASSERT_NE(full, nullptr);
    ASSERT_TRUE(full->isVisible()) << "the full group fits at 1440";
    ASSERT_EQ(full->buttons().size(), 2u);
    EXPECT_EQ(buttonText(full->buttons()[0]), QStringLiteral("Open in Cursor"));
    EXPECT_EQ(buttonText(full->buttons()[1]), QStringLiteral("Open in VS Code"));
    for (tovril::TovrilButton* button : full->buttons()) {
        EXPECT_EQ(button->height(), 34);
        EXPECT_GE(button->width(), button->sizeHint().width()) << "no label is cut";
        // The body is measured as well, since it could be squeezed inside a button that is itself
        // wide enough.
        EXPECT_GE(button->body()->width(), button->sizeHint().width());
    }
    // An enabled button has an empty tooltip; the text about waiting belongs to the disabled
    // state.
    EXPECT_EQ(tooltipOf(full->buttons()[0]), QString());
    // 4 after each button and 6 more after the last.
    EXPECT_EQ(full->sizeHint().width(),
        full->buttons()[0]->sizeHint().width() + full->buttons()[1]->sizeHint().width() + 4 + 4 + 6);

    // Clicks the second button, so that opening the first editor by mistake would show up in the
    // id below.
    clickWidget(full->buttons()[1]);
    scene.settle();
    ASSERT_EQ(fakes.editors.opened.size(), 1u);
    EXPECT_EQ(fakes.editors.opened[0].id, QStringLiteral("vscode"));
}

TEST_F(open_in_editor, DisabledUntilTheProjectIsReady)
{
    ShellFakes fakes;
    // A plain assignment is enough here because the scene does not exist yet. Later changes go
    // through set().
    fakes.editors.ready = false;
    ShellScene scene(fakes, QSize(1440, 700));
    auto* full = scene.find<OpenInEditorButtons>(QStringLiteral("toolbar.openIn"));
    ASSERT_EQ(full->buttons().size(), 2u);
    for (tovril::TovrilButton* button : full->buttons()) {
        EXPECT_FALSE(isButtonEnabled(button));
        EXPECT_EQ(tooltipOf(button), QStringLiteral("Waiting for your project to start"));
    }
    // A click on a disabled button must not reach the editors.
    clickWidget(full->buttons()[0]);
    scene.settle();
    EXPECT_TRUE(fakes.editors.opened.empty());

    // The toolbar is already on screen, so the change goes through set() for the buttons to follow
    // it.
    fakes.editors.set(fakes.editors.list, true);
    scene.settle();
    // The buttons are fetched again after the change, so the test does not depend on whether the
    // group kept or rebuilt them.
    ASSERT_EQ(full->buttons().size(), 2u);
    EXPECT_TRUE(isButtonEnabled(full->buttons()[0]));
    EXPECT_EQ(tooltipOf(full->buttons()[0]), QString());
}

TEST_F(open_in_editor, TheCompactFormIsAMenuOfTheEditors)
{
    ShellFakes fakes;
    ShellScene scene(fakes, QSize(560, 700));
    FirstThatFits* group = scene.shell()->toolbar()->actionGroup();
    // At 560 wide the group moves on from its first form, index 0, to the compact one at index 1.
    ASSERT_EQ(group->pickedIndex(), 1) << "the full group does not fit";
    auto* compact = scene.find<OpenInEditorButtons>(QStringLiteral("toolbar.openInCompact"));
    ASSERT_NE(compact, nullptr);
    ASSERT_EQ(compact->buttons().size(), 1u);
    tovril::TovrilButton* menuButton = compact->buttons()[0];
    EXPECT_EQ(buttonText(menuButton), QStringLiteral("Open in…"));
    // The same spacing as in the full group, for one button: 4 after it and 6 more after the last,
    // so 10.
    EXPECT_EQ(compact->sizeHint().width(), menuButton->sizeHint().width() + 10);

    clickWidget(menuButton);
    scene.settle();
    ASSERT_TRUE(compact->menu()->isShown());
    auto* list = scene.find(QStringLiteral("openInMenu.list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->width(), 200);
    // The tiles are named by the editor's id but show its label, here without the "Open in" of the
    // full buttons.
    auto* tile = scene.find<MenuItemTile>(QStringLiteral("openInMenu.item.cursor"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->label(), QStringLiteral("Cursor"));
    EXPECT_NE(scene.find<MenuItemTile>(QStringLiteral("openInMenu.item.vscode")), nullptr);
    clickWidget(tile);
    scene.settle();
    EXPECT_FALSE(compact->menu()->controller()->isOpen()) << "choosing hides the menu";
    ASSERT_EQ(fakes.editors.opened.size(), 1u);
    EXPECT_EQ(fakes.editors.opened[0].id, QStringLiteral("cursor"));

    fakes.editors.set(fakes.editors.list, false);
    scene.settle();
    // The menu button stays while the project is not ready. It is disabled with the same tooltip
    // as the full buttons, although the editors are still listed.
    ASSERT_EQ(compact->buttons().size(), 1u);
    EXPECT_FALSE(isButtonEnabled(compact->buttons()[0]));
    EXPECT_EQ(tooltipOf(compact->buttons()[0]), QStringLiteral("Waiting for your project to start"));
}

TEST_F(open_in_editor, NoEditorsTakeNoSpaceInEitherGroup)
{
    ShellFakes fakes;
    fakes.editors.list.clear();
    ShellScene scene(fakes, QSize(1440, 700));
    for (const QString& name :
        { QStringLiteral("toolbar.openIn"), QStringLiteral("toolbar.openInCompact") }) {
        auto* buttons = scene.find<OpenInEditorButtons>(name);
        ASSERT_NE(buttons, nullptr) << name.toStdString();
        // Measured against its direct parent, this tells whether the widget itself is hidden,
        // whatever the state of the widgets further up.
        EXPECT_FALSE(buttons->isVisibleTo(buttons->parentWidget()));
        EXPECT_TRUE(buttons->buttons().empty());
    }
    // With both forms hidden the group around them must shrink to nothing, with no leftover
    // spacing.
    EXPECT_EQ(scene.shell()->toolbar()->actionGroup()->width(), 0);
}

} // namespace
} // namespace corvane::test
