#pragma once
// The runner actions of the process controller: the hot restart and the migration commands, one
// at a time, with the one running and the last that failed for the screens to show.

#include "app/process/runtime_views.h"
#include "app/runner/runner_client.h"
#include "app/runner/runner_log.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace corvane {

class RunnerActions {
public:
    // `owner` holds this object: a call that resumes after the owner is gone returns without
    // touching anything. `client` is the connection the requests go over (null when there is
    // none); `notify` tells the owner's listeners of a change.
    RunnerActions(
        QObject& owner, RunnerLog& log, std::function<RunnerClient*()> client, std::function<void()> notify);

    [[nodiscard]] const std::optional<RunnerAction>& running() const { return m_running; }
    [[nodiscard]] const std::optional<RunnerAction>& failed() const { return m_failed; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

    // Nothing is sent without a connection or while another action runs. True when the runner
    // did the hot restart.
    QCoro::Task<bool> hotRestart();
    // Creates a migration or a repair migration. None when the request was not sent or failed.
    QCoro::Task<std::optional<MigrationResult>> migration(RunnerAction action, bool force);
    // True when the runner applied the migrations.
    QCoro::Task<bool> applyMigrations();

private:
    template <typename T>
    QCoro::Task<std::optional<T>> run(
        RunnerAction action, const std::function<QCoro::Task<T>(RunnerClient*)>& body);

    QObject& m_owner;
    RunnerLog& m_log;
    std::function<RunnerClient*()> m_client;
    std::function<void()> m_notify;
    std::optional<RunnerAction> m_running;
    std::optional<RunnerAction> m_failed;
    std::optional<QString> m_error;
};

} // namespace corvane
