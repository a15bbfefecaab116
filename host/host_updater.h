#pragma once

#include "host/update_framework.h"

#include "embedder/method_channel.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane::host {

// Connects the update framework with the application library over the updates channel: the
// state, user checks and the automatic-check switch on request; scheduled checks refused while
// a session is busy; and a relaunch held until the library has torn its sessions down, or 20
// seconds at most.
class HostUpdater : public QObject, public UpdateFrameworkDelegate {
    Q_OBJECT
public:
    // Runs `callback` on the UI loop after `delay`.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;

    HostUpdater(BundleInfo bundle, UpdateFrameworkFactory createFramework, Scheduler schedule = {},
        QObject* parent = nullptr);
    ~HostUpdater() override;

    // Registers the updates channel on `messenger` and, when the bundle declares a feed,
    // creates and starts the framework.
    void start(embedder::BinaryMessenger& messenger);

    [[nodiscard]] bool isConfigured() const;
    [[nodiscard]] embedder::Value state() const;
    [[nodiscard]] bool isSessionBusy() const { return m_isSessionBusy; }
    [[nodiscard]] const std::optional<QString>& startupError() const { return m_startupError; }
    [[nodiscard]] bool hasController() const { return m_controller != nullptr; }

    std::optional<UpdateCheckRefusal> mayPerformCheck(UpdateCheckKind kind) override;
    bool shouldPostponeRelaunch(std::function<void()> install) override;
    std::optional<QString> feedAddress() const override { return std::nullopt; }

    static constexpr std::chrono::milliseconds kRelaunchDeadline { 20'000 };

private:
    void handleCall(const embedder::MethodCall& call, const embedder::MethodReply& reply);

    std::optional<embedder::MethodChannel> m_channel;
    std::unique_ptr<UpdateFramework> m_controller;
    bool m_isSessionBusy = false;
    std::optional<QString> m_startupError;

    BundleInfo m_bundle;
    UpdateFrameworkFactory m_createFramework;
    Scheduler m_schedule;
};

} // namespace corvane::host
