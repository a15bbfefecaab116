#include "app/toolchain/toolchain_view.h"

#include "app/toolchain/toolchain_controller.h"

namespace corvane {

const Toolchain& ToolchainControllerView::toolchain() const { return m_controller.toolchain(); }
bool ToolchainControllerView::needsSetup() const { return m_controller.needsSetup(); }
bool ToolchainControllerView::needsFlutterNotice() const { return m_controller.needsFlutterNotice(); }
bool ToolchainControllerView::isRefreshing() const { return m_controller.isRefreshing(); }
std::optional<QString> ToolchainControllerView::probeError() const { return m_controller.probeError(); }
void ToolchainControllerView::acknowledgeFlutterNotice() { m_controller.acknowledgeFlutterNotice(); }

QCoro::Task<> ToolchainControllerView::refreshDeep()
{
    co_await m_controller.refreshDeep();
}

ListenerRegistration ToolchainControllerView::addListener(QObject* context, std::function<void()> listener)
{
    return listenToAll({ &m_controller }, context, std::move(listener));
}

} // namespace corvane
