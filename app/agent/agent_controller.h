#pragma once
// The coding agent of the open project: its server process, the client and event stream to it,
// the providers and models on offer with the default model, and the transcript its events
// build. When the agent finishes a task a desktop notification says what it did.

#include "app/agent/agent_events.h"
#include "app/agent/agent_transcript.h"
#include "app/agent/agent_view.h"
#include "app/agent/opencode_auth_store.h"
#include "app/agent/opencode_client.h"
#include "app/agent/opencode_serve.h"
#include "app/agent/opencode_sse.h"
#include "app/process/runtime_views.h"
#include "app/util/change_notifier.h"
#include "app/util/preferences.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class ProjectSession;
class ToolchainController;

struct AgentModelOption {
    QString providerId;
    QString modelId;
    // "Provider / Model", for people.
    QString label;

    // "provider/model": how the server and the preference name it.
    [[nodiscard]] QString value() const { return providerId + QLatin1Char('/') + modelId; }
    friend bool operator==(const AgentModelOption&, const AgentModelOption&) = default;
};

// The free model the agent is best used with, when it is on offer; none otherwise.
[[nodiscard]] std::optional<AgentModelOption> pickPreferredDefaultModel(
    const QList<AgentModelOption>& options);

// The controller's collaborators; tests hand in stand-ins.
struct AgentControllerSetup {
    std::shared_ptr<AgentServer> server;
    std::shared_ptr<AgentClient> client = std::make_shared<OpenCodeClient>();
    std::shared_ptr<AgentEventStream> events = std::make_shared<OpenCodeSse>();
    OpenCodeAuthStore authStore;
    std::shared_ptr<Preferences> preferences = Preferences::shared();
    // Posts the desktop notification that the agent finished, with its summary.
    std::function<QCoro::Task<>(std::optional<QString> summary)> notifyFinished;
};

// No Q_OBJECT: it adds no signals, and moc cannot read host_platform.h.
class AgentController : public ChangeNotifier, public AgentView {
public:
    static inline const QString kDefaultModelKey = QStringLiteral("agent.default_model");
    // Waits between attempts to reconnect a dropped event stream: doubling from the first to
    // the longest.
    static constexpr std::chrono::milliseconds kFirstReconnectDelay { 1000 };
    static constexpr std::chrono::milliseconds kLongestReconnectDelay { 30000 };

    // The agent server is `opencode serve` with the toolchain controller's current toolchain.
    AgentController(ChangeNotifier* process, ProjectSession* session, const ToolchainController& toolchain);
    // `setup.server` must be set.
    AgentController(ChangeNotifier* process, ProjectSession* session, AgentControllerSetup setup);
    ~AgentController() override;

    [[nodiscard]] AgentConnectionState state() const { return m_state; }
    [[nodiscard]] const std::optional<QString>& claimedProject() const { return m_claimedProject; }
    [[nodiscard]] const QStringList& providers() const { return m_providers; }
    [[nodiscard]] const QList<AgentModelOption>& models() const { return m_models; }
    [[nodiscard]] const std::optional<QString>& defaultModel() const { return m_defaultModel; }
    [[nodiscard]] const AgentTranscript& transcript() const { return m_transcript; }
    [[nodiscard]] const std::vector<AgentPermissionPart>& pendingPermissions() const
    {
        return m_transcript.pendingPermissions();
    }
    [[nodiscard]] const std::vector<AgentQuestionPart>& pendingQuestions() const
    {
        return m_transcript.pendingQuestions();
    }
    // Moves on with every start and every full teardown; work of an older value is dropped.
    [[nodiscard]] int epoch() const { return m_epoch; }
    // True from the server's healthy answer until it stops or exits.
    [[nodiscard]] bool isServeRunning() const { return m_server->isRunning(); }

    // Follows the open project: with none the agent is torn down, with another one (or after
    // a failure) it is started for it. The running application does not call this by itself:
    // starting an agent server on every opened project writes the agent's files into it.
    void onSessionOrProcessChanged();
    // From now on calls onSessionOrProcessChanged() on every change of the session and of the
    // process controller, until dispose().
    void followSessionAndProcess();

    // Stops the server and forgets the project. Never fails.
    QCoro::Task<> stop();
    // Chooses `value` ("provider/model", or empty for none), remembers it and tells the server.
    QCoro::Task<> setDefaultModel(QString value);

    // The main shell's settings opener; an empty function clears it.
    void setSettingsOpener(std::function<void()> opener) override { m_settingsOpener = std::move(opener); }
    void openSettings() override;
    // Around the settings dialog; the agent has nothing of its own to save there yet.
    void settingsWillOpen() override { }
    QCoro::Task<> settingsDidClose() override { co_return; }

    // Tears down without waiting; no notification reaches listeners afterwards.
    void dispose() override;

private:
    QCoro::Task<> startForProject(QString folder);
    QCoro::Task<> teardown(bool bumpEpoch = true, bool keepClaim = false);
    QCoro::Task<> reconnect(int epoch);
    // Each drops what it learns once `epoch` has moved on.
    QCoro::Task<> refreshProviders(int epoch);
    QCoro::Task<> refreshModels(int epoch);
    QCoro::Task<> ensureDefaultModel(int epoch);
    // Listens to the event stream for the start of `epoch`; a stream error starts reconnecting.
    void subscribe(int epoch);
    void streamFailed(int epoch, const QString& error);
    void onEvent(const Json& event);
    void setState(AgentConnectionState state);

    ChangeNotifier* m_process;
    ProjectSession* m_session;
    std::shared_ptr<AgentServer> m_server;
    std::shared_ptr<AgentClient> m_client;
    std::shared_ptr<AgentEventStream> m_events;
    OpenCodeAuthStore m_authStore;
    std::shared_ptr<Preferences> m_preferences;
    std::function<QCoro::Task<>(std::optional<QString>)> m_notifyFinished;

    AgentConnectionState m_state = AgentConnectionState::idle;
    std::optional<QString> m_claimedProject;
    AgentTranscript m_transcript;
    QStringList m_providers;
    QList<AgentModelOption> m_models;
    std::optional<QString> m_defaultModel;
    AgentEventSubscription m_subscription;
    int m_epoch = 0;
    // The epoch whose dropped stream is being reconnected, so one drop starts one loop.
    std::optional<int> m_reconnecting;
    std::function<void()> m_settingsOpener;
    ListenerRegistration m_following;
};

} // namespace corvane
