#pragma once

#include "app/toolchain/tool_id.h"
#include "app/toolchain/toolchain_paths.h"
#include "app/uninstall/session_teardown.h"
#include "app/uninstall/uninstall_view.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class Preferences;
class ToolchainController;

// Deletes one folder with everything in it, links not followed; a file-system failure raises
// std::filesystem::filesystem_error.
using FolderRemover = std::function<void(const QString& folder)>;
void removeFolderTree(const QString& folder);

inline constexpr int kDeleteAttempts = 5;
inline constexpr std::chrono::milliseconds kDeleteRetryDelay { 500 };

// Deletes `folder` if it exists, retrying a file-system failure (a file held open by a process
// that is still ending) every 500 ms on the app clock, five attempts in all. The file-system
// root, the home folder and relative paths are refused: nothing the application owns lives
// there.
QCoro::Task<> deleteDirectory(QString folder, QString home, FolderRemover remove = removeFolderTree);

// Clears the framework's per-user state folder, sparing what the framework's own install script
// keeps there (its Flutter copy and environment file); without those the folder goes entirely.
QCoro::Task<> deleteVellmarchState(ToolchainPaths paths, FolderRemover remove = removeFolderTree);

// The operations the uninstaller performs beyond deleting its own folders.
struct UninstallOperations {
    std::function<QCoro::Task<>()> teardown;
    std::function<QCoro::Task<>(ToolId)> uninstallTool;
    // These answer a sentence when they could not do their work.
    std::function<QCoro::Task<std::optional<QString>>()> clearPubCache;
    std::function<QCoro::Task<std::optional<QString>>()> removeLegacyInstall;
    std::function<void()> persistRecord;
    std::function<void()> clearPreferences;
    FolderRemover removeFolder = removeFolderTree;
};

// Removes the application's footprint in twelve best-effort steps; a failing step is recorded
// and the next one runs regardless.
class Uninstaller final : public UninstallerView {
public:
    Uninstaller(ToolchainPaths paths, UninstallOperations operations);

    // The application's own: the session's stops, its toolchain controller and its preferences.
    // The controller must outlive the uninstall.
    [[nodiscard]] static Uninstaller forApplication(
        ToolchainController& toolchain, SessionStops stops, std::shared_ptr<Preferences> preferences);

    // Never fails.
    QCoro::Task<UninstallResult> run(UninstallChoice choice) override;

private:
    ToolchainPaths m_paths;
    UninstallOperations m_operations;
};

} // namespace corvane
