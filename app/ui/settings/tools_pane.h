#pragma once

// The settings' tools pane: every developer tool the application relies on with its version and
// state, the install's progress while one runs, what is missing, what the user must update by
// hand and the PATH lines to add when no shell profile can be edited. Each opening probes the
// tools again and, when something can be installed, prepares a plan.

#include "app/process/runtime_views.h"
#include "app/toolchain/install_plan.h"
#include "app/toolchain/install_progress.h"
#include "app/toolchain/toolchain.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tovril {
class TovrilButton;
} // namespace tovril

namespace corvane {

class CommandBlock;
class DeterminateProgress;
class ErrorBanner;
class SettingsTable;
class ThemedText;
class ToolchainView;

// The sentences and commands the setup flow also shows, handed in so that the pane and the setup
// dialogs say the same.
struct ToolGuidance {
    // Why a tool needs a manual update.
    std::function<QString(const ToolStatus& status)> manualUpdateMessage;
    // The command that updates a wrongly versioned copy, or none.
    std::function<std::optional<QString>(const ToolCandidate& candidate)> manualUpdateCommand;
    // The caption under the install's progress bar.
    std::function<QString(const std::optional<InstallProgress>& progress)> installCaption;
};

// The version a tool's row shows, and the version it replaces when an install will update it.
struct ToolRowVersion {
    std::optional<ToolVersion> version;
    std::optional<ToolVersion> replacing;
};
// The resolved copy's version, else the plan's, else the best rejected copy's; it replaces the
// rejected one only when the tool is not satisfied and the plan holds it.
[[nodiscard]] ToolRowVersion toolRowVersion(const ToolStatus& status, const InstallPlan& plan);
// Where a satisfied tool comes from ("App Corvane", "Native"), else "Update needed" or "Missing".
[[nodiscard]] QString toolStateLabel(const ToolStatus& status);
// "Flutter is missing. …" for one tool, "2 tools are missing. …" for more.
[[nodiscard]] QString missingToolsMessage(const QList<const ToolStatus*>& missing);

// A card with the install's status line, a Cancel button while a tool is still running, and the
// progress bar with its caption.
class InstallBanner : public QWidget {
    Q_OBJECT
public:
    explicit InstallBanner(std::function<void()> cancel, QWidget* parent = nullptr);
    void setProgress(const InstallProgress& progress, const QString& caption);
    [[nodiscard]] QString title() const;
    [[nodiscard]] tovril::TovrilButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] DeterminateProgress* progress() const { return m_progress; }

private:
    ThemedText* m_title = nullptr;
    tovril::TovrilButton* m_cancel = nullptr;
    DeterminateProgress* m_progress = nullptr;
};

class ManageToolsPane : public QWidget {
    Q_OBJECT
public:
    explicit ManageToolsPane(ToolchainView& toolchain, ToolGuidance guidance, QWidget* parent = nullptr);

    [[nodiscard]] SettingsTable* table() const { return m_table; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshTable();
    void refreshManual();
    QCoro::Task<> start();

    ToolchainView& m_toolchain;
    ToolGuidance m_guidance;
    ListenerRegistration m_listener;
    bool m_started = false;
    QVBoxLayout* m_column = nullptr;
    ErrorBanner* m_errorBanner = nullptr;
    InstallBanner* m_installBanner = nullptr;
    SettingsTable* m_table = nullptr;
    QString m_tableKey;
    QWidget* m_longPaths = nullptr;
    QWidget* m_manual = nullptr;
    QString m_manualKey;
    QWidget* m_pathLines = nullptr;
    CommandBlock* m_pathCommand = nullptr;
};

} // namespace corvane
