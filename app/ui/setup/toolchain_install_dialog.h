#pragma once

// The last step of the setup loop: the tools with what will be installed or updated, one press
// that installs them all with live progress, a way to cancel, and a close by itself once every
// tool is in place. The toolchain controller does the installing; the dialog shows its plan,
// progress and error and follows its notifications.

#include "app/process/runtime_views.h"
#include "app/toolchain/install_progress.h"
#include "app/ui/setup/toolchain_setup_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tovril {
class TovrilButton;
class TovrilDialog;
class TovrilText;
} // namespace tovril

namespace corvane {

class DeterminateProgress;
class ToolchainView;

// The caption under the install's progress bar: the transfer while downloading, else the phase's
// hint, else empty.
[[nodiscard]] QString installCaption(const std::optional<InstallProgress>& progress);

class ToolchainSetupDialog : public QWidget {
    Q_OBJECT
public:
    ToolchainSetupDialog(ToolchainView& toolchain, SetupQuit quit, QWidget* parent = nullptr);

    // An Install press is running or the controller is installing.
    [[nodiscard]] bool isBusy() const;

private:
    void refresh();
    void buildFrame(bool busy);
    [[nodiscard]] QWidget* buildPlanView();
    [[nodiscard]] QWidget* buildProgressView();
    void updateProgressView();
    QCoro::Task<> install();
    void closeIfComplete();

    ToolchainView& m_toolchain;
    SetupQuit m_quit;
    ListenerRegistration m_listener;
    bool m_closed = false;
    bool m_starting = false;
    std::optional<bool> m_frameBusy;
    QPointer<tovril::TovrilDialog> m_dialog;
    tovril::TovrilText* m_status = nullptr;
    DeterminateProgress* m_progress = nullptr;
    tovril::TovrilButton* m_cancel = nullptr;
};

// Shows the install dialog; completes when it has closed.
QCoro::Task<> showToolchainSetupDialog(QWidget* context, ToolchainView& toolchain, SetupQuit quit);

} // namespace corvane
