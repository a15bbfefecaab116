#pragma once

// What the screens use of the toolchain controller. Screens take this view, so their tests hand
// them a fake with a scripted inventory instead of probing the machine.

#include "app/toolchain/install_plan.h"
#include "app/toolchain/install_progress.h"
#include "app/toolchain/toolchain.h"
#include "app/util/listenable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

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

    // Installing the missing tools.
    [[nodiscard]] virtual const InstallPlan& plan() const = 0;
    [[nodiscard]] virtual bool isPreparing() const = 0;
    // The running or the last install run; none before the first.
    [[nodiscard]] virtual std::optional<InstallProgress> progress() const = 0;
    // The last failure of an install or of its preparation: the sentence, its detail and the
    // full output.
    [[nodiscard]] virtual std::optional<QString> installError() const = 0;
    [[nodiscard]] virtual std::optional<QString> installErrorDetail() const = 0;
    [[nodiscard]] virtual std::optional<QString> installErrorOutput() const = 0;
    [[nodiscard]] virtual bool isInstalling() const = 0;
    // Installing, refreshing or preparing a plan.
    [[nodiscard]] virtual bool isBusy() const = 0;
    // The PATH lines the user must add by hand; empty when a shell profile can be edited.
    [[nodiscard]] virtual QStringList manualPathLines() const = 0;
    // None, or the sentence to show.
    virtual QCoro::Task<std::optional<QString>> preflight() = 0;
    // Returns when the run has ended; its outcome is in progress() and the install error.
    virtual QCoro::Task<> installMissing() = 0;
    virtual void cancelInstall() = 0;
    // None, or the sentence to show; the inventory is probed again before it returns.
    virtual QCoro::Task<std::optional<QString>> removeLegacyInstall() = 0;
    // The tools this application installed that are still present, in removal order.
    virtual QCoro::Task<QList<ToolId>> removableTools() = 0;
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
    [[nodiscard]] const InstallPlan& plan() const override;
    [[nodiscard]] bool isPreparing() const override;
    [[nodiscard]] std::optional<InstallProgress> progress() const override;
    [[nodiscard]] std::optional<QString> installError() const override;
    [[nodiscard]] std::optional<QString> installErrorDetail() const override;
    [[nodiscard]] std::optional<QString> installErrorOutput() const override;
    [[nodiscard]] bool isInstalling() const override;
    [[nodiscard]] bool isBusy() const override;
    [[nodiscard]] QStringList manualPathLines() const override;
    QCoro::Task<std::optional<QString>> preflight() override;
    QCoro::Task<> installMissing() override;
    void cancelInstall() override;
    QCoro::Task<std::optional<QString>> removeLegacyInstall() override;
    QCoro::Task<QList<ToolId>> removableTools() override;
    [[nodiscard]] ListenerRegistration addListener(QObject* context, std::function<void()> listener) override;

private:
    ToolchainController& m_controller;
};

} // namespace corvane
