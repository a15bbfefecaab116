#pragma once

#include "app/process/runtime_views.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QStackedLayout;

namespace corvane {

class ProjectSession;
class StartPage;
class ThemedText;
class VellmarchProcessController;

// The window's content while no full shell is built in: the start page while no project is open,
// else the open project's name, the server's status and the server log as it streams.
class ShellPlaceholder : public QWidget {
    Q_OBJECT
public:
    ShellPlaceholder(ProjectSession& session, VellmarchProcessController& process,
        std::function<void()> onNewProject, QWidget* parent = nullptr);

    [[nodiscard]] QPlainTextEdit* logView() const { return m_log; }

private:
    void onSessionChanged();
    void refreshStatus();
    void appendNewLines();

    ProjectSession& m_session;
    VellmarchProcessController& m_process;
    QStackedLayout* m_stack;
    StartPage* m_start;
    QWidget* m_workspace;
    ThemedText* m_title;
    ThemedText* m_status;
    QPlainTextEdit* m_log;
    quint64 m_localSeen = 0;
    quint64 m_runnerSeen = 0;
    ListenerRegistration m_statusListener;
};

} // namespace corvane
