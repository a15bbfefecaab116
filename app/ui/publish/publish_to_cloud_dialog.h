#pragma once

// The person's side of publishing: the dialog that shows the cloud command's terminal while it
// runs and answers its questions, the confirmation before stopping it, and the panel with the
// published project's addresses. The dialog holds no publishing logic: it shows the run's phase
// and results and calls the run's retry and cancel.

#include "app/cloud/cloud_project.h"
#include "app/cloud/cloud_publish_run.h"
#include "app/ui/terminal/interactive_terminal_view.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tovril {
class TovrilDialog;
} // namespace tovril

namespace corvane {

class CloudPublisher;

// Opens an address in the browser; tests record instead.
using PublishUrlOpener = std::function<void(const QUrl& address)>;

// A paragraph in the dialog's description style in which the command's name is set in the
// monospace family.
class CommandSentence : public QLabel {
    Q_OBJECT
public:
    CommandSentence(QString before, QString command, QString after, QWidget* parent = nullptr);
    // The paragraph as one would read it aloud.
    [[nodiscard]] QString plainText() const { return m_before + m_command + m_after; }

protected:
    bool event(QEvent* event) override;

private:
    void restyle();
    QString m_before;
    QString m_command;
    QString m_after;
};

// One address of a published project: its label, then the address as a link.
class PublishLinkRow : public QWidget {
    Q_OBJECT
public:
    PublishLinkRow(const QString& label, QUrl uri, PublishUrlOpener open, QWidget* parent = nullptr);
    [[nodiscard]] const QUrl& uri() const { return m_uri; }

private:
    QUrl m_uri;
};

// What a successful run leaves: "Done", and with the project's links its id and three
// addresses.
class PublishDonePanel : public QWidget {
    Q_OBJECT
public:
    PublishDonePanel(
        std::optional<CloudProjectLinks> links, PublishUrlOpener open, QWidget* parent = nullptr);
};

// Asks before the command is stopped; closes with true for "Stop", false for "Keep going".
class CancelPublishDialog : public QWidget {
    Q_OBJECT
public:
    explicit CancelPublishDialog(QWidget* parent = nullptr);
};

class PublishToCloudDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 760;
    static constexpr int kTerminalHeight = 380;

    explicit PublishToCloudDialog(
        std::shared_ptr<CloudPublishRun> run, PublishUrlOpener open = {}, QWidget* parent = nullptr);
    ~PublishToCloudDialog() override;

    [[nodiscard]] const std::shared_ptr<CloudPublishRun>& run() const { return m_run; }
    [[nodiscard]] tovril::TovrilDialog* dialog() const { return m_dialog; }
    [[nodiscard]] InteractiveTerminalView* terminalView() const { return m_terminalView; }

    // "Cancel", and a close request refused while the command runs: asks, then cancels.
    QCoro::Task<> confirmCancel();
    // "Try again": the run starts over in a new terminal, which takes the focus.
    void retry();
    // Whether a close request made to the navigator may close the dialog now; a refused one
    // asks whether to stop the command.
    [[nodiscard]] bool allowClose();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuild();
    void close();
    void focusTerminal();
    [[nodiscard]] bool isBusy() const;
    [[nodiscard]] QWidget* terminalWithBanner();
    void placeDialogParts();

    std::shared_ptr<CloudPublishRun> m_run;
    PublishUrlOpener m_open;
    QMetaObject::Connection m_runConnection;
    tovril::TovrilDialog* m_dialog = nullptr;
    // The box around the terminal view; kept across rebuilds while the model stays.
    QPointer<QWidget> m_terminalBox;
    QPointer<InteractiveTerminalView> m_terminalView;
    std::optional<CloudPublishPhase> m_shownPhase;
    bool m_confirming = false;
    bool m_guarded = false;
};

// Starts a run (or takes the one in progress) and shows the dialog for it until it closes. The
// barrier does not close it.
QCoro::Task<> showPublishToCloudDialog(
    QWidget* context, CloudPublisher& publisher, PublishUrlOpener open = {});

} // namespace corvane
