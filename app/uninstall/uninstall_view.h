#pragma once

// What the uninstall screens use of the uninstaller: the user's choice, the result of the
// best-effort steps, and the closing sentence's wording for this host.

#include "app/platform/host_platform.h"
#include "app/toolchain/tool_id.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

namespace corvane {

// What the user chose to remove along with the application's own state.
struct UninstallChoice {
    QSet<ToolId> tools;
    // Flutter's removal takes the Dart package cache with it.
    [[nodiscard]] bool clearPubCache() const { return tools.contains(ToolId::flutter); }
};

struct UninstallResult {
    // The names of the steps that failed, in step order.
    QStringList failedSteps;
    [[nodiscard]] bool isClean() const { return failedSteps.isEmpty(); }
};

class UninstallerView {
public:
    virtual ~UninstallerView() = default;
    // Runs every step; failures are recorded in the result, never thrown.
    virtual QCoro::Task<UninstallResult> run(UninstallChoice choice) = 0;
};

// How the closing sentences name removing the application itself on this host.
[[nodiscard]] QString removeAppAfterward(const HostPlatform& host = currentHost());
[[nodiscard]] QString removeAppNow(const HostPlatform& host = currentHost());

} // namespace corvane
