#pragma once
// Fakes of the service views for screen tests and the gallery: plain fields a test sets (each
// setter notifies), calls recorded in order, asynchronous calls that can be held open with
// HeldCalls until the test releases them. An answer a call returns is copied first: QCoro moves
// from what a coroutine returns, and a field must keep its value for the next call.

#include "app/agent/agent_view.h"
#include "app/cloud/cloud_publisher.h"
#include "app/toolchain/toolchain_view.h"
#include "app/uninstall/uninstall_view.h"
#include "app/update/update_view.h"
#include "app/util/change_notifier.h"
#include "fakes/runtime_views/fake_runtime_views.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace corvane::test {

class FakeToolchainView : public ChangeNotifier, public ToolchainView {
public:
    [[nodiscard]] const Toolchain& toolchain() const override { return m_toolchain; }
    [[nodiscard]] bool needsSetup() const override { return setupNeeded; }
    [[nodiscard]] bool needsFlutterNotice() const override { return flutterNotice; }
    [[nodiscard]] bool isRefreshing() const override { return refreshing; }
    [[nodiscard]] std::optional<QString> probeError() const override { return error; }
    void acknowledgeFlutterNotice() override
    {
        calls << QStringLiteral("acknowledgeFlutterNotice");
        flutterNotice = false;
        notifyListeners();
    }
    QCoro::Task<> refreshDeep() override
    {
        calls << QStringLiteral("refreshDeep");
        refreshing = true;
        notifyListeners();
        co_await held.pass();
        refreshing = false;
        notifyListeners();
    }
    [[nodiscard]] const InstallPlan& plan() const override { return installPlan; }
    [[nodiscard]] bool isPreparing() const override { return preparing; }
    [[nodiscard]] std::optional<InstallProgress> progress() const override { return installProgress; }
    [[nodiscard]] std::optional<QString> installError() const override { return failure; }
    [[nodiscard]] std::optional<QString> installErrorDetail() const override { return failureDetail; }
    [[nodiscard]] std::optional<QString> installErrorOutput() const override { return failureOutput; }
    [[nodiscard]] bool isInstalling() const override { return installing; }
    [[nodiscard]] bool isBusy() const override { return installing || refreshing || preparing; }
    [[nodiscard]] QStringList manualPathLines() const override { return pathLines; }
    // Preparing while held; answers `preflightAnswer`.
    QCoro::Task<std::optional<QString>> preflight() override
    {
        calls << QStringLiteral("preflight");
        preparing = true;
        notifyListeners();
        co_await held.pass();
        preparing = false;
        notifyListeners();
        // A copy: the task takes what it returns.
        std::optional<QString> answer = preflightAnswer;
        co_return answer;
    }
    // Installing while held; a run the test cancelled meanwhile ends all the same.
    QCoro::Task<> installMissing() override
    {
        calls << QStringLiteral("installMissing");
        installing = true;
        notifyListeners();
        co_await held.pass();
        installing = false;
        notifyListeners();
    }
    void cancelInstall() override
    {
        calls << QStringLiteral("cancelInstall");
        notifyListeners();
    }
    QCoro::Task<std::optional<QString>> removeLegacyInstall() override
    {
        calls << QStringLiteral("removeLegacyInstall");
        co_await held.pass();
        // A copy: the task takes what it returns.
        std::optional<QString> answer = legacyAnswer;
        co_return answer;
    }
    QCoro::Task<QList<ToolId>> removableTools() override
    {
        calls << QStringLiteral("removableTools");
        co_await held.pass();
        // A copy: the task takes what it returns.
        QList<ToolId> answer = removable;
        co_return answer;
    }
    ListenerRegistration addListener(QObject* context, std::function<void()> listener) override
    {
        return listenToAll({ this }, context, std::move(listener));
    }

    void setToolchain(Toolchain toolchain)
    {
        m_toolchain = std::move(toolchain);
        notifyListeners();
    }

    bool setupNeeded = false;
    bool flutterNotice = false;
    bool refreshing = false;
    std::optional<QString> error;
    InstallPlan installPlan;
    bool preparing = false;
    std::optional<InstallProgress> installProgress;
    std::optional<QString> failure;
    std::optional<QString> failureDetail;
    std::optional<QString> failureOutput;
    bool installing = false;
    QStringList pathLines;
    std::optional<QString> preflightAnswer;
    std::optional<QString> legacyAnswer;
    QList<ToolId> removable;
    QStringList calls;
    HeldCalls held;

private:
    Toolchain m_toolchain;
};

class FakeAgentView : public AgentView {
public:
    void setSettingsOpener(std::function<void()> opener) override { m_opener = std::move(opener); }
    void openSettings() override
    {
        calls << QStringLiteral("openSettings");
        // The opener may clear itself (the shell goes away while opening).
        const std::function<void()> opener = m_opener;
        if (opener)
            opener();
    }
    [[nodiscard]] bool hasSettingsOpener() const { return bool(m_opener); }
    void settingsWillOpen() override { calls << QStringLiteral("settingsWillOpen"); }
    QCoro::Task<> settingsDidClose() override
    {
        calls << QStringLiteral("settingsDidClose");
        co_await held.pass();
    }
    QStringList calls;
    HeldCalls held;

private:
    std::function<void()> m_opener;
};

class FakeUpdateView : public ChangeNotifier, public UpdateView {
public:
    [[nodiscard]] const UpdateState& state() const override { return m_state; }
    QCoro::Task<> checkForUpdates() override
    {
        calls << QStringLiteral("checkForUpdates");
        co_await held.pass();
    }
    QCoro::Task<> setAutomaticallyChecks(bool enabled) override
    {
        calls << QStringLiteral("setAutomaticallyChecks %1")
                     .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"));
        if (m_state.automaticallyChecks != enabled) {
            m_state.automaticallyChecks = enabled;
            notifyListeners();
        }
        co_await held.pass();
    }
    ListenerRegistration addListener(QObject* context, std::function<void()> listener) override
    {
        return listenToAll({ this }, context, std::move(listener));
    }
    void setState(UpdateState state)
    {
        if (state == m_state)
            return;
        m_state = std::move(state);
        notifyListeners();
    }
    QStringList calls;
    HeldCalls held;

private:
    UpdateState m_state;
};

class FakeUninstaller : public UninstallerView {
public:
    QCoro::Task<UninstallResult> run(UninstallChoice choice) override
    {
        choices.push_back(std::move(choice));
        co_await held.pass();
        // A copy: the task takes what it returns.
        UninstallResult answer = result;
        co_return answer;
    }
    std::vector<UninstallChoice> choices;
    UninstallResult result;
    HeldCalls held;
};

// Hands out the runs a test made (over a fake pseudo-terminal starter) and counts the starts.
class FakeCloudPublisher : public CloudPublisher {
public:
    std::shared_ptr<CloudPublishRun> start() override
    {
        ++starts;
        return makeRun ? makeRun() : nullptr;
    }
    std::function<std::shared_ptr<CloudPublishRun>()> makeRun;
    int starts = 0;
};

} // namespace corvane::test
