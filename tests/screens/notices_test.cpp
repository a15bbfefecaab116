/*
 * Shows the two project notices over an app scene and checks when they close, what they store in
 * the preferences and what they open. The startup notice follows a fake process view and gets its
 * link opener as a callback, while the started notice takes its wording and its button from a fake
 * list of editors. A test starts the notice's task, settles the scene, ticks or presses by object
 * name and then reads `finished` and the stored preference. Once a "don't show" choice is stored,
 * the next call finishes without pushing a route, so the order of calls within a test matters.
 */
#include "app/ui/notices/project_notices.h"
#include "app/util/preferences.h"
#include "fakes/screens/fake_projects.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/checkbox.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/app_scene.h"
#include "tests/screens/screen_test.h"

namespace corvane::test {
namespace {

using namespace tovril;

class notices : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        scene = std::make_unique<AppScene>();
    }
    void TearDown() override
    {
        // The fakes are declared after the scene and would be destroyed before it. Resetting it
        // here takes the notices down while the fakes are still there.
        scene.reset();
        ScreenTest::TearDown();
    }
    void press(const QString& name)
    {
        auto* button = scene->find<TovrilButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        QTest::mouseClick(button->body(), Qt::LeftButton);
        scene->settle();
    }
    void tick(const QString& name)
    {
        auto* box = scene->find<TovrilCheckbox>(name);
        ASSERT_TRUE(box);
        // Aims near the left edge at half height, as a click without a position would land in the
        // centre of the widget.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QApplication::processEvents();
    }
    std::shared_ptr<TaskOutcome<void>> startup()
    {
        // The opener holds a token, so that its copies can be counted.
        auto shown = startTask(maybeShowProjectStartupNotice(
            scene->home, process, [this, token = openerToken](QUrl url) -> QCoro::Task<> {
                // Records the address and completes at once, so a press that uses the opener
                // leaves nothing pending.
                opened << url.toString();
                co_return;
            }));
        scene->settle();
        return shown;
    }

    std::unique_ptr<AppScene> scene;
    FakeProjectReadyView process;
    FakeEditorsView editors;
    QStringList opened;
    // The test holds one reference and each living copy of the opener one more. A count of 1
    // therefore means that no copy is left, and a copy destroyed twice would bring it below that.
    std::shared_ptr<int> openerToken = std::make_shared<int>(0);
};

TEST_F(notices, StartupNoticeStoresTheChoiceOnlyWhenTicked)
{
    // The unticked pass has to go first: it stores nothing, so the notice appears again for the
    // second pass. The other way round, the stored choice would keep the second notice from
    // showing.
    for (const bool ticked : { false, true }) {
        auto shown = startup();
        ASSERT_TRUE(scene->find(QStringLiteral("startupNotice.dialog")));
        press(QStringLiteral("startupNotice.promptGenerator"));
        EXPECT_EQ(opened.last(), QStringLiteral("https://vellmarch.dev/start-prompt"));
        EXPECT_FALSE(shown->finished) << "the prompt generator leaves the notice open";
        if (ticked)
            tick(QStringLiteral("startupNotice.dontShow"));
        press(QStringLiteral("startupNotice.dismiss"));
        EXPECT_TRUE(shown->finished);
        // Without the tick the key stays absent; it is not stored as false.
        EXPECT_EQ(preferences().getBool(kStartupNoticeDismissedKey),
            ticked ? std::optional<bool>(true) : std::nullopt);
    }
    // Switched off: nothing is shown.
    auto skipped = startup();
    EXPECT_TRUE(skipped->finished);
    EXPECT_EQ(scene->routeCount(), 1);
    EXPECT_EQ(openerToken.use_count(), 1) << "every copy of the opener is let go, each once";
}

TEST_F(notices, StartupNoticeClosesWhenThePreviewIsReadyAndItIsOnTop)
{
    auto shown = startup();
    tick(QStringLiteral("startupNotice.dontShow"));
    // Another route above the notice: readiness does not close it.
    auto covering = startTask(showTovrilDialogFor<bool>(scene->home, [](QWidget*) { return new QWidget; }));
    scene->settle();
    // This notification arrives while the other route is on top. The notice lets it pass and does
    // not act on it later, when it is uncovered.
    process.setPhase(PreviewPhase::ready);
    scene->settle();
    EXPECT_FALSE(shown->finished);
    scene->navigator()->pop();
    scene->settle();
    EXPECT_FALSE(shown->finished) << "only a notification closes it";
    // Setting the phase it already has still notifies, and with the notice on top again this
    // closes it.
    process.setPhase(PreviewPhase::ready);
    scene->settle();
    EXPECT_TRUE(shown->finished);
    EXPECT_EQ(preferences().getBool(kStartupNoticeDismissedKey), true)
        << "closed by readiness keeps the choice";
}

TEST_F(notices, StartupNoticeReadyAtOpeningStaysUntilDismissedAndRemovalStoresNothing)
{
    // The phase is ready before the notice opens, so no notification comes afterwards to close it.
    process.setPhase(PreviewPhase::ready);
    auto shown = startup();
    EXPECT_FALSE(shown->finished);
    tick(QStringLiteral("startupNotice.dontShow"));
    // Removes the notice without a dismissal. The box is ticked, yet nothing is stored, unlike
    // when readiness closes the notice.
    scene->navigator()->popUntilFirst();
    scene->settle();
    EXPECT_TRUE(shown->finished);
    EXPECT_EQ(preferences().getBool(kStartupNoticeDismissedKey), std::nullopt);
}

TEST_F(notices, StartedNoticeWordingFollowsTheFeaturedEditor)
{
    struct Case {
        std::vector<ExternalEditor> editors;
        QString description;
        bool openIn;
        bool cursorTip;
    };
    const ExternalEditor cursor { QStringLiteral("cursor"), QStringLiteral("Cursor") };
    const ExternalEditor vscode { QStringLiteral("vscode"), QStringLiteral("VS Code") };
    // The first editor in the list gives its label to the sentence and to the button. The tip
    // depends on the first place too: with VS Code ahead of Cursor it is left out although Cursor
    // is in the list.
    const Case cases[] = {
        { {},
            QStringLiteral("Open the project in your editor to start building. Your app will be updated here "
                           "in real time."),
            false, false },
        { { cursor, vscode },
            QStringLiteral(
                "Open the project in Cursor to start building. Your app will be updated here in real time."),
            true, true },
        { { vscode, cursor },
            QStringLiteral(
                "Open the project in VS Code to start building. Your app will be updated here in real time."),
            true, false },
    };
    for (const Case& c : cases) {
        editors.list = c.editors;
        auto shown = startTask(maybeShowProjectStartedNotice(scene->home, editors));
        scene->settle();
        auto* dialog = scene->find<TovrilDialog>(QStringLiteral("startedNotice.dialog"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->descriptionWidget()->findChild<TovrilText*>()->text(), c.description);
        // The button and the tip are not created when they do not apply, so the check is whether
        // they exist, not whether they are visible.
        EXPECT_EQ(scene->find(QStringLiteral("startedNotice.openIn")) != nullptr, c.openIn);
        EXPECT_EQ(scene->find(QStringLiteral("startedNotice.cursorTip")) != nullptr, c.cursorTip);
        if (c.openIn) {
            EXPECT_EQ(scene->find<TovrilButton>(QStringLiteral("startedNotice.openIn"))->labelText(),
                QStringLiteral("Open in ") + c.editors.front().label);
        }
        // Dismissed without the tick, so that nothing is stored and the next case gets its notice.
        press(QStringLiteral("startedNotice.dismiss"));
        EXPECT_TRUE(shown->finished);
    }
    EXPECT_TRUE(editors.opened.empty());
    EXPECT_EQ(preferences().getBool(kStartedNoticeDismissedKey), std::nullopt);
}

TEST_F(notices, StartedNoticeOpensTheEditorAfterStoringTheChoice)
{
    // Names made at run time, as the editors found are: the notice lets go of them as often as it
    // takes them, so they are still shared with the test's copy once it is gone.
    editors.list = { { QString::fromUtf8("cursor"), QString::fromUtf8("Cursor") } };
    // Shares its string data with the entry in the list, which makes it a probe for the reference
    // count.
    const ExternalEditor kept = editors.list.front();
    auto shown = startTask(maybeShowProjectStartedNotice(scene->home, editors));
    scene->settle();
    tick(QStringLiteral("startedNotice.dontShow"));
    press(QStringLiteral("startedNotice.openIn"));
    EXPECT_TRUE(shown->finished);
    ASSERT_EQ(editors.opened.size(), 1u);
    EXPECT_EQ(editors.opened.front().id, QStringLiteral("cursor"));
    // The recorded editor may share the same strings, so it is dropped before the count is looked
    // at.
    editors.opened.clear();
    // isDetached() is true when no other QString shares the data. The list still holds the label,
    // so there should be two owners; one release too many by the notice would leave a count of one
    // and fail here.
    EXPECT_FALSE(kept.label.isDetached());
    EXPECT_EQ(preferences().getBool(kStartedNoticeDismissedKey), true);

    auto skipped = startTask(maybeShowProjectStartedNotice(scene->home, editors));
    scene->settle();
    EXPECT_TRUE(skipped->finished);
    EXPECT_EQ(scene->routeCount(), 1);
}

} // namespace
} // namespace corvane::test
