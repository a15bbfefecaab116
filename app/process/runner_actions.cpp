/*
 * Sends hot restart and migration requests to the runner through one shared gate, `run`, which
 * refuses a second action while one is pending. The gate records the running action, clears the
 * previous failure, awaits the request and stores what went wrong, telling the listeners before
 * and after. An exception and an answer that reports an error end up in the same failure fields,
 * but by different ways: `run` handles the first, `migration` the second.
 */
#include "app/process/runner_actions.h"

#include "app/util/failure.h"

#include <QPointer>

namespace corvane {

namespace {

QCoro::Task<bool> requestHotRestart(RunnerClient* client)
{
    co_await client->hotRestart();
    co_return true;
}

QCoro::Task<bool> requestApplyMigrations(RunnerClient* client)
{
    co_await client->applyMigrations();
    co_return true;
}

// Any action other than the repair one creates an ordinary migration.
QCoro::Task<MigrationResult> requestMigration(RunnerClient* client, RunnerAction action, bool force)
{
    if (action == RunnerAction::createRepairMigration)
        co_return co_await client->createRepairMigration(force);
    co_return co_await client->createMigration(force);
}

} // namespace

QString label(RunnerAction action)
{
    switch (action) {
    case RunnerAction::hotRestart:
        return QStringLiteral("Hot restart");
    case RunnerAction::createMigration:
        return QStringLiteral("Create migration");
    case RunnerAction::createRepairMigration:
        return QStringLiteral("Create repair migration");
    case RunnerAction::applyMigrations:
        return QStringLiteral("Apply migrations");
    }
    return {};
}

RunnerActions::RunnerActions(
    QObject& owner, RunnerLog& log, std::function<RunnerClient*()> client, std::function<void()> notify)
    : m_owner(owner)
    , m_log(log)
    , m_client(std::move(client))
    , m_notify(std::move(notify))
{
}

template <typename T>
QCoro::Task<std::optional<T>> RunnerActions::run(
    RunnerAction action, const std::function<QCoro::Task<T>(RunnerClient*)>& body)
{
    // Nothing suspends between this test and setting `m_running`, so two calls cannot both pass.
    if (!m_client() || m_running)
        co_return std::nullopt;
    QPointer<QObject> self(&m_owner);
    m_running = action;
    m_failed.reset();
    m_error.reset();
    m_notify();

    std::optional<T> result;
    std::optional<QString> failure;
    try {
        result = co_await body(m_client());
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // The owner holds this object, so once it is gone no member may be touched, not even to clear
    // `m_running`.
    if (!self)
        co_return std::nullopt;
    m_running.reset();
    if (failure) {
        m_failed = action;
        m_error = failure;
        m_log.addLocal(label(action) + QStringLiteral(" failed."), RunnerLogLevel::error, failure);
        result.reset();
    }
    m_notify();
    co_return result;
}

QCoro::Task<bool> RunnerActions::hotRestart()
{
    // `run` keeps only a reference to the body, so it has to live in this frame until the await is
    // over.
    const std::function<QCoro::Task<bool>(RunnerClient*)> body = requestHotRestart;
    const std::optional<bool> done = co_await run<bool>(RunnerAction::hotRestart, body);
    // Empty covers a refused request, a failed one and a vanished owner alike.
    co_return done.has_value();
}

QCoro::Task<std::optional<MigrationResult>> RunnerActions::migration(RunnerAction action, bool force)
{
    QPointer<QObject> self(&m_owner);
    const std::function<QCoro::Task<MigrationResult>(RunnerClient*)> body
        = [action, force](RunnerClient* client) { return requestMigration(client, action, force); };
    const std::optional<MigrationResult> result = co_await run<MigrationResult>(action, body);
    // A result that stopped at warnings is the caller's question to the user, not a failure.
    if (self && result && result->isError && !result->abortedForWarnings) {
        // The request itself succeeded, so `run` has recorded no failure. The caller still
        // receives the result with its message.
        m_failed = action;
        m_error = result->message;
        m_notify();
    }
    co_return result;
}

QCoro::Task<bool> RunnerActions::applyMigrations()
{
    const std::function<QCoro::Task<bool>(RunnerClient*)> body = requestApplyMigrations;
    const std::optional<bool> done = co_await run<bool>(RunnerAction::applyMigrations, body);
    co_return done.has_value();
}

} // namespace corvane
