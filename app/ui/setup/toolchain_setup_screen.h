#pragma once

// The page shown instead of the shell while tools are missing, out of date, or copies an earlier
// version installed are still present: the landing frame with a spinner, and a loop that walks
// the user through one modal step at a time (the flutter-shim notice, the removal of old copies,
// the manual update of tools the application does not manage, the install) until nothing is left.

#include "app/process/runtime_views.h"
#include "app/toolchain/toolchain.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace tovril {
class TovrilButton;
class TovrilDialog;
} // namespace tovril

namespace corvane {

class ToolchainView;

// What "Quit" does in the setup flow. The application's own asks for the normal exit, so that
// the session's processes are stopped as when the window closes.
using SetupQuit = std::function<void()>;
[[nodiscard]] SetupQuit requestAppExit();

// Why a tool needs a manual update, as one sentence.
[[nodiscard]] QString manualUpdateMessage(const ToolStatus& status);
// The terminal command that brings a wrongly versioned Flutter to the stable channel, or none.
[[nodiscard]] std::optional<QString> manualUpdateCommand(const ToolCandidate& candidate);

// The title of the error dialog when preparing the install failed.
inline const QString kPrepareFailedTitle = QStringLiteral("Could not prepare the install");
// The title of the error dialog when the tools could not be probed at all.
inline const QString kProbeFailedTitle = QStringLiteral("Could not check your tools");

class ToolchainSetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit ToolchainSetupScreen(ToolchainView& toolchain, SetupQuit quit = {}, QWidget* parent = nullptr);

    // Whether the drive loop is running.
    [[nodiscard]] bool isDriving() const { return m_driving; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> drive();

    ToolchainView& m_toolchain;
    SetupQuit m_quit;
    bool m_started = false;
    bool m_driving = false;
};

// The notices and dialogs of the setup loop. None closes by key or barrier: only their buttons.
// True when the user chose "Continue"; false when the check found the shim or the notice went.
QCoro::Task<bool> showFlutterShimNotice(QWidget* context, ToolchainView& toolchain, SetupQuit quit);
QCoro::Task<> showLegacyInstallNotice(QWidget* context);
QCoro::Task<> showManualUpdateDialog(QWidget* context, ToolchainView& toolchain, SetupQuit quit);
// Completes when the user chose "Try again" (or the dialog went away).
QCoro::Task<> showToolchainSetupErrorDialog(
    QWidget* context, QString error, SetupQuit quit, QString title = kPrepareFailedTitle);

// The legacy notice and the error dialog as they are shown (what the functions above show).
[[nodiscard]] QWidget* buildLegacyInstallNotice();
[[nodiscard]] QWidget* buildToolchainSetupErrorDialog(
    const QString& error, SetupQuit quit, const QString& title);

// A dialog whose body and actions are rebuilt in place; shared by the shim notice and the
// manual-update dialog, which both show a list of steps and a "Check again" that probes anew.
class SetupCheckDialog : public QWidget {
    Q_OBJECT
public:
    [[nodiscard]] bool checkFailed() const { return m_checkFailed; }

protected:
    SetupCheckDialog(ToolchainView& toolchain, SetupQuit quit, QString name, QWidget* parent);
    // Fills `column` with the body for the current state.
    virtual void fillBody(QVBoxLayout* column) = 0;
    // Whether the problem the dialog is about is still there after a check.
    [[nodiscard]] virtual bool stillNeeded() const = 0;
    [[nodiscard]] virtual QString title() const = 0;
    [[nodiscard]] virtual QString description() const = 0;
    // Extra outline buttons between "Quit" and "Check again".
    virtual void addMiddleActions(QHBoxLayout* row);
    void rebuild();
    void close(const QVariant& result);

    ToolchainView& m_toolchain;
    SetupQuit m_quit;
    QString m_name;
    bool m_checking = false;
    bool m_checkFailed = false;

private:
    QCoro::Task<> check();

    tovril::TovrilDialog* m_dialog = nullptr;
};

class FlutterShimNotice final : public SetupCheckDialog {
    Q_OBJECT
public:
    FlutterShimNotice(ToolchainView& toolchain, SetupQuit quit, QWidget* parent = nullptr);
    // The version managers the notice is about: the inventory's, or FVM and Puro.
    [[nodiscard]] QList<FlutterWrapper> managers() const;

protected:
    void fillBody(QVBoxLayout* column) override;
    [[nodiscard]] bool stillNeeded() const override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QString description() const override;
    void addMiddleActions(QHBoxLayout* row) override;
};

class ManualUpdateDialog final : public SetupCheckDialog {
    Q_OBJECT
public:
    ManualUpdateDialog(ToolchainView& toolchain, SetupQuit quit, QWidget* parent = nullptr);

protected:
    void fillBody(QVBoxLayout* column) override;
    [[nodiscard]] bool stillNeeded() const override;
    [[nodiscard]] QString title() const override;
    [[nodiscard]] QString description() const override;
};

} // namespace corvane
