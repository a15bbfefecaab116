#pragma once

#include "app/process/runtime_views.h"
#include "app/runner/runner_log.h"
#include "app/theme/app_layout.h"
#include "app/widgets/segmented_controls.h"

#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;

namespace corvane {

class LogViewController;
class ServerLogView;
class ServerProcessView;

using LogTabSegment = TextSegment<LogSource>;

// The log pane's tabs: "Server" first, then one per client app in the runner log's order,
// labelled with the app's name.
[[nodiscard]] std::vector<LogTabSegment> leftPaneTabs(const RunnerLog& log);

// The strip above the log: the tabs as a segmented control on the muted colour, scrolling
// sideways when they do not fit. With one tab it is shown but does not react.
class LeftPaneHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = AppLayout::paneHeaderHeight;

    explicit LeftPaneHeader(std::function<void(const LogSource&)> onChanged, QWidget* parent = nullptr);

    void setTabs(const std::vector<LogTabSegment>& tabs, const LogSource& selected);
    [[nodiscard]] TextSegmentedControl<LogSource>* tabsControl() const { return m_control; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(const LogSource&)> m_onChanged;
    QScrollArea* m_scroll;
    TextSegmentedControl<LogSource>* m_control = nullptr;
    std::vector<std::pair<LogSource, QString>> m_shownTabs;
};

// The log pane: its tab strip over the server log view of the selected source, which streams the
// runner's log.
class LeftPane : public QWidget {
    Q_OBJECT
public:
    LeftPane(ServerProcessView& process, LogViewController& logPane, QWidget* parent = nullptr);

    [[nodiscard]] LeftPaneHeader* header() const { return m_header; }
    [[nodiscard]] ServerLogView* logView() const { return m_logView; }
    // The tab shown as selected.
    [[nodiscard]] const LogSource& shownSource() const { return m_shownSource; }

    // Reads the runner log, the log pane's state and the process state again.
    void refresh();

private:
    void scheduleRefresh();

    ServerProcessView& m_process;
    LogViewController& m_logPane;
    LeftPaneHeader* m_header;
    ServerLogView* m_logView;
    LogSource m_shownSource { ServerLogSource {} };
    bool m_refreshPending = false;
    ListenerRegistration m_logListener;
    ListenerRegistration m_paneListener;
    ListenerRegistration m_processListener;
};

} // namespace corvane
