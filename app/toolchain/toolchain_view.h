#pragma once

// What the screens use of the toolchain controller. Screens take this view, so their tests hand
// them a fake with a scripted inventory instead of probing the machine.

#include "app/process/runtime_views.h"
#include "app/toolchain/toolchain.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace corvane {

class ToolchainController;

class ToolchainView : public Listenable {
public:
    [[nodiscard]] virtual const Toolchain& toolchain() const = 0;
    [[nodiscard]] virtual bool needsSetup() const = 0;
    [[nodiscard]] virtual bool needsFlutterNotice() const = 0;
    [[nodiscard]] virtual bool isRefreshing() const = 0;
    [[nodiscard]] virtual std::optional<QString> probeError() const = 0;
    virtual void acknowledgeFlutterNotice() = 0;
    // A probe that keeps every candidate; returns at once while another refresh runs.
    virtual QCoro::Task<> refreshDeep() = 0;
};

// The real controller seen through the view.
class ToolchainControllerView final : public ToolchainView {
public:
    explicit ToolchainControllerView(ToolchainController& controller)
        : m_controller(controller)
    {
    }
    [[nodiscard]] const Toolchain& toolchain() const override;
    [[nodiscard]] bool needsSetup() const override;
    [[nodiscard]] bool needsFlutterNotice() const override;
    [[nodiscard]] bool isRefreshing() const override;
    [[nodiscard]] std::optional<QString> probeError() const override;
    void acknowledgeFlutterNotice() override;
    QCoro::Task<> refreshDeep() override;
    [[nodiscard]] ListenerRegistration addListener(QObject* context, std::function<void()> listener) override;

private:
    ToolchainController& m_controller;
};

} // namespace corvane
