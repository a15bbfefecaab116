/*
 * Owns the current toolchain and replaces it when a new probe succeeds, telling listeners as it
 * goes. Creation loads the manifest and install record, runs a first shallow probe and keeps its
 * error instead of failing. Later probes go through refresh(), which lets one run at a time;
 * m_refreshing and m_refreshDone are set and cleared together so that refreshAndWait() can join a
 * running probe.
 */
#include "app/toolchain/toolchain_controller.h"

#include "app/util/debug_log.h"
#include "app/util/failure.h"

#include <QPointer>

namespace corvane {

ToolchainController::ToolchainController(ToolManifest manifest, ToolchainPaths paths, InstallRecord record,
    Toolchain toolchain, bool flutterNoticeSeen, std::shared_ptr<Preferences> preferences,
    ToolchainResolver resolve)
    : m_manifest(std::move(manifest))
    , m_paths(std::move(paths))
    , m_record(std::move(record))
    , m_toolchain(std::move(toolchain))
    , m_flutterNoticeSeen(flutterNoticeSeen)
    , m_preferences(std::move(preferences))
    , m_resolve(std::move(resolve))
{
}

QCoro::Task<std::unique_ptr<ToolchainController>> ToolchainController::create(ToolchainControllerSetup setup)
{
    ToolchainPaths paths = setup.paths ? *setup.paths : ToolchainPaths::resolve();
    AssetLoader loader = setup.assetLoader ? setup.assetLoader : bundledAssetLoader();
    std::shared_ptr<Preferences> preferences = setup.preferences ? setup.preferences : Preferences::shared();
    ToolchainResolver resolve = setup.resolve ? setup.resolve : ToolchainResolver(&Toolchain::resolve);

    // A broken bundled manifest is a broken build, so it is not caught here.
    ToolManifest manifest = co_await ToolManifest::loadBaked(loader, paths.host());
    InstallRecord record = InstallRecord::load(paths.installRecordFile());

    // Stays in place if the probe throws: an empty inventory with the right host. It asks for no
    // setup by itself, so needsSetup() also looks at the stored probe error.
    Toolchain toolchain(ToolchainInventory(), paths.host());
    std::optional<QString> probeError;
    try {
        // The arguments are passed as lvalues because the controller takes them over by move
        // further down.
        toolchain = co_await resolve(manifest, paths, record, false);
    } catch (...) {
        probeError = failureText(std::current_exception());
        debugLog(QStringLiteral("ToolchainController: probe failed: ") + *probeError);
    }
    const bool noticeSeen = preferences->getBool(kFlutterNoticeSeenKey).value_or(false);

    std::unique_ptr<ToolchainController> controller(
        new ToolchainController(std::move(manifest), std::move(paths), std::move(record),
            std::move(toolchain), noticeSeen, std::move(preferences), std::move(resolve)));
    controller->m_probeError = std::move(probeError);
    controller->m_endpoints = setup.endpoints.value_or(ToolchainEndpoints::standard());
    controller->m_httpClient = setup.httpClient;
    controller->m_installerFactory = setup.installer;
    co_return controller;
}

bool ToolchainController::needsFlutterNotice() const
{
    // Acknowledging silences the notice even while the flutter command is still unreachable.
    return !m_flutterNoticeSeen && m_toolchain.inventory().flutterShimMissing();
}

bool ToolchainController::needsSetup() const
{
    return m_probeError.has_value() || m_toolchain.inventory().needsSetup() || needsFlutterNotice();
}

QCoro::Task<bool> ToolchainController::refresh(bool deep)
{
    // False means a probe was already running and this call did nothing, so its deep flag had no
    // effect. True means this call's probe ended, even if it failed.
    if (m_refreshing)
        co_return false;
    m_refreshing = true;
    m_refreshDone.emplace();
    // A local copy lets waiters be released after the member is reset or the controller is gone.
    Completer<> done = *m_refreshDone;
    notifyListeners();

    QPointer<ToolchainController> self(this);
    std::optional<Toolchain> fresh;
    std::optional<QString> error;
    try {
        fresh = co_await m_resolve(m_manifest, m_paths, m_record, deep);
    } catch (...) {
        error = failureText(std::current_exception());
    }
    // The controller can be destroyed during the await, so no member may be touched before this
    // check. Waiters are still completed, or they would hang.
    if (!self) {
        done.complete();
        co_return true;
    }
    if (fresh) {
        m_toolchain = std::move(*fresh);
        m_probeError.reset();
    } else {
        // A failed refresh keeps the previous toolchain and any earlier probe error.
        debugLog(QStringLiteral("ToolchainController: refresh failed: ") + *error);
    }
    // State is cleared before listeners run, so one of them may start the next refresh; done still
    // refers to this one.
    m_refreshing = false;
    m_refreshDone.reset();
    notifyListeners();
    done.complete();
    co_return true;
}

QCoro::Task<> ToolchainController::refreshAndWait(bool deep)
{
    QPointer<ToolchainController> self(this);
    // Another caller may start a refresh while we wait, so keep joining until ours can run.
    while (self && m_refreshing) {
        // Copied before suspending, because refresh() resets the member before it completes the
        // waiters.
        Completer<> running = *m_refreshDone;
        co_await running;
    }
    if (self)
        co_await refresh(deep);
}

void ToolchainController::acknowledgeFlutterNotice()
{
    // Set before saving, so a failed save still hides the notice for this controller's lifetime.
    m_flutterNoticeSeen = true;
    notifyListeners();
    try {
        m_preferences->setBool(kFlutterNoticeSeenKey, true);
    } catch (...) {
        debugLog(QStringLiteral("ToolchainController: could not save the notice: ")
            + failureText(std::current_exception()));
    }
}

} // namespace corvane
