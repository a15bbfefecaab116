/*
 * Carries out an uninstall as an ordered list of steps, each an action plus a flag saying whether
 * it applies to the user's choice. run() awaits them one after another and turns whatever a step
 * throws into a log line and an entry in the result, so the helpers here report trouble by
 * throwing. Folder removals go through deleteDirectory(), which checks the path before it retries
 * the injected remover. The operations come in as callables, with forApplication() binding them to
 * the real controller and preferences.
 */
#include "app/uninstall/uninstaller.h"

#include "app/platform/host_platform.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/async.h"
#include "app/util/clock.h"
#include "app/util/debug_log.h"
#include "app/util/preferences.h"

#include <QDir>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace corvane {

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const QString& folder) { return fs::path(folder.toStdString()); }

// A link whose target is gone still counts as present, so the link itself gets removed. The
// error_code overload keeps a failed lookup from throwing.
bool existsWithoutFollowing(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Folders no uninstall step may ever delete, whatever a setting or an environment variable
// made of the paths.
void refuseUnowned(const QString& folder, const QString& home)
{
    // Cleaning comes first so that a disguised path is caught: with home /home/u, the folder
    // /home/u/cache/.. cleans to /home/u and is refused. An empty home skips just that one
    // comparison.
    const QString clean = QDir::cleanPath(folder);
    if (clean.isEmpty() || QDir::isRelativePath(clean) || QDir(clean).isRoot()
        || (!home.isEmpty() && clean == QDir::cleanPath(home)))
        throw std::invalid_argument("refusing to delete " + folder.toStdString());
}

// Turns the sentence an operation answers on failure into an exception, the form in which run()
// notices a failed step. No sentence means success.
void throwOnSentence(const std::optional<QString>& sentence)
{
    if (sentence)
        throw std::runtime_error(sentence->toStdString());
}

} // namespace

// A missing folder is no error to remove_all. Real failures leave as filesystem_error because that
// is the type deleteDirectory() retries.
void removeFolderTree(const QString& folder)
{
    const fs::path path = pathOf(folder);
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        throw fs::filesystem_error("could not delete", path, error);
}

QCoro::Task<> deleteDirectory(QString folder, QString home, FolderRemover remove)
{
    // Outside the retry loop: a refused path fails at once, since waiting cannot change it.
    refuseUnowned(folder, home);
    for (int attempt = 1;; ++attempt) {
        try {
            // Looked up again on each attempt, so a folder that vanished during the wait counts as
            // deleted.
            if (existsWithoutFollowing(pathOf(folder)))
                remove(folder);
            co_return;
        } catch (const fs::filesystem_error&) {
            // The fifth failure goes to the caller. Four waits of 500 ms come before it, about two
            // seconds in all.
            if (attempt >= kDeleteAttempts)
                throw;
        }
        // The wait sits after the handler because C++ does not allow co_await inside a catch
        // block.
        co_await Clock::instance().sleep(kDeleteRetryDelay);
    }
}

QCoro::Task<> deleteVellmarchState(ToolchainPaths paths, FolderRemover remove)
{
    const QString folder = paths.vellmarchStateDir();
    const fs::path root = pathOf(folder);
    if (!existsWithoutFollowing(root))
        co_return;
    // The folder itself may be a link to somewhere else: only the link goes then.
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(root, error))) {
        co_await deleteDirectory(folder, paths.home(), remove);
        co_return;
    }
    // The names are collected before anything is deleted, because changing a folder while a
    // directory_iterator walks it gives unspecified results.
    QStringList entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(root))
        entries << QString::fromStdString(entry.path().string());

    const QStringList kept = paths.keptOnUninstall();
    // Compares whole paths by the host's own rule, so just the folder's direct children can match
    // a kept path.
    const auto isKept = [&](const QString& entry) {
        return std::any_of(kept.begin(), kept.end(),
            [&](const QString& keep) { return paths.host().pathEquals(entry, keep); });
    };
    // An empty folder also lands here and is removed whole.
    if (std::none_of(entries.begin(), entries.end(), isKept)) {
        co_await deleteDirectory(folder, paths.home(), remove);
        co_return;
    }
    for (const QString& entry : std::as_const(entries)) {
        if (isKept(entry))
            continue;
        // symlink_status sees a link to a folder as a link, so it takes the branch below and loses
        // the link, not what it points to.
        const fs::file_status status = fs::symlink_status(pathOf(entry));
        if (fs::is_directory(status)) {
            co_await deleteDirectory(entry, paths.home(), remove);
        } else {
            fs::remove(pathOf(entry));
        }
    }
}

Uninstaller::Uninstaller(ToolchainPaths paths, UninstallOperations operations)
    : m_paths(std::move(paths))
    , m_operations(std::move(operations))
{
}

// The lambdas hold the controller by reference but own copies of the stops and the shared
// preferences. removeFolder keeps its default, removeFolderTree.
Uninstaller Uninstaller::forApplication(
    ToolchainController& toolchain, SessionStops stops, std::shared_ptr<Preferences> preferences)
{
    UninstallOperations operations;
    operations.teardown = [stops]() { return teardownSession(stops, kTeardownLimit); };
    operations.uninstallTool = [&toolchain](ToolId tool) { return toolchain.uninstallTool(tool); };
    operations.clearPubCache = [&toolchain]() { return toolchain.clearPubCache(); };
    operations.removeLegacyInstall = [&toolchain]() { return toolchain.removeLegacyInstall(); };
    operations.persistRecord = [&toolchain]() { toolchain.persistRecord(); };
    // Null preferences make this step a successful no-op.
    operations.clearPreferences = [preferences]() {
        if (preferences)
            preferences->clear();
    };
    return Uninstaller(toolchain.paths(), std::move(operations));
}

QCoro::Task<UninstallResult> Uninstaller::run(UninstallChoice choice)
{
    struct Step {
        QString name;
        bool applies;
        std::function<QCoro::Task<>()> action;
    };
    // The steps refer to these members, so the Uninstaller must stay alive until the returned task
    // has finished.
    const UninstallOperations& ops = m_operations;
    const ToolchainPaths& paths = m_paths;
    // Gives back a callable instead of a task, so no removal starts while the list is still being
    // built.
    const auto removeTool = [&ops](ToolId tool) { return [&ops, tool] { return ops.uninstallTool(tool); }; };
    const auto deleteFolder = [&ops, &paths](QString folder) {
        return [&ops, &paths, folder]() { return deleteDirectory(folder, paths.home(), ops.removeFolder); };
    };
    const std::optional<QString> localData = paths.localDataRoot();
    const std::optional<QString> preferencesRoot = paths.preferencesRoot();
    const auto existing = [](const std::optional<QString>& folder) {
        return folder && existsWithoutFollowing(pathOf(*folder));
    };

    // The order here is the order of execution and of failedSteps. Choosing Flutter alone, for
    // example, enables the package cache and Flutter steps beside the unconditional ones, plus the
    // browser cache if its folder exists now.
    std::vector<Step> steps;
    steps.push_back({ QStringLiteral("shutting down the session"), true, ops.teardown });
    steps.push_back({ QStringLiteral("uninstalling Vellmarch"), choice.tools.contains(ToolId::vellmarchCli),
        removeTool(ToolId::vellmarchCli) });
    steps.push_back({ QStringLiteral("clearing the Dart package cache"), choice.clearPubCache(),
        [&ops]() -> QCoro::Task<> { throwOnSentence(co_await ops.clearPubCache()); } });
    steps.push_back({ QStringLiteral("uninstalling Flutter"), choice.tools.contains(ToolId::flutter),
        removeTool(ToolId::flutter) });
    steps.push_back({ QStringLiteral("uninstalling Git for Windows"), choice.tools.contains(ToolId::git),
        removeTool(ToolId::git) });
    steps.push_back({ QStringLiteral("turning off Developer Mode"),
        choice.tools.contains(ToolId::developerMode), removeTool(ToolId::developerMode) });
    steps.push_back({ QStringLiteral("uninstalling Apple's command line tools"),
        choice.tools.contains(ToolId::commandLineTools), removeTool(ToolId::commandLineTools) });
    steps.push_back({ QStringLiteral("removing tools from earlier versions"), true,
        [&ops]() -> QCoro::Task<> { throwOnSentence(co_await ops.removeLegacyInstall()); } });
    steps.push_back({ QStringLiteral("deleting the App Corvane support folder"), true,
        deleteFolder(paths.supportDir()) });
    // The empty fallback merely lets the list be built: without a local data root the step does
    // not apply.
    steps.push_back({ QStringLiteral("deleting the preview's browser cache"), existing(localData),
        deleteFolder(localData.value_or(QString())) });
    steps.push_back({ QStringLiteral("deleting Vellmarch's settings"),
        choice.tools.contains(ToolId::vellmarchCli), [&ops, &paths]() -> QCoro::Task<> {
            // If this throws, persistRecord() is skipped and the step is recorded as failed.
            co_await deleteVellmarchState(paths, ops.removeFolder);
            ops.persistRecord();
        } });
    steps.push_back({ QStringLiteral("clearing preferences"), true,
        [&ops, &paths, preferencesRoot, existing]() -> QCoro::Task<> {
            ops.clearPreferences();
            // This folder is looked up when the step runs, after the preferences were cleared, not
            // while the list is built.
            if (existing(preferencesRoot))
                co_await deleteDirectory(*preferencesRoot, paths.home(), ops.removeFolder);
        } });

    UninstallResult result;
    for (const Step& step : steps) {
        if (!step.applies)
            continue;
        try {
            // An unset teardown arrives here as an empty function and is recorded like any other
            // failure.
            if (!step.action)
                throw std::logic_error("no operation for this step");
            // Awaited inside the try, so exceptions from creating the task and from running it are
            // both caught.
            co_await step.action();
        } catch (...) {
            debugLog(QStringLiteral("Uninstaller: ") + step.name + QStringLiteral(" failed: ")
                + Internal::describeException(std::current_exception()));
            result.failedSteps << step.name;
        }
    }
    co_return result;
}

// On macOS the app is a bundle the user drags to the Trash; elsewhere it is removed the way it
// was installed, so the sentence stays general.
QString removeAppAfterward(const HostPlatform& host)
{
    return host.isMacos() ? QStringLiteral("drag the app itself to the Trash")
                          : QStringLiteral("remove the app itself");
}

QString removeAppNow(const HostPlatform& host)
{
    return host.isMacos() ? QStringLiteral("move App Corvane to the Trash")
                          : QStringLiteral("remove App Corvane from this computer");
}

} // namespace corvane
