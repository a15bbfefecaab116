#pragma once

// The toolbar's server status: the indicator with its message and, once the server has stopped
// (and is not being restarted), the way back: "View Logs" and "Try Again", as labelled buttons
// when they fit and as icon buttons when they do not.

#include "app/process/runtime_views.h"

#include <QWidget>

#include <functional>

namespace tovril {
class TovrilButton;
class TovrilIconButton;
} // namespace tovril

namespace corvane {

class FirstThatFits;
class ServerStatusIndicator;

class ServerStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kActionsGap = 12;
    static constexpr int kActionSpacing = 8;
    static constexpr int kIconButtonSize = 34;

    ServerStatusBar(ServerStatusView* status, FullRestartView* process, std::function<void()> showLogs,
        QWidget* parent = nullptr);

    [[nodiscard]] ServerStatusIndicator* indicator() const { return m_indicator; }
    [[nodiscard]] bool actionsShown() const;
    // The labelled actions, or the icon-only ones, whichever fits.
    [[nodiscard]] FirstThatFits* actions() const { return m_actions; }
    [[nodiscard]] tovril::TovrilButton* viewLogsButton() const { return m_viewLogs; }
    [[nodiscard]] tovril::TovrilButton* tryAgainButton() const { return m_tryAgain; }
    [[nodiscard]] tovril::TovrilIconButton* tryAgainIconButton() const { return m_tryAgainIcon; }

    void refresh();

private:
    void retry();
    void viewLogs();

    FullRestartView* m_process;
    std::function<void()> m_showLogs;
    ListenerRegistration m_statusListener;
    ListenerRegistration m_processListener;
    ServerStatusIndicator* m_indicator = nullptr;
    QWidget* m_gap = nullptr;
    FirstThatFits* m_actions = nullptr;
    tovril::TovrilButton* m_viewLogs = nullptr;
    tovril::TovrilButton* m_tryAgain = nullptr;
    tovril::TovrilIconButton* m_viewLogsIcon = nullptr;
    tovril::TovrilIconButton* m_tryAgainIcon = nullptr;
};

} // namespace corvane
