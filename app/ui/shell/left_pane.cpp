#include "app/ui/shell/left_pane.h"

#include "app/process/server_process_view.h"
#include "app/theme/app_theme.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/ui/server_log/server_log_view.h"
#include "app/widgets/themed.h"
#include "app/widgets/transparent_scroll.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

std::vector<LogTabSegment> leftPaneTabs(const RunnerLog& log)
{
    std::vector<LogTabSegment> tabs { { ServerLogSource {}, QStringLiteral("Server") } };
    for (const std::shared_ptr<const FlutterAppLog>& app : log.apps())
        tabs.push_back({ AppLogSource { app->config().id }, app->config().name });
    return tabs;
}

LeftPaneHeader::LeftPaneHeader(std::function<void(const LogSource&)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("logPane.header"));
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    // The bottom border is painted inside the strip.
    layout->setContentsMargins(8, 0, 8, 1);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    makeTransparent(m_scroll);
    layout->addWidget(m_scroll);
}

void LeftPaneHeader::setTabs(const std::vector<LogTabSegment>& tabs, const LogSource& selected)
{
    std::vector<std::pair<LogSource, QString>> wanted;
    for (const LogTabSegment& tab : tabs)
        wanted.emplace_back(tab.value, tab.label);
    if (m_control && wanted == m_shownTabs) {
        m_control->setValue(selected);
        return;
    }
    m_shownTabs = std::move(wanted);
    // Choosing a tab may rebuild the strip; the control must outlive its own tap.
    const QPointer<QWidget> previous = m_scroll->takeWidget();
    if (previous)
        previous->deleteLater();
    m_control = new TextSegmentedControl<LogSource>(
        selected,
        [this](LogSource source) {
            if (m_onChanged)
                m_onChanged(source);
        },
        tabs, tabs.size() >= 2);
    m_control->setObjectName(QStringLiteral("logPane.tabs"));
    for (std::size_t i = 0; i < m_control->segments().size(); ++i)
        m_control->segments()[i]->setObjectName(QStringLiteral("logPane.tab.%1").arg(i));
    m_control->adjustSize();
    m_scroll->setWidget(m_control);
    // The strip lies on the header's band; only the control's own track is drawn.
    makeTransparent(m_scroll);
}

void LeftPaneHeader::paintEvent(QPaintEvent*)
{
    const tovril::TovrilColorScheme& scheme = themeAbove(this).colorScheme();
    QPainter painter(this);
    painter.fillRect(rect(), scheme.muted.toQColor());
    painter.fillRect(QRect(0, height() - 1, width(), 1), scheme.border.toQColor());
}

LeftPane::LeftPane(ServerProcessView& process, LogViewController& logPane, QWidget* parent)
    : QWidget(parent)
    , m_process(process)
    , m_logPane(logPane)
    , m_header(new LeftPaneHeader([this](const LogSource& source) { m_logPane.setTab(LogTab { source }); }))
    , m_logView(new ServerLogView(&process.runnerLog(), ServerLogSource {}, &logPane))
{
    m_logView->setObjectName(QStringLiteral("logPane.logView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_logView, 1);
    refresh();
    // The runner log notifies once per runner event; the tabs only need the newest state once
    // per turn of the event loop.
    m_logListener = listenToAll({ &m_process.runnerLog() }, this, [this] { scheduleRefresh(); });
    m_paneListener = listenToAll({ &m_logPane }, this, [this] { refresh(); });
    m_processListener = m_process.addListener(this, [this] { refresh(); });
}

void LeftPane::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void LeftPane::refresh()
{
    m_refreshPending = false;
    const std::vector<LogTabSegment> tabs = leftPaneTabs(m_process.runnerLog());
    const LogSource wanted = m_logPane.tab().source;
    // A tab of an app the runner no longer reports shows the server log; the shared state keeps
    // its choice, so the app's tab is selected again when the app comes back.
    m_shownSource = ServerLogSource {};
    for (const LogTabSegment& tab : tabs) {
        if (tab.value == wanted)
            m_shownSource = wanted;
    }
    m_header->setTabs(tabs, m_shownSource);

    std::optional<QString> idle;
    switch (m_process.state()) {
    case ProcessState::starting:
        idle = ServerLogView::waitingMessage;
        break;
    case ProcessState::idle:
        idle = ServerLogView::notRunningMessage;
        break;
    case ProcessState::running:
    case ProcessState::stopping:
        break;
    }
    m_logView->setSource(m_shownSource);
    m_logView->setIdleMessage(idle);
}

} // namespace corvane
