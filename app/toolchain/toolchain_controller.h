#pragma once

#include "app/toolchain/install_errors.h"
#include "app/toolchain/install_plan.h"
#include "app/toolchain/install_progress.h"
#include "app/toolchain/install_record.h"
#include "app/toolchain/tool_manifest.h"
#include "app/toolchain/toolchain.h"
#include "app/toolchain/toolchain_installer.h"
#include "app/toolchain/toolchain_paths.h"
#include "app/util/change_notifier.h"
#include "app/util/completer.h"
#include "app/util/preferences.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

using ToolchainResolver
    = std::function<QCoro::Task<Toolchain>(ToolManifest, ToolchainPaths, InstallRecord, bool deep)>;

// What create() reads and probes with; every field left empty takes the running program's own.
struct ToolchainControllerSetup {
    std::optional<ToolchainPaths> paths;
    AssetLoader assetLoader;
    std::shared_ptr<Preferences> preferences;
    ToolchainResolver resolve;
    // Where the release indexes are; the public services when empty.
    std::optional<ToolchainEndpoints> endpoints;
    // Makes the HTTP client of one preparation; the host's toolchain client when empty.
    std::function<std::unique_ptr<HttpClient>()> httpClient;
    // Makes the installer on first use; the real one for the paths when empty.
    std::function<std::unique_ptr<ToolchainInstaller>(const ToolchainPaths&)> installer;
};

// The one shared owner of the toolchain state: paths, manifest, install record and the latest
// probe. Screens read it to decide whether setup is needed; everything that runs a tool reads
// `toolchain()`.
// Adds no signals of its own: changed() of the base is the one notification.
class ToolchainController : public ChangeNotifier {
public:
    static inline const QString kFlutterNoticeSeenKey = QStringLiteral("setup.flutter_notice_seen");

    // Never fails because of the probe: a failed probe leaves an empty inventory and keeps the
    // failure as `probeError`, which makes setup needed so that the user sees it.
    [[nodiscard]] static QCoro::Task<std::unique_ptr<ToolchainController>> create(
        ToolchainControllerSetup setup = {});
    // A run still going is cancelled: it ends at its next checkpoint without reaching back.
    ~ToolchainController() override;
    void dispose() override;

    [[nodiscard]] const ToolManifest& manifest() const { return m_manifest; }
    [[nodiscard]] const ToolchainPaths& paths() const { return m_paths; }
    [[nodiscard]] const InstallRecord& record() const { return m_record; }
    [[nodiscard]] const Toolchain& toolchain() const { return m_toolchain; }
    [[nodiscard]] bool flutterNoticeSeen() const { return m_flutterNoticeSeen; }
    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    // Why the last probe failed, until a probe succeeds.
    [[nodiscard]] const std::optional<QString>& probeError() const { return m_probeError; }

    [[nodiscard]] bool needsSetup() const;
    [[nodiscard]] bool needsFlutterNotice() const;

    // Probes again. Single-flight: while a refresh runs, another call returns false at once
    // without waiting; true means this call probed (successfully or not).
    QCoro::Task<bool> refresh(bool deep = false);
    QCoro::Task<bool> refreshDeep() { return refresh(true); }
    // For callers that must read a current inventory afterwards: waits for a running refresh to
    // end, then probes anew.
    QCoro::Task<> refreshAndWait(bool deep = false);

    void acknowledgeFlutterNotice();

    // Install state.
    [[nodiscard]] const InstallPlan& plan() const { return m_plan; }
    [[nodiscard]] bool isPreparing() const { return m_preparing; }
    // The progress of the running or the last install run; none before the first.
    [[nodiscard]] const std::optional<InstallProgress>& progress() const { return m_progress; }
    // The last failure of an install run or of its preparation: sentence, detail, full output.
    [[nodiscard]] const std::optional<QString>& installError() const { return m_installError; }
    [[nodiscard]] const std::optional<QString>& installErrorDetail() const { return m_installErrorDetail; }
    [[nodiscard]] const std::optional<QString>& installErrorOutput() const { return m_installErrorOutput; }
    [[nodiscard]] bool isInstalling() const;
    [[nodiscard]] bool isBusy() const;
    [[nodiscard]] const ToolchainEndpoints& endpoints() const { return m_endpoints; }

    // Builds a new plan for the installable tools. None on success, the sentence to show
    // otherwise; none at once, without waiting, while a preparation or an install runs.
    QCoro::Task<std::optional<QString>> preflight();
    // Installs every installable tool, one after another; returns when the run has ended. The
    // outcome is in progress() and the install-error fields. Does nothing while installing.
    QCoro::Task<> installMissing();
    // Takes effect at the installer's next checkpoint; a wait for data or a retry ends at once.
    void cancelInstall();
    // For leaving the application: cancels the install run and completes once it has ended, so
    // that what a step which cannot be interrupted made is recorded by then. Nothing is probed
    // after it, and a run still preparing its plan never starts. At once when no run is going.
    QCoro::Task<> stopInstall();
    // None, or the sentence to show; the inventory has been probed again before it returns.
    QCoro::Task<std::optional<QString>> removeLegacyInstall();
    // Tools the record holds that are still on the machine, in removal order.
    QCoro::Task<QList<ToolId>> removableTools();
    // Throws the installer's ToolInstallException; the entry stays recorded then.
    QCoro::Task<> uninstallTool(ToolId id);
    QCoro::Task<std::optional<QString>> clearPubCache();
    void persistRecord();
    // Never fails: a problem is only logged.
    QCoro::Task<> collectGarbage();
    // The PATH lines the user must add by hand: none when a shell profile can be edited.
    [[nodiscard]] QStringList manualPathLines() const;
    [[nodiscard]] ToolchainInstaller& installer() const;

private:
    ToolchainController(ToolManifest manifest, ToolchainPaths paths, InstallRecord record,
        Toolchain toolchain, bool flutterNoticeSeen, std::shared_ptr<Preferences> preferences,
        ToolchainResolver resolve);

    ToolManifest m_manifest;
    ToolchainPaths m_paths;
    InstallRecord m_record;
    Toolchain m_toolchain;
    bool m_flutterNoticeSeen;
    bool m_refreshing = false;
    std::optional<QString> m_probeError;
    std::optional<Completer<>> m_refreshDone;
    std::shared_ptr<Preferences> m_preferences;
    ToolchainResolver m_resolve;

    ToolchainEndpoints m_endpoints;
    std::function<std::unique_ptr<HttpClient>()> m_httpClient;
    InstallPlan m_plan;
    bool m_preparing = false;
    std::optional<Completer<>> m_preparationDone;
    bool m_installing = false;
    std::optional<InstallProgress> m_progress;
    std::optional<CancelToken> m_cancelToken;
    // Completed when the running install run has ended.
    std::optional<Completer<>> m_installEnded;
    // Counts stopInstall calls: a run started before the latest stop neither starts its steps
    // nor probes.
    int m_installStops = 0;
    std::optional<QString> m_installError;
    std::optional<QString> m_installErrorDetail;
    std::optional<QString> m_installErrorOutput;
    std::function<std::unique_ptr<ToolchainInstaller>(const ToolchainPaths&)> m_installerFactory;
    // Shared with the operations that use it, so that it outlives a controller gone mid-run.
    mutable std::shared_ptr<ToolchainInstaller> m_installer;

    [[nodiscard]] std::shared_ptr<ToolchainInstaller> sharedInstaller() const;
    QCoro::Task<> installOne(ToolId tool, CancelToken token, ToolProgressCallback onProgress);
    void remember(const RecordedInstall& entry);
    // For a step that ends after its controller has gone.
    static void rememberInFile(const QString& file, const RecordedInstall& entry);
    void saveRecord(InstallRecord record);
    void logFailure(ToolId tool, const QString& message, const std::optional<QString>& detail);
};

} // namespace corvane
