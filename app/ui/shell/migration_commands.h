#pragma once

// The two migration commands of the application's menus. They report only through a
// confirmation dialog (when the runner held a migration back because of warnings) and toasts.

#include "app/process/runtime_views.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace corvane {

// The confirmation asked when the runner did not create a migration because of warnings: the
// kind ("migration" or "repair migration") and the runner's message.
[[nodiscard]] QWidget* forceMigrationDialog(QWidget* context, const QString& kind, const QString& message);

// The toast's description for a create that gave no usable result: the result's message, else
// the last failure's error text, else that the runner did not answer.
[[nodiscard]] QString migrationFailureDescription(
    const std::optional<MigrationResult>& result, const RunnerActionsView& runner);

// Why a request to apply migrations was not sent.
[[nodiscard]] QString refusedApplyReason(const RunnerActionsView& runner);

// `context` is where the dialog and the toasts show (the root navigator's page); both do
// nothing unless the runner can take a migration now, and stop silently once `context` is gone.
QCoro::Task<> createRepairMigration(QWidget* context, RunnerActionsView& runner);
QCoro::Task<> createAndApplyMigrations(QWidget* context, RunnerActionsView& runner);

} // namespace corvane
