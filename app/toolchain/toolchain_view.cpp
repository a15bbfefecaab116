/*
 * Hands the calls that screens make on the toolchain interface straight to one controller and
 * keeps no copy of its state. What a getter returns is therefore the controller's value at that
 * moment, and a screen that wants to stay current registers through addListener and reads the
 * getters again when it is called. The controller is held by reference and not owned, so it must
 * outlive this object and the tasks started through it.
 */
#include "app/toolchain/toolchain_view.h"

#include "app/toolchain/toolchain_controller.h"

namespace corvane {

// The reference is passed on from the controller without a copy here, so a caller sees the
// controller's own object.
const Toolchain& ToolchainControllerView::toolchain() const { return m_controller.toolchain(); }
bool ToolchainControllerView::needsSetup() const { return m_controller.needsSetup(); }
bool ToolchainControllerView::needsFlutterNotice() const { return m_controller.needsFlutterNotice(); }
bool ToolchainControllerView::isRefreshing() const { return m_controller.isRefreshing(); }
std::optional<QString> ToolchainControllerView::probeError() const { return m_controller.probeError(); }
void ToolchainControllerView::acknowledgeFlutterNotice() { m_controller.acknowledgeFlutterNotice(); }

// A coroutine of its own around the controller's: a value the inner call might yield is dropped,
// and the caller learns only that it ended or threw.
QCoro::Task<> ToolchainControllerView::refreshDeep() { co_await m_controller.refreshDeep(); }

const InstallPlan& ToolchainControllerView::plan() const { return m_controller.plan(); }
bool ToolchainControllerView::isPreparing() const { return m_controller.isPreparing(); }
std::optional<InstallProgress> ToolchainControllerView::progress() const { return m_controller.progress(); }
std::optional<QString> ToolchainControllerView::installError() const { return m_controller.installError(); }
std::optional<QString> ToolchainControllerView::installErrorDetail() const
{
    return m_controller.installErrorDetail();
}
std::optional<QString> ToolchainControllerView::installErrorOutput() const
{
    return m_controller.installErrorOutput();
}
bool ToolchainControllerView::isInstalling() const { return m_controller.isInstalling(); }
bool ToolchainControllerView::isBusy() const { return m_controller.isBusy(); }
QStringList ToolchainControllerView::manualPathLines() const { return m_controller.manualPathLines(); }
// Not a coroutine: the controller's task itself goes back to the caller, with no second frame
// around it. The same holds for the install and removal tasks below.
QCoro::Task<std::optional<QString>> ToolchainControllerView::preflight() { return m_controller.preflight(); }
QCoro::Task<> ToolchainControllerView::installMissing() { return m_controller.installMissing(); }
void ToolchainControllerView::cancelInstall() { m_controller.cancelInstall(); }
QCoro::Task<std::optional<QString>> ToolchainControllerView::removeLegacyInstall()
{
    return m_controller.removeLegacyInstall();
}
QCoro::Task<QList<ToolId>> ToolchainControllerView::removableTools() { return m_controller.removableTools(); }

ListenerRegistration ToolchainControllerView::addListener(QObject* context, std::function<void()> listener)
{
    // The controller is the only source in the list, so the listener hears its changes and nothing
    // else.
    return listenToAll({ &m_controller }, context, std::move(listener));
}

} // namespace corvane
