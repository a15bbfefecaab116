#pragma once

#include "app/toolchain/install_plan.h"
#include "app/toolchain/tool_id.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace corvane {

class ToolchainView;

// "Install 1 tool", "Install 3 tools", and " (1.2 GB)" after it when the plan covers every one
// of `tools` and knows a download size.
[[nodiscard]] QString installButtonText(const QList<ToolId>& tools, const InstallPlan& plan);

// The settings dialog: the tools pane that `toolsPane` builds in a box of 580 × 460, the
// install button while something can be installed and nothing is, and "Done", which waits for a
// running install. The actions follow the toolchain's notifications.
[[nodiscard]] QWidget* settingsDialog(
    QWidget* context, ToolchainView& toolchain, const std::function<QWidget*(ToolchainView&)>& toolsPane);

// Shows the settings dialog above `context`'s route (a tap beside it closes it); completes when
// it has closed.
QCoro::Task<> showSettingsDialog(
    QWidget* context, ToolchainView& toolchain, std::function<QWidget*(ToolchainView&)> toolsPane);

} // namespace corvane
