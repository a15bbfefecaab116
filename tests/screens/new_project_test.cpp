/*
 * Drives the new-project dialog with simulated keys and clicks and checks what it shows and what
 * it asks of a fake view. open() has to come first: it pushes the screen, keeps its task in
 * `shown` and finds the dialog that the other helpers work on. The fake records its calls as
 * strings in `view->calls`, so a test can compare the calls as well as their order. A test that
 * looks at a creation midway sets `view->held.hold` before pressing Create and releases it later,
 * and one that needs a failure sets `view->failure` beforehand.
 */
#include "app/ui/new_project/new_project_screen.h"
#include "app/widgets/error_banner.h"
#include "app/widgets/themed_text.h"
#include "fakes/screens/fake_projects.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/input.h"
#include "packages/tovril/src/widgets/radio.h"
#include "tests/screens/app_scene.h"
#include "tests/screens/screen_test.h"

#include <QDir>

namespace corvane::test {
namespace {

using namespace tovril;

class new_project : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        view = std::make_shared<FakeNewProjectView>();
        // Lies under the home folder so that the location test can see it shortened to ~/code.
        view->suggested = QDir::homePath() + QStringLiteral("/code");
        scene = std::make_unique<AppScene>();
    }
    void TearDown() override
    {
        // The widgets go before the base class cleans up, the reverse of the order in SetUp.
        scene.reset();
        ScreenTest::TearDown();
    }

    void open()
    {
        // The outcome is kept instead of being waited for, because the task lasts as long as the
        // screen is open. Tests read `finished` to see that it has ended.
        shown = startTask(showNewProjectScreen(scene->home, view));
        scene->settle();
        dialog = scene->find<NewProjectDialog>(QStringLiteral("newProject"));
        ASSERT_TRUE(dialog);
    }
    void type(const QString& text)
    {
        // The keys go to the inner QLineEdit, so the input's filtering runs on them and the text
        // is added to what is there: after "shop", typing "x" gives "shopx".
        QTest::keyClicks(dialog->nameInput()->lineEdit(), text);
        QApplication::processEvents();
    }
    void pick(IdeIntegration ide)
    {
        auto* radio = scene->find<QWidget>(QStringLiteral("newProject.ide.") + ideIntegrationId(ide));
        // Aims 8 pixels in from the left edge at half height. Without a position QTest would click
        // the centre of the widget.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        QApplication::processEvents();
    }
    [[nodiscard]] bool visible(const QString& name) const
    {
        QWidget* widget = scene->find(name);
        // isVisibleTo() takes in hidden parents up to the app widget but not the state of the app
        // widget itself. A widget that does not exist counts as not visible.
        return widget && widget->isVisibleTo(scene->app.get());
    }
    [[nodiscard]] QStringList actions() const
    {
        QStringList shown;
        // The result follows the order of this list, not the layout on screen, so expected lists
        // must name the actions in this order.
        for (const char* name : { "cancel", "create", "close", "openAnyway" }) {
            if (visible(QStringLiteral("newProject.") + QLatin1String(name)))
                shown << QLatin1String(name);
        }
        return shown;
    }
    [[nodiscard]] bool createEnabled() const
    {
        return scene->find<TovrilButton>(QStringLiteral("newProject.create"))->args().enabled;
    }
    void press(const QString& name)
    {
        QTest::mouseClick(scene->find<TovrilButton>(name)->body(), Qt::LeftButton);
        QApplication::processEvents();
        // Lets the work started by the press go on before the caller looks at the result. With
        // `held.hold` set, the creation is still pending after this.
        scene->settle();
    }

    std::shared_ptr<FakeNewProjectView> view;
    std::unique_ptr<AppScene> scene;
    std::shared_ptr<TaskOutcome<void>> shown;
    // A QPointer turns null once the dialog is destroyed, which happens inside some tests when the
    // route is popped.
    QPointer<NewProjectDialog> dialog;
};

TEST_F(new_project, TheNameDropsOtherCharactersAndIsLowerCased)
{
    // The inner call filters and the outer one lower-cases. The space and the hyphen of "My App-1"
    // are dropped and the capitals lowered, which gives "myapp1"; the typed text below must come
    // out the same.
    EXPECT_EQ(lowerCaseInput(QString(), filterProjectNameInput(QString(), QStringLiteral("My App-1"))),
        QStringLiteral("myapp1"));
    open();
    EXPECT_TRUE(dialog->nameInput()->lineEdit()->hasFocus());
    type(QStringLiteral("My App-1"));
    EXPECT_EQ(dialog->nameInput()->text(), QStringLiteral("myapp1"));
}

TEST_F(new_project, NameErrorsAndWhenCreateIsOffered)
{
    open();
    struct Case {
        QString name;
        std::optional<QString> error;
    };
    const Case cases[] = {
        { QString(), std::nullopt },
        { QStringLiteral("1app"), QStringLiteral("Start the name with a letter.") },
        { QStringLiteral("_app"), QStringLiteral("Start the name with a letter.") },
        { QStringLiteral("shop_2"), std::nullopt },
    };
    for (const Case& c : cases) {
        // setText() replaces the name of the previous case, where type() would add to it.
        dialog->nameInput()->setText(c.name);
        QApplication::processEvents();
        // An empty name shows no error, although it does keep Create disabled, as the end of this
        // test checks with an editor chosen.
        EXPECT_EQ(visible(QStringLiteral("newProject.nameError")), c.error.has_value())
            << c.name.toStdString();
        if (c.error) {
            EXPECT_EQ(scene->find<ThemedText>(QStringLiteral("newProject.nameError"))->text(), *c.error);
        }
        EXPECT_FALSE(createEnabled()) << "no editor chosen yet";
    }
    // Return without an editor does nothing.
    QTest::keyClick(dialog->nameInput()->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    // The last case left the valid name "shop_2" in the field, so it is the missing editor that
    // holds Return back here.
    EXPECT_TRUE(view->calls.isEmpty());

    pick(IdeIntegration::cursor);
    EXPECT_EQ(dialog->ide(), IdeIntegration::cursor);
    EXPECT_TRUE(createEnabled());
    dialog->nameInput()->setText(QString());
    QApplication::processEvents();
    EXPECT_FALSE(createEnabled());
}

TEST_F(new_project, TheLocationShowsTheHomeAsTildeWhileTheCreatorGetsTheFullPath)
{
    open();
    EXPECT_EQ(
        scene->find<TovrilInput>(QStringLiteral("newProject.location"))->text(), QStringLiteral("~/code"));
    // The field is disabled, so this test changes the location through the Choose button.
    EXPECT_FALSE(scene->find<TovrilInput>(QStringLiteral("newProject.location"))->isEnabled());
    view->picked = QDir::homePath() + QStringLiteral("/work/apps/");
    press(QStringLiteral("newProject.choose"));
    // The picker is given the current folder with the home written out, not the ~/code shown in
    // the field.
    EXPECT_EQ(
        view->calls.last(), QStringLiteral("pickDirectory ") + QDir::homePath() + QStringLiteral("/code"));
    // The trailing slash of the picked path is dropped both here and in directory().
    EXPECT_EQ(scene->find<TovrilInput>(QStringLiteral("newProject.location"))->text(),
        QStringLiteral("~/work/apps"));
    EXPECT_EQ(dialog->directory(), QDir::homePath() + QStringLiteral("/work/apps"));
}

TEST_F(new_project, CreatingShowsProgressRefusesToPopThenRemembersPopsAndOpens)
{
    open();
    type(QStringLiteral("shop"));
    pick(IdeIntegration::claude);
    // Has to be set before Create is pressed, so that the creation is still under way when press()
    // returns.
    view->held.hold = true;
    press(QStringLiteral("newProject.create"));
    EXPECT_TRUE(dialog->isCreating());
    // None of the four actions is on screen while a project is being created.
    EXPECT_EQ(actions(), QStringList());
    EXPECT_TRUE(visible(QStringLiteral("newProject.progressTitle")));
    EXPECT_EQ(scene->find<ThemedText>(QStringLiteral("newProject.progressTitle"))->text(),
        QStringLiteral("Creating shop"));
    EXPECT_EQ(scene->find<ThemedText>(QStringLiteral("newProject.status"))->text(),
        QStringLiteral("Starting Vellmarch…"));
    // Reports progress as a running creation would; the status line must follow it.
    view->progress(QStringLiteral("Configuring preview…"));
    EXPECT_EQ(scene->find<ThemedText>(QStringLiteral("newProject.status"))->text(),
        QStringLiteral("Configuring preview…"));

    // maybePop() asks the dialog first, which refuses while it is creating. The two routes are the
    // home and this screen.
    EXPECT_FALSE(scene->navigator()->maybePop());
    EXPECT_EQ(scene->routeCount(), 2);

    view->held.release();
    scene->settle();
    // Comparing the whole list fixes the order too: create, remember, open. The remembered folder
    // is the parent, <home>/code, while the opened one has the name added, <home>/code/shop.
    EXPECT_EQ(view->calls,
        (QStringList { QStringLiteral("create claude shop ") + QDir::homePath() + QStringLiteral("/code"),
            QStringLiteral("rememberDirectory ") + QDir::homePath() + QStringLiteral("/code"),
            QStringLiteral("openProject ") + QDir::homePath() + QStringLiteral("/code/shop") }));
    EXPECT_EQ(scene->routeCount(), 1);
    EXPECT_TRUE(shown->finished);
}

TEST_F(new_project, BeforeCreatingThePopIsHonoured)
{
    open();
    EXPECT_TRUE(scene->navigator()->maybePop());
    scene->settle();
    EXPECT_TRUE(shown->finished);
}

TEST_F(new_project, AFailureThatLeftAFolderOffersOpenAnywayUntilTheNameChanges)
{
    open();
    type(QStringLiteral("shop"));
    pick(IdeIntegration::vscode);
    // The last argument names the folder left behind. Its presence is what swaps Cancel and Create
    // for Close and Open Anyway; the failure without a folder, tested further down, keeps the
    // first pair.
    view->failure = ProjectCreationException(QStringLiteral("The project could not be created."),
        QStringLiteral("pub get failed"), QStringLiteral("full output"),
        QStringLiteral("/tmp/projects/shop"));
    press(QStringLiteral("newProject.create"));
    EXPECT_FALSE(dialog->isCreating());
    EXPECT_TRUE(visible(QStringLiteral("newProject.banner")));
    EXPECT_EQ(actions(), (QStringList { QStringLiteral("close"), QStringLiteral("openAnyway") }));

    // Another folder hides the banner but keeps Open Anyway.
    view->picked = QStringLiteral("/tmp/elsewhere");
    press(QStringLiteral("newProject.choose"));
    EXPECT_FALSE(visible(QStringLiteral("newProject.banner")));
    EXPECT_EQ(actions(), (QStringList { QStringLiteral("close"), QStringLiteral("openAnyway") }));

    // Typing brings back Cancel and Create, name and choice kept.
    type(QStringLiteral("x"));
    EXPECT_EQ(actions(), (QStringList { QStringLiteral("cancel"), QStringLiteral("create") }));
    EXPECT_EQ(dialog->name(), QStringLiteral("shopx"));
    EXPECT_EQ(dialog->ide(), IdeIntegration::vscode);
}

TEST_F(new_project, OpenAnywayPopsAndOpensTheLeftFolder)
{
    open();
    type(QStringLiteral("shop"));
    pick(IdeIntegration::codex);
    // The two middle arguments are empty: the folder alone is enough for Open Anyway to be
    // offered.
    view->failure = ProjectCreationException(
        QStringLiteral("Failed."), std::nullopt, std::nullopt, QStringLiteral("/tmp/projects/shop"));
    press(QStringLiteral("newProject.create"));
    press(QStringLiteral("newProject.openAnyway"));
    // The path comes from the failure. Joining the chosen folder and the name would have given
    // <home>/code/shop.
    EXPECT_EQ(view->calls.last(), QStringLiteral("openProject /tmp/projects/shop"));
    EXPECT_EQ(scene->routeCount(), 1);
}

TEST_F(new_project, AFailureWithoutAFolderOffersCreateAgain)
{
    open();
    type(QStringLiteral("shop"));
    pick(IdeIntegration::opencode);
    view->failure = ProjectCreationException(QStringLiteral("The framework's tool is missing."));
    press(QStringLiteral("newProject.create"));
    EXPECT_EQ(dialog->errorMessage(), QStringLiteral("The framework's tool is missing."));
    EXPECT_EQ(actions(), (QStringList { QStringLiteral("cancel"), QStringLiteral("create") }));
    // The name and the editor are kept after the failure, so Create can be pressed again at once.
    EXPECT_TRUE(createEnabled());
}

TEST_F(new_project, ACreationEndingAfterTheScreenClosedStillRemembersButOpensNothing)
{
    open();
    type(QStringLiteral("shop"));
    pick(IdeIntegration::cursor);
    view->held.hold = true;
    press(QStringLiteral("newProject.create"));
    // The root clears pushed routes (the project changed), removing the screen mid-creation.
    scene->navigator()->popUntilFirst();
    scene->settle();
    // The screen has been removed and the scene settled by now, so the creation ends with no
    // dialog left to report to.
    view->held.release();
    scene->settle();
    // The two calls are the creation and the remembering; opening the project would have been a
    // third.
    EXPECT_EQ(view->calls.size(), 2);
    EXPECT_TRUE(view->calls.last().startsWith(QStringLiteral("rememberDirectory ")));
}

} // namespace
} // namespace corvane::test
