#pragma once

// The two notices that accompany opening a project until the user switches them off: the
// startup notice while the server and app are built (it closes itself once the preview is
// ready), then the started notice offering the project's featured editor.

#include "app/process/external_editors_controller.h"
#include "app/process/runtime_views.h"

#include <QCoro/QCoroTask>
#include <QMetaType>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovril {
class TovrilCheckbox;
}

namespace corvane {

inline const QString kStartupNoticeDismissedKey = QStringLiteral("project.startup_notice_dismissed");
inline const QString kStartedNoticeDismissedKey = QStringLiteral("project.started_notice_dismissed");

using NoticeUrlOpener = std::function<QCoro::Task<>(QUrl)>;

struct ProjectStartedResult {
    bool dontShowAgain = false;
    std::optional<ExternalEditor> open;
};

// The first offered editor, or none (Cursor leads the list whenever it is set up and installed).
[[nodiscard]] std::optional<ExternalEditor> featuredEditor(const ExternalEditorsView& editors);

// The startup notice's dialog: closes with its checkbox's value on "Dismiss", or by itself when
// the process reports a ready preview while the notice is the top-most route.
class ProjectStartupDialog : public QWidget {
    Q_OBJECT
public:
    ProjectStartupDialog(ProjectReadyView& process, NoticeUrlOpener openUrl, QWidget* parent = nullptr);
    [[nodiscard]] bool dontShowAgain() const { return m_dontShowAgain; }

private:
    void onProcessChanged();
    void close();

    ProjectReadyView& m_process;
    NoticeUrlOpener m_openUrl;
    ListenerRegistration m_listener;
    tovril::TovrilCheckbox* m_checkbox;
    bool m_dontShowAgain = false;
};

class ProjectStartedDialog : public QWidget {
    Q_OBJECT
public:
    explicit ProjectStartedDialog(std::optional<ExternalEditor> featured, QWidget* parent = nullptr);
    [[nodiscard]] bool dontShowAgain() const { return m_dontShowAgain; }

private:
    void close(std::optional<ExternalEditor> open);

    std::optional<ExternalEditor> m_featured;
    tovril::TovrilCheckbox* m_checkbox;
    bool m_dontShowAgain = false;
};

// The Cursor set-up tip: an alert with the MCP picture below its text.
[[nodiscard]] QWidget* buildCursorMcpTip();

// Shows the startup notice unless it was switched off; completes once it has closed and its
// choice is stored.
QCoro::Task<> maybeShowProjectStartupNotice(
    QWidget* context, ProjectReadyView& process, NoticeUrlOpener openUrl = {});
// Shows the started notice unless it was switched off; completes once it has closed, its choice
// is stored and the chosen editor has been asked to open.
QCoro::Task<> maybeShowProjectStartedNotice(QWidget* context, ExternalEditorsView& editors);

} // namespace corvane

Q_DECLARE_METATYPE(corvane::ProjectStartedResult)
