// The operations of the toolchain controller that change the machine, and their state.
#include "app/toolchain/toolchain_controller.h"

#include "app/platform/windows_roots.h"
#include "app/util/debug_log.h"

#include <QPointer>

namespace corvane {

namespace {

constexpr const char* kLogPrefix = "ToolchainController: ";

void logLine(const QString& line) { debugLog(QLatin1String(kLogPrefix) + line); }

} // namespace

bool ToolchainController::isInstalling() const
{
    return m_installing || (m_progress && !m_progress->isDone());
}

bool ToolchainController::isBusy() const { return isInstalling() || m_refreshing || m_preparing; }

QCoro::Task<std::optional<QString>> ToolchainController::preflight()
{
    if (m_preparing || isInstalling())
        co_return std::nullopt;
    m_preparing = true;
    m_preparationDone.emplace();
    Completer<> done = *m_preparationDone;
    notifyListeners();

    QPointer<ToolchainController> self(this);
    const HostPlatform host = m_paths.host();
    const ToolchainEndpoints endpoints = m_endpoints;
    QList<ToolStatus> installable;
    for (const ToolStatus* status : m_toolchain.inventory().installable())
        installable.append(*status);

    std::unique_ptr<HttpClient> client = m_httpClient ? m_httpClient() : corvaneHttpClient(host);
    std::optional<QString> result;
    std::optional<InstallPlan> fresh;
    try {
        QList<PlannedTool> planned;
        for (const ToolStatus& status : installable)
            planned.append(co_await planFor(*client, status, host, endpoints));
        fresh.emplace(std::move(planned));
    } catch (const PlanException& failure) {
        result = failure.message();
    } catch (...) {
        const QString error = failureText(std::current_exception());
        logLine(QStringLiteral("preflight failed: ") + error);
        result = QStringLiteral("Could not prepare the install: ") + error;
    }
    client->close();
    if (!self) {
        done.complete();
        co_return result;
    }
    if (fresh)
        m_plan = std::move(*fresh);
    m_preparing = false;
    m_preparationDone.reset();
    notifyListeners();
    done.complete();
    co_return result;
}

} // namespace corvane
