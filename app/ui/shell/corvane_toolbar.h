#pragma once

#include "app/process/runtime_views.h"
#include "app/ui/shell/shell_parts.h"

#include <QWidget>

#include <functional>

namespace corvane {

class ExternalEditorsView;
class FirstThatFits;
class FullRestartButton;
class HotRestartButton;
class ToolchainView;
class CloudPublisher;

struct ToolbarServices {
    ServerStatusView& status;
    ToolchainView& toolchain;
    FullRestartView& restart;
    RunnerActionsView& runner;
    ExternalEditorsView& editors;
    CloudPublisher* cloud = nullptr;
};

struct ToolbarActions {
    std::function<void()> closeProject;
    std::function<void()> openTools;
    std::function<void()> showLogs;
};

// The strip above the workspace: close project, the server's status, the project actions
// (missing tools, open in an editor, publish) in their full or compact form, and the hot and full
// restart buttons.
class CorvaneToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr int kSideMargin = 10;
    static constexpr int kButtonSize = 34;

    // The widest the project actions may be in a toolbar `innerWidth` wide (inside its side
    // margins): what the buttons and the status line's 180 px leave.
    [[nodiscard]] static int actionGroupMaxWidth(int innerWidth);

    CorvaneToolbar(
        ToolbarServices services, ToolbarActions actions, const ShellParts& parts, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* closeButton() const { return m_close; }
    [[nodiscard]] QWidget* statusBar() const { return m_status; }
    [[nodiscard]] FirstThatFits* actionGroup() const { return m_group; }
    [[nodiscard]] HotRestartButton* hotRestartButton() const { return m_hotRestart; }
    [[nodiscard]] FullRestartButton* fullRestartButton() const { return m_fullRestart; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] QWidget* actionRow(bool compact, const ShellParts& parts);
    void relayout();

    ToolbarServices m_services;
    ToolbarActions m_actions;
    QWidget* m_close;
    QWidget* m_status;
    FirstThatFits* m_group;
    HotRestartButton* m_hotRestart;
    FullRestartButton* m_fullRestart;
};

} // namespace corvane
