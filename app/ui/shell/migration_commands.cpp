#include "app/ui/shell/migration_commands.h"

#include "app/theme/app_theme.h"
#include "app/widgets/themed.h"
#include "app/widgets/transparent_scroll.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/toaster.h"

#include <QPointer>
#include <QScrollArea>

namespace corvane {

using namespace tovril;

namespace {

constexpr int kMessageMaxHeight = 240;

void toast(QWidget* context, const QString& title, const QString& description, bool destructive = false)
{
    TovrilToaster* toaster = TovrilToaster::maybeOf(context);
    if (!toaster)
        return;
    const QString trimmed = description.trimmed();
    // Made inside the window's toaster, so it has its theme and size before it is placed.
    toaster->show(new TovrilToast(
        { .title = title,
            .description = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed),
            .variant = destructive ? TovrilToastVariant::destructive : TovrilToastVariant::primary },
        toaster));
}

// Asks whether to create the migration anyway; a dismissed dialog counts as no.
QCoro::Task<bool> confirmForced(QWidget* context, QString kind, QString message)
{
    // A local: GCC 12 destroys a lambda made inside a co_await expression once more than it
    // makes it (a bitwise copy goes too), so each text it holds would lose one owner too many
    // and the message be freed while the dialog still shows it.
    std::function<QWidget*(QWidget*)> builder = [kind, message](QWidget* dialogContext) {
        return forceMigrationDialog(dialogContext, kind, message);
    };
    const std::optional<bool> answer = co_await showTovrilDialogFor<bool>(context, std::move(builder));
    co_return answer.value_or(false);
}

using CreateCall = QCoro::Task<std::optional<MigrationResult>> (RunnerActionsView::*)(bool);

// Creates the migration, asking to force it when the runner held it back for warnings. None
// when the context went away or the user declined; otherwise the final answer (which may itself
// be none: no answer from the runner).
struct CreateOutcome {
    bool stop = false;
    std::optional<MigrationResult> result;
};

QCoro::Task<CreateOutcome> createWithConfirmation(
    QPointer<QWidget> context, RunnerActionsView& runner, CreateCall create, QString kind)
{
    std::optional<MigrationResult> result = co_await (runner.*create)(false);
    if (!context)
        co_return CreateOutcome { .stop = true, .result = std::nullopt };
    if (result && result->abortedForWarnings) {
        const bool confirmed = co_await confirmForced(context, kind, result->message);
        if (!confirmed || !context)
            co_return CreateOutcome { .stop = true, .result = std::nullopt };
        result = co_await (runner.*create)(true);
        if (!context)
            co_return CreateOutcome { .stop = true, .result = std::nullopt };
    }
    co_return CreateOutcome { .stop = false, .result = result };
}

} // namespace

QWidget* forceMigrationDialog(QWidget* context, const QString& kind, const QString& message)
{
    auto* text = new SelectableText(message.trimmed(), [](const TovrilThemeData& theme) {
        TextStyle style = mutedTextStyle(theme);
        style.fontFamily = kMonoFont;
        style.fontSize = 12;
        return style;
    });
    text->setObjectName(QStringLiteral("forceMigration.message"));
    text->setWordWrap(true);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(text);
    // The text paints no background of its own: left to fill (as setWidget makes it), it would
    // count as painted and leave whatever was on screen showing through the dialog's box.
    makeTransparent(scroll);
    scroll->setMaximumHeight(kMessageMaxHeight);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto* cancel = new TovrilButton({ .variant = TovrilButtonVariant::outline,
                                        .onPressed = [context] { TovrilNavigator::of(context).pop(false); } },
        QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("forceMigration.cancel"));
    auto* confirm = new TovrilButton({ .variant = TovrilButtonVariant::destructive,
                                         .onPressed = [context] { TovrilNavigator::of(context).pop(true); } },
        QStringLiteral("Create anyway"));
    confirm->setObjectName(QStringLiteral("forceMigration.confirm"));

    auto* dialog = new TovrilDialog({ .variant = TovrilDialogVariant::alert,
        .title = QStringLiteral("Create the ") + kind + QStringLiteral(" anyway?"),
        .description
        = QStringLiteral("The migration was not created because of the warnings below. Creating it "
                         "anyway may lose data when it is applied."),
        .child = scroll,
        .actions = { cancel, confirm } });
    dialog->setObjectName(QStringLiteral("forceMigration.dialog"));
    return dialog;
}

QString migrationFailureDescription(
    const std::optional<MigrationResult>& result, const RunnerActionsView& runner)
{
    if (result && !result->message.isEmpty())
        return result->message;
    if (const std::optional<QString> error = runner.actionError(); error && !error->isEmpty())
        return *error;
    return QStringLiteral("The runner did not answer.");
}

QString refusedApplyReason(const RunnerActionsView& runner)
{
    if (runner.isStopping())
        return QStringLiteral("The server is stopping.");
    if (const std::optional<RunnerAction> running = runner.runningAction())
        return label(*running) + QStringLiteral(" is still running.");
    return QStringLiteral("The server is not running.");
}

QCoro::Task<> createRepairMigration(QWidget* context, RunnerActionsView& runner)
{
    QPointer<QWidget> guard = context;
    if (!runner.canMigrate())
        co_return;
    const CreateOutcome outcome = co_await createWithConfirmation(
        guard, runner, &RunnerActionsView::createRepairMigration, QStringLiteral("repair migration"));
    if (outcome.stop || !guard)
        co_return;
    const std::optional<MigrationResult>& result = outcome.result;
    if (!result || result->isError) {
        toast(guard, QStringLiteral("Could not create a repair migration"),
            migrationFailureDescription(result, runner), true);
    } else if (result->created) {
        toast(guard, QStringLiteral("Created a repair migration"), result->message);
    } else {
        toast(guard, QStringLiteral("No repair migration needed"), result->message);
    }
}

QCoro::Task<> createAndApplyMigrations(QWidget* context, RunnerActionsView& runner)
{
    QPointer<QWidget> guard = context;
    if (!runner.canMigrate())
        co_return;
    const CreateOutcome outcome = co_await createWithConfirmation(
        guard, runner, &RunnerActionsView::createMigration, QStringLiteral("migration"));
    if (outcome.stop || !guard)
        co_return;
    const std::optional<MigrationResult> result = outcome.result;
    if (!result || result->isError) {
        toast(guard, QStringLiteral("Could not create a migration"),
            migrationFailureDescription(result, runner), true);
        co_return;
    }
    const MigrationApplyOutcome applied = co_await runner.applyMigrations();
    if (!guard)
        co_return;
    // A request that was never sent is a failure too, not "applied".
    if (applied != MigrationApplyOutcome::applied) {
        const QString description = applied == MigrationApplyOutcome::refused
            ? refusedApplyReason(runner)
            : runner.actionError().value_or(QString());
        toast(guard,
            result->created ? QStringLiteral("Created a migration, but could not apply it")
                            : QStringLiteral("Could not apply migrations"),
            description, true);
        co_return;
    }
    toast(guard,
        result->created ? QStringLiteral("Migration created and applied")
                        : QStringLiteral("Migrations applied"),
        result->message);
}

} // namespace corvane
