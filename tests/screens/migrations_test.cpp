// The migration commands: what each runner answer toasts, the confirmation when the runner held
// a migration back for warnings, and silence once the screen that asked is gone.

#include "app/ui/shell/migration_commands.h"
#include "app/ui/shell/runner_buttons.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/shell_scene.h"
#include "tests/support/tasks.h"

#include <QColor>
#include <QImage>
#include <QLabel>

namespace corvane::test {
namespace {

// Runs the migration commands against a fake runner with scripted answers, then compares the calls
// it recorded and the toast on screen with what is expected. The answers go into ShellFakes before
// the ShellScene is built from it. A command is then started as a task, or by Ctrl+M, and
// scene.settle() lets it run to its end or to the point where it waits for a held answer or a
// dialog. ToastSeen is a plain copy of the toast's title, description and variant, so a whole
// toast is checked in one comparison.
struct ToastSeen {
    QString title;
    // No value means that the toast has no description widget, which is different from a
    // description with empty text.
    std::optional<QString> description;
    bool destructive = false;
    friend bool operator==(const ToastSeen&, const ToastSeen&) = default;
};

// GoogleTest prints a failed comparison through this operator, which it finds because it sits in
// the same namespace as ToastSeen. A toast without a description reads: destructive "Title" /
// (none).
std::ostream& operator<<(std::ostream& out, const ToastSeen& toast)
{
    return out << (toast.destructive ? "destructive " : "") << '"' << toast.title.toStdString() << "\" / "
               << (toast.description ? toast.description->toStdString() : "(none)");
}

using Call = FakeRunnerActionsView::Call;

// The parameters are not in the order of the MigrationResult fields: created comes second here but
// last in the initializer. answer(text, false, true, true) therefore means nothing created, an
// error, and held back for warnings.
MigrationResult answer(const QString& message, bool created, bool isError = false, bool aborted = false)
{
    return MigrationResult { message, isError, aborted, created };
}

class migrations : public ScreenTest {
protected:
    // Returns an empty string when the dialog has no title or no text inside it, so a missing
    // title shows up as a failed comparison and not as a crash.
    static QString titleOf(const tovril::TovrilDialog* dialog)
    {
        QWidget* title = dialog->titleWidget();
        auto* text = qobject_cast<tovril::TovrilText*>(title);
        // The title may be the text widget itself or a widget that wraps it; in the second case
        // the search goes through its descendants.
        if (!text && title)
            text = title->findChild<tovril::TovrilText*>();
        return text ? text->text() : QString();
    }
    // Gives no value when no toast is showing, which is how the tests check that a command stayed
    // silent.
    static std::optional<ToastSeen> toastOf(const ShellScene& scene)
    {
        tovril::TovrilToast* toast = scene.toast();
        if (!toast)
            return std::nullopt;
        return ToastSeen { toast->titleText()->text(),
            toast->descriptionText() ? std::optional<QString>(toast->descriptionText()->text())
                                     : std::nullopt,
            toast->variant() == tovril::TovrilToastVariant::destructive };
    }
};

// Each row scripts one outcome of create followed by apply, and names the calls and the toast it
// must lead to. A failed create must stop before the apply, so those rows expect a single call.
TEST_F(migrations, CreateAndApplyToastTable)
{
    const Call create { RunnerAction::createMigration, false };
    const Call apply { RunnerAction::applyMigrations, false };
    struct Row {
        const char* name;
        // An empty queue stands for a runner that gives no answer at all, unlike an answer marked
        // as an error.
        std::deque<std::optional<MigrationResult>> answers;
        // No value lets the apply succeed; a text makes it fail with that text.
        std::optional<QString> applyError;
        std::vector<Call> calls;
        ToastSeen toast;
    };
    // The created flag picks the title: true gives "Migration created and applied", false gives
    // "Migrations applied", and the apply is sent in both cases. Descriptions are expected
    // trimmed, so "Created 20260101 " loses its last space and "  " leaves no description. An
    // error with an empty message falls back to a fixed sentence.
    const std::vector<Row> rows = {
        { "created and applied", { answer(QStringLiteral("Created 20260101 "), true) }, {}, { create, apply },
            { QStringLiteral("Migration created and applied"), QStringLiteral("Created 20260101"), false } },
        { "nothing new", { answer(QStringLiteral("No changes"), false) }, {}, { create, apply },
            { QStringLiteral("Migrations applied"), QStringLiteral("No changes"), false } },
        { "empty message", { answer(QStringLiteral("  "), false) }, {}, { create, apply },
            { QStringLiteral("Migrations applied"), std::nullopt, false } },
        { "no answer", {}, {}, { create },
            { QStringLiteral("Could not create a migration"),
                QStringLiteral("The runner closed the connection."), true } },
        { "error answer", { answer(QStringLiteral("Table users has no column"), false, true) }, {},
            { create },
            { QStringLiteral("Could not create a migration"), QStringLiteral("Table users has no column"),
                true } },
        { "error without words", { answer(QString(), false, true) }, {}, { create },
            { QStringLiteral("Could not create a migration"), QStringLiteral("The runner did not answer."),
                true } },
        { "apply fails after a create", { answer(QStringLiteral("Created m2"), true) },
            QStringLiteral("Database down"), { create, apply },
            { QStringLiteral("Created a migration, but could not apply it"), QStringLiteral("Database down"),
                true } },
        { "apply fails", { answer(QStringLiteral("No changes"), false) }, QStringLiteral("Database down"),
            { create, apply },
            { QStringLiteral("Could not apply migrations"), QStringLiteral("Database down"), true } },
    };
    for (const Row& row : rows) {
        // Fresh fakes and a fresh scene for each row keep calls and toasts from carrying over. The
        // fakes are declared first so that they outlive the scene and the task that use them.
        ShellFakes fakes;
        fakes.runner.migrationResults = row.answers;
        fakes.runner.applyError = row.applyError;
        ShellScene scene(fakes, QSize(1000, 700));
        auto run = startTask(createAndApplyMigrations(scene.shell(), fakes.runner));
        scene.settle();
        // A command still waiting would make the checks below meaningless, so this ends the whole
        // test, later rows included.
        ASSERT_TRUE(run->finished) << row.name;
        EXPECT_EQ(fakes.runner.calls, row.calls) << row.name;
        EXPECT_EQ(toastOf(scene), std::optional<ToastSeen>(row.toast)) << row.name;
    }
}

TEST_F(migrations, AnApplyThatWasNeverSentIsNotReportedAsApplied)
{
    ShellFakes fakes;
    fakes.runner.migrationResults = { answer(QStringLiteral("Created m3"), true) };
    // Holds the answer to the create back until release(), which leaves time to change the runner
    // in between.
    fakes.runner.held.hold = true;
    ShellScene scene(fakes, QSize(1000, 700));
    auto run = startTask(createAndApplyMigrations(scene.shell(), fakes.runner));
    scene.settle();
    // The runner goes away while the migration is being created.
    fakes.runner.attached = false;
    // Done before release(), so that the runner is already gone when the command resumes and turns
    // to the apply.
    fakes.runner.stage.reset();
    fakes.runner.held.release();
    scene.settle();
    ASSERT_TRUE(run->finished);
    // The fake records the refused apply too, so the count alone cannot tell a refusal from a
    // success; the toast below does.
    EXPECT_EQ(fakes.runner.calls.size(), 2u) << "the apply was asked and refused";
    EXPECT_EQ(toastOf(scene),
        std::optional<ToastSeen>({ QStringLiteral("Created a migration, but could not apply it"),
            QStringLiteral("The server is not running."), true }));
}

// An answer that is both an error and held back must open the dialog instead of an error toast.
// The command stays suspended until the dialog is answered.
TEST_F(migrations, WarningsAskFirstAndAConfirmedRetryForcesIt)
{
    ShellFakes fakes;
    // The first answer goes to the plain create, the second to the forced retry. The spaces and
    // the newline around the warning are there to check that the dialog shows it trimmed.
    fakes.runner.migrationResults
        = { answer(QStringLiteral("  Dropping column email loses data.\n"), false, true, true),
              answer(QStringLiteral("Created m4"), true) };
    ShellScene scene(fakes, QSize(1000, 700));
    auto run = startTask(createAndApplyMigrations(scene.shell(), fakes.runner));
    scene.settle();
    tovril::TovrilDialog* dialog = scene.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("forceMigration.dialog"));
    EXPECT_EQ(titleOf(dialog), QStringLiteral("Create the migration anyway?"));
    auto* message = scene.find<QLabel>(QStringLiteral("forceMigration.message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Dropping column email loses data."));
    // Nothing more may be sent while the question is open.
    EXPECT_EQ(fakes.runner.calls.size(), 1u);
    clickWidget(scene.find(QStringLiteral("forceMigration.confirm")));
    scene.settle();
    ASSERT_TRUE(run->finished);
    // The flag in a Call tells a forced request from a plain one: the create goes out with false,
    // is repeated with true after the confirmation, and the apply is never forced.
    EXPECT_EQ(fakes.runner.calls,
        (std::vector<Call> { { RunnerAction::createMigration, false },
            { RunnerAction::createMigration, true }, { RunnerAction::applyMigrations, false } }));
    EXPECT_EQ(toastOf(scene),
        std::optional<ToastSeen>(
            { QStringLiteral("Migration created and applied"), QStringLiteral("Created m4"), false }));
}

// The cancel button and a dismissal of the route must both count as a no: the command finishes,
// with no second call and no toast.
TEST_F(migrations, DecliningTheForcedMigrationSendsNothingMore)
{
    for (const bool byBarrier : { false, true }) {
        ShellFakes fakes;
        fakes.runner.migrationResults = { answer(QStringLiteral("Warnings"), false, true, true) };
        ShellScene scene(fakes, QSize(1000, 700));
        auto run = startTask(createAndApplyMigrations(scene.shell(), fakes.runner));
        scene.settle();
        ASSERT_NE(scene.dialog(), nullptr);
        // Dismisses the dialog's route directly, without a click on its cancel button.
        if (byBarrier)
            scene.navigator()->currentRoute()->handleDismiss();
        else
            clickWidget(scene.find(QStringLiteral("forceMigration.cancel")));
        scene.settle();
        ASSERT_TRUE(run->finished);
        EXPECT_EQ(fakes.runner.calls.size(), 1u);
        EXPECT_EQ(toastOf(scene), std::nullopt);
    }
}

// Ctrl+M in the shell, the confirmation answered with the pointer. The runner's text is one the
// runner made (not a literal), shared with the test: once the dialog is gone it is still shared
// by the two copies the test keeps.
TEST_F(migrations, TheConfirmationIsOpaqueAndLeavesTheRunnersTextToItsOwners)
{
    // A QStringLiteral has no reference count and always reports itself as shared, so with one the
    // isDetached() check at the end could not fail.
    const QString warning = QString::fromUtf8("Destructive change: a column would be dropped.");
    struct Row {
        const char* button;
        std::vector<Call> calls;
    };
    // Cancelling leaves the second scripted answer unused; confirming takes it for the forced
    // create.
    const std::vector<Row> rows = {
        { "forceMigration.cancel", { { RunnerAction::createMigration, false } } },
        { "forceMigration.confirm",
            { { RunnerAction::createMigration, false }, { RunnerAction::createMigration, true },
                { RunnerAction::applyMigrations, false } } },
    };
    for (const Row& row : rows) {
        ShellFakes fakes;
        fakes.runner.migrationResults
            = { answer(warning, false, true, true), answer(QStringLiteral("Created m7"), true) };
        ShellScene scene(fakes, QSize(1000, 700));
        // The shortcut starts the command inside the shell, so there is no task to ask whether it
        // finished; the closed dialog and the recorded calls show it instead.
        QTest::keyClick(scene.app.get(), Qt::Key_M, Qt::ControlModifier);
        scene.settle();
        tovril::TovrilDialog* dialog = scene.dialog();
        ASSERT_NE(dialog, nullptr) << row.button;
        auto* message = scene.find<QLabel>(QStringLiteral("forceMigration.message"));
        ASSERT_NE(message, nullptr);
        const QString shown = message->text();
        EXPECT_EQ(shown, warning);

        // The dialog's box shows behind the message, right of its one line, not what lies below.
        const QImage picture = dialog->grab().toImage();
        // Samples 3 pixels in from the right edge and 3 down, mapped to the dialog because the
        // picture is of the dialog. For a message 400 wide that is (397, 3). QImage::pixel()
        // counts device pixels, so the point is right at a device pixel ratio of 1.
        const QPoint beside = message->mapTo(dialog, QPoint(message->width() - 3, 3));
        // Makes sure that the sampled point is clear of the text: at a width of 400 the line must
        // be shorter than 392, while the sample is at 397.
        ASSERT_LT(message->fontMetrics().horizontalAdvance(shown), message->width() - 8);
        // The names are compared with alpha included, so a see-through background fails even if
        // its red, green and blue match.
        EXPECT_EQ(QColor::fromRgba(picture.pixel(beside)).name(QColor::HexArgb),
            dialog->resolved().backgroundColor.toQColor().name(QColor::HexArgb))
            << row.button;

        // QTest delivers events straight to the widget it is given, so the pointer is aimed at the
        // button's body. The move is settled before the click, as with a real pointer that arrives
        // first.
        QWidget* body = scene.find<tovril::TovrilButton>(QString::fromLatin1(row.button))->body();
        QTest::mouseMove(body, body->rect().center());
        scene.settle();
        QTest::mouseClick(body, Qt::LeftButton, {}, body->rect().center());
        scene.settle();
        EXPECT_EQ(scene.dialog(), nullptr) << row.button;
        EXPECT_EQ(fakes.runner.calls, row.calls) << row.button;
        // Released once too often, the text would be left to one of the two (or freed).
        EXPECT_FALSE(shown.isDetached()) << row.button;
    }
}

// A repair is created but not applied, so each row expects one unforced call. As with the plain
// create, the created flag separates "Created a repair migration" from "No repair migration
// needed".
TEST_F(migrations, RepairMigrationToastTable)
{
    const Call repair { RunnerAction::createRepairMigration, false };
    struct Row {
        std::deque<std::optional<MigrationResult>> answers;
        ToastSeen toast;
    };
    const std::vector<Row> rows = {
        { { answer(QStringLiteral("Created repair r1"), true) },
            { QStringLiteral("Created a repair migration"), QStringLiteral("Created repair r1"), false } },
        { { answer(QStringLiteral("Database matches"), false) },
            { QStringLiteral("No repair migration needed"), QStringLiteral("Database matches"), false } },
        { {},
            { QStringLiteral("Could not create a repair migration"),
                QStringLiteral("The runner closed the connection."), true } },
        { { answer(QStringLiteral("Bad schema"), false, true) },
            { QStringLiteral("Could not create a repair migration"), QStringLiteral("Bad schema"), true } },
    };
    for (const Row& row : rows) {
        ShellFakes fakes;
        fakes.runner.migrationResults = row.answers;
        ShellScene scene(fakes, QSize(1000, 700));
        auto run = startTask(createRepairMigration(scene.shell(), fakes.runner));
        scene.settle();
        ASSERT_TRUE(run->finished);
        EXPECT_EQ(fakes.runner.calls, std::vector<Call> { repair });
        EXPECT_EQ(toastOf(scene), std::optional<ToastSeen>(row.toast));
    }

    // The held back case stands outside the table because it ends in a dialog. The dialog's
    // buttons have the same object names as for a plain create; only the title tells the two
    // apart.
    ShellFakes fakes;
    fakes.runner.migrationResults = { answer(QStringLiteral("Warnings"), false, true, true) };
    ShellScene scene(fakes, QSize(1000, 700));
    auto run = startTask(createRepairMigration(scene.shell(), fakes.runner));
    scene.settle();
    ASSERT_NE(scene.dialog(), nullptr);
    EXPECT_EQ(titleOf(scene.dialog()), QStringLiteral("Create the repair migration anyway?"));
    clickWidget(scene.find(QStringLiteral("forceMigration.cancel")));
    scene.settle();
    EXPECT_TRUE(run->finished);
}

// Three separate scenes: a runner that is still starting, one that is degraded, and a screen
// deleted in the middle of a command. Each block destroys its scene before the next one begins.
TEST_F(migrations, OnlyWhenTheRunnerCanTakeOneAndSilentOnceTheScreenIsGone)
{
    {
        ShellFakes fakes;
        // Attached but still starting: both commands must end at once without asking the runner
        // anything.
        fakes.runner.setState(true, RunnerStage::starting);
        ShellScene scene(fakes, QSize(1000, 700));
        auto run = startTask(createAndApplyMigrations(scene.shell(), fakes.runner));
        auto repair = startTask(createRepairMigration(scene.shell(), fakes.runner));
        scene.settle();
        EXPECT_TRUE(run->finished && repair->finished);
        EXPECT_TRUE(fakes.runner.calls.empty());
    }
    {
        // A runner whose build failed still takes migrations; the hot restart waits.
        ShellFakes fakes;
        fakes.runner.setState(true, RunnerStage::degraded);
        fakes.runner.migrationResults = { answer(QStringLiteral("Created m5"), true) };
        ShellScene scene(fakes, QSize(1000, 700));
        auto run = startTask(createAndApplyMigrations(scene.shell(), fakes.runner));
        scene.settle();
        // The create and the apply both went out.
        EXPECT_EQ(fakes.runner.calls.size(), 2u);
        EXPECT_EQ(scene.shell()->toolbar()->hotRestartButton()->args().tooltip,
            QStringLiteral("Hot restart — available once the server is running"));
    }
    {
        ShellFakes fakes;
        fakes.runner.migrationResults = { answer(QStringLiteral("Created m6"), true) };
        fakes.runner.held.hold = true;
        ShellScene scene(fakes, QSize(1000, 700));
        // A widget of its own stands for the screen that asked, so it can be deleted while the
        // shell lives on. The QPointer turns null by itself on deletion.
        QPointer<QWidget> context = new QWidget(scene.shell());
        auto run = startTask(createAndApplyMigrations(context, fakes.runner));
        scene.settle();
        // While the create is held, the toolbar names the action that the hot restart is waiting
        // for.
        EXPECT_EQ(scene.shell()->toolbar()->hotRestartButton()->args().tooltip,
            QStringLiteral("Hot restart — waiting for create migration to finish"));
        // Must come before release(), so that the answer arrives when the asking widget no longer
        // exists.
        delete context;
        fakes.runner.held.release();
        scene.settle();
        ASSERT_TRUE(run->finished);
        EXPECT_EQ(fakes.runner.calls.size(), 1u) << "no apply once the screen is gone";
        // The shell is still there and could show a toast, so the silence comes from the deleted
        // context.
        EXPECT_EQ(toastOf(scene), std::nullopt);
    }
}

} // namespace
} // namespace corvane::test
