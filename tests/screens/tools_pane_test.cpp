// The settings' tools pane and the toolbar's missing-tools badge over a scripted toolchain: the
// rows' versions and states, which banner shows, the probe and plan on opening, the install's
// progress with Cancel, and the badge that takes no space while nothing is missing.

#include "app/ui/settings/tools_pane.h"
#include "app/ui/setup/toolchain_badge.h"
#include "app/widgets/determinate_progress.h"
#include "app/widgets/error_banner.h"
#include "app/widgets/settings_controls.h"
#include "app/widgets/themed.h"
#include "fakes/screens/fake_tool_inventory.h"
#include "packages/tovril/src/widgets/badge.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/shell_scene.h"

#include <QTest>

namespace corvane::test {
namespace {

using namespace tovril;

// Two versions that differ, so the text of a row tells whether it came from the installed tool or
// from the plan.
const ToolVersion v310(3, 10, 0);
const ToolVersion v324(3, 24, 0);

QString badgeText(const QWidget* badge)
{
    // A badge that does not exist gives a marker, while a badge without a text gives an empty
    // string. The cases can thus tell an absent version from a blank one.
    if (!badge)
        return QStringLiteral("<none>");
    const auto* text = badge->findChild<TovrilText*>();
    return text ? text->text() : QString();
}

// The pointer over the control, then a click, as a person does it.
void click(QWidget* widget)
{
    // An ASSERT in a helper returns from the helper only. The test is marked as failed but goes on
    // after the call.
    ASSERT_NE(widget, nullptr);
    // For a library button the mouse events go to its body, not to the outer widget.
    if (auto* button = qobject_cast<TovrilButton*>(widget))
        widget = button->body();
    QTest::mouseMove(widget, widget->rect().center());
    // Lets the button handle the pointer's arrival before the press comes.
    QApplication::processEvents();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

class tools_pane : public ScreenTest {
protected:
    // The pane in the settings dialog's box of 580 × 460.
    ManageToolsPane* open(ToolGuidance guidance = {})
    {
        // By default the guidance is empty. Tests that look at manual updates or at the caption of
        // the progress pass their own callbacks.
        auto* pane = new ManageToolsPane(toolchain, std::move(guidance));
        pane->setFixedSize(580, 460);
        show(pane, QSize(640, 520));
        settle();
        return pane;
    }
    // Gives the banner's copy text, or an empty string when the banner is not shown, so a case can
    // expect "no banner" simply as QString(). The copy text includes the failure's detail in a
    // fenced block, which the visible message alone would not prove.
    [[nodiscard]] QString errorBanner() const
    {
        return isShown(QStringLiteral("tools.errorBanner"))
            ? find<ErrorBanner>(QStringLiteral("tools.errorBanner"))->copyText()
            : QString();
    }

    // Each test gets a fresh fixture and so a fresh toolchain, but the cases of one loop share it.
    // A loop therefore sets every field its cases depend on.
    FakeToolchainView toolchain;
};

// Feeds one open pane a series of toolchains with a single tool each and reads that tool's two
// badges. The pane is not opened again, so its rows must follow each change.
TEST_F(tools_pane, EachRowShowsItsVersionAndState)
{
    struct Case {
        const char* what;
        ToolStatus status;
        InstallPlan plan;
        QString version;
        QString state;
    };
    const ToolId flutter = ToolId::flutter;
    // A satisfied tool shows its own version even if a plan offers a newer one. A missing tool has
    // only the plan's version to show, and none without a plan. An outdated tool shows its own
    // version, and with a plan also the target, as in 3.10.0 → 3.24.0. A plan for another tool
    // changes nothing, which the last case proves.
    const Case cases[] = {
        { "installed by the app", satisfiedTool(flutter, ToolSource::appCorvane, v324), {},
            QStringLiteral("3.24.0"), QStringLiteral("App Corvane") },
        { "found on the machine", satisfiedTool(flutter, ToolSource::host, v310), planFor({ flutter }, v324),
            QStringLiteral("3.10.0"), QStringLiteral("Native") },
        { "satisfied without a version", satisfiedTool(ToolId::developerMode, ToolSource::host, std::nullopt),
            {}, QStringLiteral("<none>"), QStringLiteral("Native") },
        { "missing before the plan", missingTool(flutter), {}, QStringLiteral("<none>"),
            QStringLiteral("Missing") },
        { "missing with a plan", missingTool(flutter), planFor({ flutter }, v324), QStringLiteral("3.24.0"),
            QStringLiteral("Missing") },
        { "outdated before the plan", outdatedTool(flutter, v310, ToolAction::update), {},
            QStringLiteral("3.10.0"), QStringLiteral("Update needed") },
        { "outdated with a plan", outdatedTool(flutter, v310, ToolAction::update), planFor({ flutter }, v324),
            QStringLiteral("3.10.0 → 3.24.0"), QStringLiteral("Update needed") },
        { "updated by hand", outdatedTool(flutter, v310, ToolAction::manual), {}, QStringLiteral("3.10.0"),
            QStringLiteral("Update needed") },
        { "a plan for another tool", missingTool(flutter), planFor({ ToolId::vellmarchCli }, v324),
            QStringLiteral("<none>"), QStringLiteral("Missing") },
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The plan goes in before setToolchain(), whose update makes the pane read both. In the
        // other order the row would be checked against the plan of the case before.
        toolchain.installPlan = c.plan;
        toolchain.setToolchain(linuxToolchain({ c.status }));
        const QString id = manifestId(c.status.id());
        // The version badge may rightly be absent, so it is looked up with maybeFind(). Every row
        // has a state badge, so that one uses find().
        EXPECT_EQ(
            badgeText(maybeFind(QStringLiteral("tools.row.") + id + QStringLiteral(".version"))), c.version);
        EXPECT_EQ(badgeText(find(QStringLiteral("tools.row.") + id + QStringLiteral(".state"))), c.state);
    }

    // One row per tool.
    toolchain.installPlan = {};
    // Three tools in three different states, so the count does not depend on whether a tool needs
    // anything.
    toolchain.setToolchain(linuxToolchain({ satisfiedTool(ToolId::git, ToolSource::host, v310),
        satisfiedTool(ToolId::flutter, ToolSource::appCorvane, v324), missingTool(ToolId::vellmarchCli) }));
    auto* table = find<SettingsTable>(QStringLiteral("tools.table"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 3);
}

// One banner serves both the install error and the missing tools, so each case expects one text or
// none. The error wins in every state, even during an install. The notice about missing tools
// appears only when there is no error, no install running and no manual update due.
TEST_F(tools_pane, TheInstallErrorComesFirstAndTheMissingBannerGivesWayToInstallsAndManualUpdates)
{
    // A single missing tool is named, while several are only counted, which changes the grammar of
    // the sentence as well.
    const QString oneMissing
        = QStringLiteral("Flutter is missing. Some features will not work until it is installed.");
    const QString twoMissing
        = QStringLiteral("2 tools are missing. Some features will not work until they are installed.");
    // Outdated, but not something the app can update itself. This is what silences the missing
    // notice in the case below, although another tool is missing there.
    const ToolStatus manual
        = outdatedTool(ToolId::flutter, v310, ToolAction::manual, QStringLiteral("/opt/flutter"));
    struct Case {
        const char* what;
        QList<ToolStatus> tools;
        std::optional<QString> error;
        bool installing;
        QString banner;
    };
    const Case cases[] = {
        { "one missing",
            { missingTool(ToolId::flutter), satisfiedTool(ToolId::vellmarchCli, ToolSource::host, v324) },
            std::nullopt, false, oneMissing },
        { "two missing", { missingTool(ToolId::flutter), missingTool(ToolId::vellmarchCli) }, std::nullopt,
            false, twoMissing },
        { "an install error", { missingTool(ToolId::flutter) }, QStringLiteral("Could not download Flutter."),
            false, QStringLiteral("Could not download Flutter.\n\n```\nconnection reset\n```") },
        { "an error while installing", { missingTool(ToolId::flutter) },
            QStringLiteral("Could not download Flutter."), true,
            QStringLiteral("Could not download Flutter.\n\n```\nconnection reset\n```") },
        { "installing", { missingTool(ToolId::flutter) }, std::nullopt, true, QString() },
        { "a manual update is due", { manual, missingTool(ToolId::vellmarchCli) }, std::nullopt, false,
            QString() },
        { "nothing missing", { satisfiedTool(ToolId::flutter, ToolSource::host, v324) }, std::nullopt, false,
            QString() },
    };
    // The message is built from the tool's status, which supplies the display name, so the
    // banner's text proves that the right tool was handed over. The command is a fixed string.
    open({ .manualUpdateMessage
        = [](const ToolStatus& status) { return status.spec().displayName + QStringLiteral(" is old."); },
        .manualUpdateCommand
        = [](const ToolCandidate&) -> std::optional<QString> { return QStringLiteral("flutter upgrade"); },
        .installCaption = {} });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Failure, detail, install flag and progress are all set before setToolchain(), so the
        // pane never shows a mix of two cases.
        toolchain.failure = c.error;
        toolchain.failureDetail
            = c.error ? std::optional<QString>(QStringLiteral("connection reset")) : std::nullopt;
        toolchain.installing = c.installing;
        // Set in every case, also when no install runs. The install banner must therefore follow
        // the installing flag and not the mere presence of progress.
        toolchain.installProgress = InstallProgress::queued({ ToolId::flutter });
        toolchain.setToolchain(linuxToolchain(c.tools));
        EXPECT_EQ(errorBanner(), c.banner);
        EXPECT_EQ(isShown(QStringLiteral("tools.installBanner")), c.installing);
    }
    // The manual update's own banner, with its command.
    ASSERT_TRUE(isShown(QStringLiteral("tools.manual.flutter")) == false);
    // Puts the state back by hand, so this part does not depend on which case happens to be last
    // in the table.
    toolchain.failure.reset();
    toolchain.installing = false;
    toolchain.setToolchain(linuxToolchain({ manual, missingTool(ToolId::vellmarchCli) }));
    ASSERT_TRUE(isShown(QStringLiteral("tools.manual.flutter")));
    QWidget* block = find(QStringLiteral("tools.manual.flutter"));
    // This banner sits inside the tool's own block and is found there, since errorBanner() looks
    // only at the shared one.
    EXPECT_EQ(block->findChild<ErrorBanner*>()->copyText(), QStringLiteral("Flutter is old."));
    EXPECT_EQ(block->findChild<CommandBlock*>()->command(), QStringLiteral("flutter upgrade"));
}

// Opening the pane probes the tools, and only when the probe has ended does it decide whether a
// plan is needed. Holding the calls makes the two steps visible one after the other.
TEST_F(tools_pane, OpeningProbesAgainThenPreparesAPlanOnlyWhenSomethingIsInstallable)
{
    const struct {
        const char* what;
        ToolStatus tool;
        QStringList calls;
    } cases[] = {
        { "installable", missingTool(ToolId::flutter),
            { QStringLiteral("refreshDeep"), QStringLiteral("preflight") } },
        { "updated by hand", outdatedTool(ToolId::flutter, v310, ToolAction::manual),
            { QStringLiteral("refreshDeep") } },
        { "nothing to do", satisfiedTool(ToolId::flutter, ToolSource::host, v324),
            { QStringLiteral("refreshDeep") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        toolchain.calls.clear();
        // Switched on again for every case, before the pane opens, so that the probe started by
        // opening cannot finish early.
        toolchain.held.hold = true;
        toolchain.setToolchain(linuxToolchain({ c.tool }));
        open();
        // open() has already settled, so a plan requested without waiting for the probe would show
        // up here.
        EXPECT_EQ(toolchain.calls, QStringList { QStringLiteral("refreshDeep") });
        // Ends the probe. A missing tool now leads to a preflight, whereas a tool to be updated by
        // hand or one that is satisfied leaves the list as it was.
        toolchain.held.release();
        settle();
        EXPECT_EQ(toolchain.calls, c.calls);
        // For the installable case the preflight is itself held by now. It is let go here, so that
        // no pending call reaches into the next case.
        toolchain.held.release();
        settle();
    }

    // Gone before the probe ended: no plan is prepared.
    toolchain.calls.clear();
    toolchain.held.hold = true;
    // The tool is installable, so a living pane would go on to the preflight, as the first case
    // shows. Only the pane's end can be the reason that it does not.
    toolchain.setToolchain(linuxToolchain({ missingTool(ToolId::flutter) }));
    QPointer<ManageToolsPane> pane = open();
    // Deleted while the probe is still pending, so the release below resumes work whose pane is
    // gone. It must neither touch the pane nor go on to the plan.
    delete pane.data();
    toolchain.held.release();
    settle();
    EXPECT_EQ(toolchain.calls, QStringList { QStringLiteral("refreshDeep") });
}

// Follows one install from a running download, through the moment when every tool is finished, to
// the end of the run. The banner is looked up once and must be updated in place, as the later
// checks use the same pointer.
TEST_F(tools_pane, TheInstallBannerShowsTheProgressAndCancelsUntilEveryToolIsFinished)
{
    toolchain.setToolchain(
        linuxToolchain({ missingTool(ToolId::flutter), missingTool(ToolId::vellmarchCli) }));
    toolchain.installing = true;
    // Both tools are queued and only Flutter has started. The queued one adds no bytes, so the
    // caption below reads 12000000 of 48000000, which are Flutter's figures alone.
    InstallProgress progress = InstallProgress::queued({ ToolId::flutter, ToolId::vellmarchCli });
    progress
        = progress.withTool(ToolProgress(ToolId::flutter, ToolPhase::downloading, 12'000'000, 48'000'000));
    toolchain.installProgress = progress;
    // The caption reads the progress without testing it for a value, which works because the
    // progress was set before the pane opened.
    open({ .manualUpdateMessage = {},
        .manualUpdateCommand = {},
        .installCaption = [](const std::optional<InstallProgress>& shown) {
            return QStringLiteral("%1 of %2").arg(shown->bytesReceived()).arg(shown->bytesTotal());
        } });
    auto* banner = find<InstallBanner>(QStringLiteral("tools.installBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->title(), QStringLiteral("Downloading Flutter…"));
    EXPECT_EQ(banner->progress()->caption(), QStringLiteral("12000000 of 48000000"));
    EXPECT_TRUE(isButtonEnabled(banner->cancelButton()));
    click(find(QStringLiteral("tools.installCancel")));
    settle();
    // Counts just this call, because opening the pane has put its own probe into the same list.
    EXPECT_EQ(toolchain.calls.count(QStringLiteral("cancelInstall")), 1);

    // Every tool finished, the run not yet over: nothing left to cancel.
    progress = progress.withTool(ToolProgress(ToolId::flutter, ToolPhase::done))
                   .withTool(ToolProgress(ToolId::vellmarchCli, ToolPhase::cancelled));
    // Assigning the field does not tell the pane anything, so notifyListeners() has to follow.
    // Done and cancelled both count as finished, and the button goes dead although the install
    // flag is still set.
    toolchain.installProgress = progress;
    toolchain.notifyListeners();
    EXPECT_FALSE(isButtonEnabled(banner->cancelButton()));

    toolchain.installing = false;
    toolchain.notifyListeners();
    // The progress is still there. The banner goes because the run has ended, not because its data
    // was cleared.
    EXPECT_FALSE(isShown(QStringLiteral("tools.installBanner")));
}

// Both notes are absent at first and then appear in the open pane. The only tool is satisfied, so
// neither of them depends on something being missing.
TEST_F(tools_pane, PathLinesAndLongPathsShowOnlyWhenThereAreAny)
{
    open();
    EXPECT_FALSE(isShown(QStringLiteral("tools.pathLines")));
    EXPECT_FALSE(isShown(QStringLiteral("tools.longPaths")));
    toolchain.pathLines = QStringList { QStringLiteral("export PATH=\"$HOME/.corvane/flutter/bin:$PATH\""),
        QStringLiteral("export PATH=\"$HOME/.pub-cache/bin:$PATH\"") };
    // Sent after the path lines were assigned, so one update brings up both notes. The second
    // argument is what calls for the one about long paths.
    toolchain.setToolchain(
        linuxToolchain({ satisfiedTool(ToolId::flutter, ToolSource::appCorvane, v324) }, true));
    EXPECT_TRUE(isShown(QStringLiteral("tools.pathLines")));
    // All lines share a single command block, joined by line breaks, so they can be copied in one
    // go.
    EXPECT_EQ(find(QStringLiteral("tools.pathLines"))->findChild<CommandBlock*>()->command(),
        toolchain.pathLines.join(QLatin1Char('\n')));
    EXPECT_TRUE(isShown(QStringLiteral("tools.longPaths")));
}

class tools_pane_badge : public ScreenTest { };

// Runs the badge inside the real shell, because its width comes from the toolbar's layout and its
// click has to lead to the settings dialog.
TEST_F(tools_pane_badge, CountsTheMissingToolsTakesNoSpaceAtZeroAndOpensTheSettings)
{
    ShellFakes fakes;
    fakes.toolchain.setToolchain(linuxToolchain({ satisfiedTool(ToolId::flutter, ToolSource::host, v324),
        satisfiedTool(ToolId::vellmarchCli, ToolSource::host, v324) }));
    ShellScene scene(fakes, QSize(1280, 800));
    scene.settle();
    // The toolbar holds a badge in each of its two action rows; the one shown is the full row's.
    const auto badges = scene.app->findChildren<ToolchainWarningBadge*>(QStringLiteral("toolbar.toolsBadge"));
    ASSERT_FALSE(badges.isEmpty());
    ToolchainWarningBadge* badge = nullptr;
    for (ToolchainWarningBadge* candidate : badges) {
        // A Qt widget can be visible and still have no width, so this finds the right badge even
        // while nothing is missing.
        if (candidate->isVisible())
            badge = candidate;
    }
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->count(), 0);
    // The size hint must be zero as well as the width, otherwise the layout would keep a gap. The
    // outer widget stays visible and only the inner badge is hidden.
    EXPECT_EQ(badge->sizeHint().width(), 0);
    EXPECT_EQ(badge->width(), 0);
    EXPECT_FALSE(badge->badge()->isVisible());

    fakes.toolchain.setToolchain(linuxToolchain(
        { missingTool(ToolId::flutter), satisfiedTool(ToolId::vellmarchCli, ToolSource::host, v324) }));
    // The count may be known at once, but the width below is given by the layout, which needs its
    // turn first.
    scene.settle();
    EXPECT_EQ(badge->text(), QStringLiteral("1 missing"));
    EXPECT_TRUE(badge->badge()->isVisible());
    EXPECT_GT(badge->width(), 0);
    EXPECT_EQ(tooltipOf(badge->badge()), QStringLiteral("Some tools are missing — open Settings → Tools"));

    fakes.toolchain.setToolchain(
        linuxToolchain({ missingTool(ToolId::flutter), missingTool(ToolId::vellmarchCli) }));
    scene.settle();
    EXPECT_EQ(badge->text(), QStringLiteral("2 missing"));

    // The click goes to the inner badge, the part that is hidden at zero.
    click(badge->badge());
    scene.settle();
    ASSERT_NE(scene.dialog(), nullptr);
    EXPECT_EQ(scene.dialog()->objectName(), QStringLiteral("settings.dialog"));
    QWidget* pane = scene.find(QStringLiteral("tools.pane"));
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    // The pane and its rows' state badges lie inside the dialog's box, not cut at its edge.
    const QRect box = scene.dialog()->boxRect();
    // A point at x = width lies one pixel past the pane, while QRect::right() is the last pixel
    // inside the box, hence the + 1. For a box from 0 with a width of 580, right() is 579 and an
    // edge at 580 still fits.
    EXPECT_LE(pane->mapTo(scene.dialog(), QPoint(pane->width(), 0)).x(), box.right() + 1);
    EXPECT_EQ(pane->height(), 460 - 8);
    // Checked apart from the pane, because a row could be wider than the pane that holds it and
    // its last badge would then be cut off.
    QWidget* state = scene.find(QStringLiteral("tools.row.flutter.state"));
    ASSERT_NE(state, nullptr);
    EXPECT_LE(state->mapTo(scene.dialog(), QPoint(state->width(), 0)).x(), box.right() + 1);
}

} // namespace
} // namespace corvane::test
