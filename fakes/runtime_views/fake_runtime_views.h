#pragma once
// Fakes of the runner views for screen tests: each holds its values in plain fields, notifies its
// listeners when a setter changes them, records the calls a screen makes and answers them as the
// test scripted. A call can be held open (held.hold = true) until the test releases it, so a screen
// can be checked while an action or a restart is in progress.

#include "app/process/runtime_views.h"
#include "app/util/change_notifier.h"
#include "app/util/completer.h"

#include <deque>
#include <utility>
#include <vector>

namespace corvane::test {

// Holds the calls of a fake open while `hold` is set, until release().
class HeldCalls {
public:
    QCoro::Task<> pass()
    {
        if (!hold)
            co_return;
        const Completer<> gate = m_gate;
        co_await gate;
    }
    void release()
    {
        m_gate.complete();
        m_gate = Completer<>();
    }

    bool hold = false;

private:
    Completer<> m_gate;
};

class FakeServerStatusView : public ChangeNotifier, public ServerStatusView {
public:
    [[nodiscard]] ServerStatus serverStatus() const override
    {
        ++reads;
        return status;
    }
    ListenerRegistration addListener(QObject* context, std::function<void()> listener) override
    {
        return listenToAll({ this }, context, std::move(listener));
    }
    void setStatus(ServerStatus value)
    {
        status = std::move(value);
        notifyListeners();
    }

    ServerStatus status { ServerStatusKind::stopped, QStringLiteral("Stopped"), std::nullopt, std::nullopt };
    mutable int reads = 0;
};

class FakeProjectReadyView : public ChangeNotifier, public ProjectReadyView {
public:
    [[nodiscard]] PreviewPhase phase() const override { return currentPhase; }
    ListenerRegistration addListener(QObject* context, std::function<void()> listener) override
    {
        return listenToAll({ this }, context, std::move(listener));
    }
    void setPhase(PreviewPhase value)
    {
        currentPhase = value;
        notifyListeners();
    }

    PreviewPhase currentPhase = PreviewPhase::idle;
};

class FakeFullRestartView : public ChangeNotifier, public FullRestartView {
public:
    [[nodiscard]] bool canRestart() const override { return restartable && !transitioning; }
    [[nodiscard]] bool isTransitioning() const override { return transitioning; }
    ListenerRegistration addListener(QObject* context, std::function<void()> listener) override
    {
        return listenToAll({ this }, context, std::move(listener));
    }
    QCoro::Task<> restart() override
    {
        ++restartCalls;
        if (!canRestart())
            co_return;
        transitioning = true;
        notifyListeners();
        co_await held.pass();
        transitioning = false;
        notifyListeners();
    }
    bool restartable = true;
    bool transitioning = false;
    int restartCalls = 0;
    HeldCalls held;
};

class FakeRunnerActionsView : public ChangeNotifier, public RunnerActionsView {
public:
    struct Call {
        RunnerAction action;
        bool force = false;
        friend bool operator==(const Call&, const Call&) = default;
    };

    [[nodiscard]] bool isAttached() const override { return attached; }
    [[nodiscard]] std::optional<RunnerStage> runnerStage() const override { return stage; }
    [[nodiscard]] bool isStopping() const override { return stopping; }
    [[nodiscard]] std::optional<RunnerAction> runningAction() const override { return running; }
    [[nodiscard]] std::optional<RunnerAction> failedAction() const override { return failed; }
    [[nodiscard]] std::optional<QString> actionError() const override { return error; }
    ListenerRegistration addListener(QObject* context, std::function<void()> listener) override
    {
        return listenToAll({ this }, context, std::move(listener));
    }

    // Each call is recorded; it runs as an action would (running, then the scripted outcome)
    // only when the view would offer it.
    QCoro::Task<bool> hotRestart() override
    {
        calls.push_back({ RunnerAction::hotRestart, false });
        if (!canHotRestart())
            co_return false;
        co_await perform(RunnerAction::hotRestart, hotRestartError);
        co_return !hotRestartError;
    }
    QCoro::Task<std::optional<MigrationResult>> createMigration(bool force = false) override
    {
        co_return co_await migration(RunnerAction::createMigration, force);
    }
    QCoro::Task<std::optional<MigrationResult>> createRepairMigration(bool force = false) override
    {
        co_return co_await migration(RunnerAction::createRepairMigration, force);
    }
    QCoro::Task<MigrationApplyOutcome> applyMigrations() override
    {
        calls.push_back({ RunnerAction::applyMigrations, false });
        if (!canMigrate())
            co_return MigrationApplyOutcome::refused;
        co_await perform(RunnerAction::applyMigrations, applyError);
        co_return applyError ? MigrationApplyOutcome::failed : MigrationApplyOutcome::applied;
    }

    void setState(bool isAttachedNow, std::optional<RunnerStage> stageNow, bool stoppingNow = false)
    {
        attached = isAttachedNow;
        stage = stageNow;
        stopping = stoppingNow;
        notifyListeners();
    }
    bool attached = true;
    std::optional<RunnerStage> stage = RunnerStage::running;
    bool stopping = false;
    std::optional<RunnerAction> running;
    std::optional<RunnerAction> failed;
    std::optional<QString> error;
    HeldCalls held;

    // Scripted outcomes: an error text makes the action fail with it.
    std::optional<QString> hotRestartError;
    std::optional<QString> applyError;
    // Answers of the migration commands in call order; none (or an empty queue) is a request
    // that failed with migrationError.
    std::deque<std::optional<MigrationResult>> migrationResults;
    QString migrationError = QStringLiteral("The runner closed the connection.");

    std::vector<Call> calls;

private:
    QCoro::Task<std::optional<MigrationResult>> migration(RunnerAction action, bool force)
    {
        calls.push_back({ action, force });
        if (!canMigrate())
            co_return std::nullopt;
        std::optional<MigrationResult> result;
        if (!migrationResults.empty()) {
            result = migrationResults.front();
            migrationResults.pop_front();
        }
        const std::optional<QString> failure = result ? std::nullopt : std::optional<QString>(migrationError);
        co_await perform(action, failure);
        if (result && result->isError && !result->abortedForWarnings) {
            failed = action;
            error = result->message;
            notifyListeners();
        }
        co_return result;
    }

    QCoro::Task<> perform(RunnerAction action, std::optional<QString> failure)
    {
        running = action;
        failed.reset();
        error.reset();
        notifyListeners();
        co_await held.pass();
        running.reset();
        if (failure) {
            failed = action;
            error = failure;
        }
        notifyListeners();
    }
};

// The process controller as the preview pane sees it. Setters notify; the handshake calls are
// counted, and recoverStalledPreview answers as scripted (a hot restart that was asked for bumps
// the reload counter, as the controller does).
class FakePreviewProcess : public ChangeNotifier, public PreviewProcessView {
public:
    [[nodiscard]] bool previewReady() const override { return ready; }
    [[nodiscard]] const std::optional<QString>& previewUrlText() const override { return url; }
    [[nodiscard]] int previewReloadCount() const override { return reloadCount; }
    [[nodiscard]] PreviewPhase phase() const override
    {
        if (currentPhase)
            return *currentPhase;
        return ready ? (live ? PreviewPhase::ready : PreviewPhase::connecting) : PreviewPhase::idle;
    }
    void markPreviewLive() override
    {
        ++markLiveCalls;
        if (!ready || live)
            return;
        live = true;
        notifyListeners();
    }
    QCoro::Task<bool> recoverStalledPreview() override
    {
        ++recoverCalls;
        if (!recoverRestarts || !ready || live)
            co_return false;
        ++reloadCount;
        notifyListeners();
        co_return true;
    }
    [[nodiscard]] const std::optional<QString>& registrationCode() const override { return code; }
    void dismissRegistrationCode() override
    {
        ++dismissCalls;
        if (!code)
            return;
        code.reset();
        notifyListeners();
    }
    [[nodiscard]] std::optional<QString> projectPath() const override { return project; }
    [[nodiscard]] const std::optional<QString>& error() const override { return errorText; }
    [[nodiscard]] std::optional<RunnerStage> runnerStage() const override { return stage; }
    [[nodiscard]] ServerStatusView& status() override { return statusView; }
    ListenerRegistration addListener(QObject* context, std::function<void()> listener) override
    {
        return listenToAll({ this }, context, std::move(listener));
    }

    // A preview served at `address` for `projectFolder`; the live flag drops as the
    // controller's does when the address changes.
    void serve(const QString& address, const QString& projectFolder = QStringLiteral("/projects/shop"))
    {
        ready = true;
        url = address;
        project = projectFolder;
        live = false;
        notifyListeners();
    }
    void stopServing()
    {
        ready = false;
        live = false;
        notifyListeners();
    }
    // A hot restart's reload request.
    void requestReload()
    {
        ++reloadCount;
        notifyListeners();
    }
    void setPhase(std::optional<PreviewPhase> value)
    {
        currentPhase = value;
        notifyListeners();
    }
    void setCode(std::optional<QString> value)
    {
        code = std::move(value);
        notifyListeners();
    }
    void setError(std::optional<QString> value)
    {
        errorText = std::move(value);
        notifyListeners();
    }
    void setStage(std::optional<RunnerStage> value)
    {
        stage = value;
        notifyListeners();
    }

    bool ready = false;
    bool live = false;
    std::optional<QString> url;
    std::optional<QString> project = QStringLiteral("/projects/shop");
    int reloadCount = 0;
    // None: derived from ready and live as the controller does.
    std::optional<PreviewPhase> currentPhase;
    std::optional<QString> code;
    std::optional<QString> errorText;
    std::optional<RunnerStage> stage = RunnerStage::running;
    // Whether a stalled preview gets a hot restart.
    bool recoverRestarts = false;
    int markLiveCalls = 0;
    int recoverCalls = 0;
    int dismissCalls = 0;
    FakeServerStatusView statusView;
};

} // namespace corvane::test
