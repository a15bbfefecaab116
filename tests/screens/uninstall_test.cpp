// The uninstall flow as a person walks it: the root asks for the removable tools, the
// confirmation's checkboxes follow the picks (a tool that a picked one needs is forced on), the
// choice reaches the uninstaller, and the uninstalling and uninstalled pages replace everything.

#include "app/ui/app_root.h"
#include "app/ui/uninstall/uninstall_screens.h"
#include "fakes/screens/fake_root.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/checkbox.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/slot.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/screen_test.h"
#include "tests/support/tasks.h"

#include <QTest>

namespace corvane::test {
namespace {

using namespace tovril;
using namespace std::chrono_literals;

const ToolId cli = ToolId::vellmarchCli;
const ToolId flutter = ToolId::flutter;
const ToolId git = ToolId::git;

// The first list holds the picks, the second what is offered. The expected list is compared in
// order: picks keep their own order and an implied tool comes last, so { git, flutter } with all
// three tools offered gives { git, flutter, cli }. A cli that was already picked is not added a
// second time.
TEST(uninstall_selection, PickedToolsBringWhatTheyImplyKeptToTheOffered)
{
    struct Case {
        QList<ToolId> picked, offered, selection;
    };
    const Case cases[] = {
        { { cli, flutter, git }, { cli, flutter, git }, { cli, flutter, git } },
        { { flutter, git }, { cli, flutter, git }, { flutter, git, cli } },
        { { git, flutter }, { cli, flutter, git }, { git, flutter, cli } },
        { { cli, git }, { cli, flutter, git }, { cli, git } },
        // Nothing offers the command-line tool: Flutter brings nothing along.
        { { flutter, git }, { flutter, git }, { flutter, git } },
        // A pick that is not offered is dropped.
        { { ToolId::developerMode, git }, { git }, { git } },
        { {}, { cli, flutter }, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectiveUninstallSelection(c.picked, c.offered), c.selection);
}

// The choice is built from its tools alone, so the flag can't disagree with them: { flutter }
// clears the cache, { cli, git } and the empty set do not.
TEST(uninstall_selection, ThePackageCacheGoesExactlyWithFlutter)
{
    const struct {
        QSet<ToolId> tools;
        bool clears;
    } cases[] = {
        { { flutter, cli }, true },
        { { flutter }, true },
        { { cli }, false },
        { { cli, git }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(UninstallChoice { c.tools }.clearPubCache(), c.clears);
}

// The root over the shell in a window, with the uninstall reached through the root's own entry.
class uninstall : public ScreenTest {
protected:
    // The base fixture is set up before the window exists and TearDown() goes the other way round,
    // so no widget of the window outlives what the base fixture provides.
    void SetUp() override
    {
        ScreenTest::SetUp();
        window = std::make_unique<FakeRootWindow>(QSize(1000, 760));
        window->show();
        settle();
    }
    void TearDown() override
    {
        window.reset();
        ScreenTest::TearDown();
    }
    // Moves the ticker by 1.2 s in three steps of 400 ms. The settle before each step lets work
    // queued by the last one run first, so an animation or page change that starts late still gets
    // ticks. The settle at the end handles what the final step queued.
    void nextFrames()
    {
        for (int i = 0; i < 3; ++i) {
            settle();
            ticker().advance(400ms);
        }
        settle();
    }
    // Opens the confirmation through the root with `offered` as the removable tools.
    std::shared_ptr<TaskOutcome<void>> open(QList<ToolId> offered)
    {
        // The list has to be in place before the flow starts, because confirmUninstall() asks the
        // toolchain for it.
        window->toolchain.removable = std::move(offered);
        // The flow is started, not awaited: it stays open until the dialog is answered. The
        // returned handle lets a test check later that it has finished.
        auto flow = startTask(window->root()->confirmUninstall());
        nextFrames();
        return flow;
    }
    // Looked up anew on each call, so a null result is how the tests see that the dialog has
    // closed.
    [[nodiscard]] UninstallConfirmDialog* dialog() const
    {
        return window->findChild<UninstallConfirmDialog*>(QStringLiteral("uninstall.dialog"));
    }
    // A missing row fails the test here but still returns null, so a caller has to cope with that:
    // row() returns an empty string and click() stops at its own check.
    [[nodiscard]] TovrilCheckbox* box(ToolId tool) const
    {
        auto* found
            = window->findChild<TovrilCheckbox*>(QStringLiteral("uninstall.tool.") + manifestId(tool));
        EXPECT_NE(found, nullptr) << manifestId(tool).toStdString();
        return found;
    }
    // As a person does: the pointer over the control, then a click.
    void click(QWidget* widget)
    {
        // A fatal check in a helper leaves only the helper. The test itself goes on after a failed
        // click.
        ASSERT_NE(widget, nullptr);
        // For a button the events go to its body(), not to the outer widget that carries the
        // object name.
        if (auto* button = qobject_cast<TovrilButton*>(widget))
            widget = button->body();
        QTest::mouseMove(widget, widget->rect().center());
        settle();
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        nextFrames();
    }
    // "value enabled sublabel" of a tool's row, as the dialog shows it.
    [[nodiscard]] QString row(ToolId tool) const
    {
        // Gives for example "ticked disabled Required when removing Flutter." for a forced row. A
        // row without a sublabel would end in a space, which trimmed() takes off, leaving "ticked
        // enabled".
        TovrilCheckbox* checkbox = box(tool);
        if (!checkbox)
            return {};
        QString sublabel;
        if (checkbox->sublabelSlot()) {
            if (auto* text = checkbox->sublabelSlot()->findChild<TovrilText*>())
                sublabel = text->text();
        }
        return QStringLiteral("%1 %2 %3")
            .arg(checkbox->value() ? u"ticked" : u"unticked",
                checkbox->isControlEnabled() ? u"enabled" : u"disabled", sublabel)
            .trimmed();
    }
    [[nodiscard]] QString text(const QString& name) const
    {
        auto* found = window->findChild<TovrilText*>(name);
        return found ? found->text() : QStringLiteral("<none>");
    }

    // Owned by the fixture. A test may replace it to start over with a fresh root, and pointers to
    // widgets of the earlier window are then dangling.
    std::unique_ptr<FakeRootWindow> window;
};

TEST_F(uninstall, TheForcedToolFollowsThePicksAndTheChoiceReachesTheUninstaller)
{
    // Keeps the fake uninstaller from ending, so the uninstalling page stays up long enough to be
    // checked. The release() further down lets it go on.
    window->uninstaller->held.hold = true;
    auto flow = open({ cli, flutter, git });
    // The whole list of calls is compared, so this also shows that opening the dialog asked the
    // toolchain for nothing else.
    EXPECT_EQ(window->toolchain.calls, QStringList { QStringLiteral("removableTools") });
    ASSERT_NE(dialog(), nullptr);
    QStringList texts;
    for (const TovrilText* shown : dialog()->findChildren<TovrilText*>())
        texts << shown->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Uninstall App Corvane")));
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Uninstall the selected components. Afterward, you can remove the app itself.")));
    const QString required = QStringLiteral("Required when removing Flutter.");
    const QString gitWarning = QStringLiteral("Other apps and terminals that use git may be affected.");
    // All three rows start ticked. Only the command-line tool is disabled, since the ticked
    // Flutter needs it gone too.
    EXPECT_EQ(row(cli), QStringLiteral("ticked disabled ") + required);
    EXPECT_EQ(row(flutter), QStringLiteral("ticked enabled"));
    EXPECT_EQ(row(git), QStringLiteral("ticked enabled ") + gitWarning);
    EXPECT_EQ(box(cli)->accessibleName(), QStringLiteral("Uninstall Vellmarch"));

    // A click on the forced row does nothing.
    click(box(cli));
    EXPECT_EQ(row(cli), QStringLiteral("ticked disabled ") + required);

    // Unticking Flutter lifts the force but leaves the other row's own pick alone, so that row
    // stays ticked and can now be clicked.
    click(box(flutter));
    EXPECT_EQ(row(flutter), QStringLiteral("unticked enabled"));
    EXPECT_EQ(row(cli), QStringLiteral("ticked enabled")) << "still picked, no longer forced";
    click(box(cli));
    EXPECT_EQ(row(cli), QStringLiteral("unticked enabled"));
    // The person has unticked the command-line tool by now. Ticking Flutter shows it as ticked and
    // disabled, and unticking Flutter brings back the unticked state: forcing a row must not
    // overwrite the pick stored for it.
    click(box(flutter));
    EXPECT_EQ(row(cli), QStringLiteral("ticked disabled ") + required);
    click(box(flutter));
    EXPECT_EQ(row(cli), QStringLiteral("unticked enabled"));
    click(box(git));
    EXPECT_EQ(row(git), QStringLiteral("unticked enabled ") + gitWarning);
    // Flutter and git end up ticked, while the command-line tool was last unticked by hand. It can
    // therefore be in the choice below only because Flutter brings it along.
    click(box(flutter));
    click(box(git));

    click(window->findChild<TovrilButton*>(QStringLiteral("uninstall.confirm")));
    EXPECT_EQ(dialog(), nullptr);
    // Fatal, because the next lines read the first element.
    ASSERT_EQ(window->uninstaller->choices.size(), 1u);
    EXPECT_EQ(window->uninstaller->choices[0].tools, (QSet<ToolId> { flutter, git, cli }));
    EXPECT_TRUE(window->uninstaller->choices[0].clearPubCache());
    EXPECT_EQ(window->root()->page(), RootPage::uninstalling);
    EXPECT_EQ(text(QStringLiteral("uninstalling.text")), QStringLiteral("Uninstalling…"));

    // Set while the uninstaller is still held, so the result is complete before release() lets the
    // run end.
    window->uninstaller->result.failedSteps
        = QStringList { QStringLiteral("Flutter"), QStringLiteral("Package cache") };
    window->uninstaller->held.release();
    nextFrames();
    EXPECT_TRUE(flow->finished);
    EXPECT_EQ(window->root()->page(), RootPage::uninstalled);
    EXPECT_EQ(text(QStringLiteral("uninstalled.failed.0")), QStringLiteral("• Flutter"));

    // Nothing later takes the result away, and the flow does not start again.
    window->toolchain.setupNeeded = true;
    window->toolchain.notifyListeners();
    finish(window->theme->setMode(ThemeMode::dark));
    // The second request must end before it reaches the toolchain: the list of calls below still
    // holds the single entry from the first run.
    auto again = startTask(window->root()->confirmUninstall());
    nextFrames();
    EXPECT_EQ(window->root()->page(), RootPage::uninstalled);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("page.uninstalled")), nullptr);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(window->toolchain.calls, QStringList { QStringLiteral("removableTools") });
}

TEST_F(uninstall, WithoutFlutterThePackageCacheStaysAndCancelRunsNothing)
{
    // The command-line tool isn't offered, so Flutter's row forces nothing, and unticking it
    // leaves git as the whole choice.
    auto flow = open({ flutter, git });
    EXPECT_EQ(row(flutter), QStringLiteral("ticked enabled"));
    click(box(flutter));
    click(window->findChild<TovrilButton*>(QStringLiteral("uninstall.confirm")));
    ASSERT_EQ(window->uninstaller->choices.size(), 1u);
    EXPECT_EQ(window->uninstaller->choices[0].tools, QSet<ToolId> { git });
    EXPECT_FALSE(window->uninstaller->choices[0].clearPubCache());
    // The uninstaller isn't held in this test, so the frames that click() runs are enough for the
    // flow to end.
    EXPECT_TRUE(flow->finished);

    // A new root: the first one holds its result for good.
    window = std::make_unique<FakeRootWindow>(QSize(1000, 760));
    window->show();
    settle();
    auto cancelled = open({ flutter, git });
    click(window->findChild<TovrilButton*>(QStringLiteral("uninstall.cancel")));
    EXPECT_TRUE(cancelled->finished);
    // The recorded choices belong to the new window's uninstaller, so the run confirmed in the
    // first window can't show up here.
    EXPECT_TRUE(window->uninstaller->choices.empty());
    EXPECT_EQ(window->root()->page(), RootPage::shell);
}

TEST_F(uninstall, DeveloperModeStartsUntickedAndNothingOfferedGivesAnEmptyChoice)
{
    // Unlike the tools in the tests above, Developer Mode has to be ticked by hand before it is
    // turned off.
    auto flow = open({ ToolId::developerMode, git });
    auto* developerMode = box(ToolId::developerMode);
    ASSERT_NE(developerMode, nullptr);
    EXPECT_EQ(developerMode->labelSlot()->findChild<TovrilText*>()->text(),
        QStringLiteral("Turn off Developer Mode"));
    EXPECT_EQ(row(ToolId::developerMode),
        QStringLiteral("unticked enabled Other developer tools on this PC may rely on Developer Mode."));
    click(window->findChild<TovrilButton*>(QStringLiteral("uninstall.cancel")));

    // The same root can open the dialog again, because a cancelled flow leaves no result behind.
    auto empty = open({});
    ASSERT_NE(dialog(), nullptr);
    // With nothing to remove the list is left out altogether, yet the dialog can still be
    // confirmed and passes on an empty set.
    EXPECT_EQ(dialog()->findChild<QWidget*>(QStringLiteral("uninstall.tools")), nullptr);
    EXPECT_EQ(dialog()->findChildren<TovrilCheckbox*>().size(), 0);
    click(window->findChild<TovrilButton*>(QStringLiteral("uninstall.confirm")));
    ASSERT_EQ(window->uninstaller->choices.size(), 1u);
    EXPECT_TRUE(window->uninstaller->choices[0].tools.isEmpty());
    EXPECT_TRUE(window->root()->uninstallResult()->isClean());
}

class uninstall_screens : public ScreenTest { };

TEST_F(uninstall_screens, TheResultSaysWhatDidNotComplete)
{
    const QString failedBody = QStringLiteral(
        "Most supporting files have been deleted. You can now safely remove App Corvane from this computer.");
    const QString cleanBody = QStringLiteral(
        "All supporting files have been deleted. You can now safely remove App Corvane from this computer.");
    // Each case lists the expected texts from top to bottom. Failed steps change the heading, the
    // body and the icon, and add one line per step; without them the list of steps is absent.
    const struct {
        QStringList failed;
        char32_t glyph;
        QStringList texts;
    } cases[] = {
        { { QStringLiteral("Flutter"), QStringLiteral("Package cache") }, 0xE0F9,
            { QStringLiteral("App Corvane has been mostly uninstalled"), failedBody,
                QStringLiteral("These steps did not complete:"), QStringLiteral("• Flutter"),
                QStringLiteral("• Package cache") } },
        { {}, 0xE226, { QStringLiteral("App Corvane has been uninstalled"), cleanBody } },
    };
    for (const auto& c : cases) {
        auto* screen
            = new UninstalledScreen(UninstallResult { c.failed }, removeAppNow(HostPlatform(HostOs::linux)));
        show(screen, QSize(900, 640));
        // Pins the width, so the check of the wrapped lines below measures the texts at a known
        // size.
        screen->setFixedSize(900, 640);
        settle();
        EXPECT_EQ(find<TovrilIcon>(QStringLiteral("uninstalled.icon"))->codePoint(), c.glyph);
        EXPECT_EQ(find<TovrilIcon>(QStringLiteral("uninstalled.icon"))->effectiveSize(), 40);
        QStringList shown;
        // In the column's order, top to bottom.
        QList<TovrilText*> texts = screen->findChildren<TovrilText*>();
        // findChildren() follows the object tree, not the layout, and texts may have different
        // parents. Their tops are therefore compared in the screen's own coordinates.
        std::sort(texts.begin(), texts.end(), [screen](TovrilText* a, TovrilText* b) {
            return a->mapTo(screen, QPoint()).y() < b->mapTo(screen, QPoint()).y();
        });
        for (TovrilText* text : texts) {
            // Leaves out hidden texts and those not named as part of this page, which would
            // otherwise end up in the compared list.
            if (!text->isVisibleTo(screen) || !text->objectName().startsWith(QStringLiteral("uninstalled.")))
                continue;
            shown << text->text();
            // Every wrapped line fits: the text is as tall as its width needs.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
        }
        EXPECT_EQ(shown, c.texts);
    }
    const UninstallResult twoFailed { { QStringLiteral("a"), QStringLiteral("b") } };
    // The screen is a temporary that lives until the end of the full expression, so the icon found
    // inside it is still valid when its colour is read.
    EXPECT_EQ(UninstalledScreen(twoFailed, removeAppNow(HostPlatform(HostOs::linux)))
                  .findChild<TovrilIcon*>(QStringLiteral("uninstalled.icon"))
                  ->effectiveColor(),
        AppColorScheme::warning(landingTheme().colorScheme()));
}

} // namespace
} // namespace corvane::test
