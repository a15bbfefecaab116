/*
 * Lays out the server status as an indicator, a gap and two actions, each action existing both as
 * a labelled and as an icon button. Notifications from the status and the process views lead to
 * refresh(), which decides whether the actions show and which of them are enabled. Both forms of
 * an action share one handler and must be kept in the same state, since either row may be the one
 * on screen. The process view and the log callback may be missing, which disables the action that
 * needs them.
 */
#include "app/ui/shell/server_status_bar.h"

#include "app/theme/app_icons.h"
#include "app/util/async.h"
#include "app/widgets/first_that_fits.h"
#include "app/widgets/server_status_indicator.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/tooltip.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

namespace corvane {

using namespace tovril;

namespace {

const QString kViewLogs = QStringLiteral("View Logs");
const QString kTryAgain = QStringLiteral("Try Again");

// The trailing stretch takes the spare width, so the widgets keep their own size at the left edge.
QWidget* row(std::initializer_list<QWidget*> widgets)
{
    auto* host = new QWidget;
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ServerStatusBar::kActionSpacing);
    for (QWidget* widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return host;
}

// The button shows no text, so its label is passed on for accessibility.
TovrilIconButton* iconAction(TovrilButtonVariant variant, char32_t glyph, const QString& label,
    const QString& name, std::function<void()> onPressed)
{
    auto* button = new TovrilIconButton(
        TovrilIconButtonArgs {
            .variant = variant,
            .onPressed = std::move(onPressed),
            .semanticsLabel = label,
            .iconSize = 16,
            .width = ServerStatusBar::kIconButtonSize,
            .height = ServerStatusBar::kIconButtonSize,
        },
        new TovrilIcon(glyph, 16));
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setFixedSize(ServerStatusBar::kIconButtonSize, ServerStatusBar::kIconButtonSize);
    return button;
}

// The text is captured by value because the builder can run long after the parameter's reference
// has ended.
QWidget* withTooltip(QWidget* child, const QString& text)
{
    return new TovrilTooltip([text](QWidget*) { return new TovrilText(text); }, child);
}

} // namespace

ServerStatusBar::ServerStatusBar(
    ServerStatusView* status, FullRestartView* process, std::function<void()> showLogs, QWidget* parent)
    : QWidget(parent)
    , m_process(process)
    , m_showLogs(std::move(showLogs))
{
    setObjectName(QStringLiteral("status.bar"));
    m_indicator = new ServerStatusIndicator(status, true);
    m_viewLogs = new TovrilButton(TovrilButtonArgs { .variant = TovrilButtonVariant::outline,
                                      .size = TovrilButtonSize::sm,
                                      .onPressed = [this] { viewLogs(); } },
        kViewLogs);
    m_viewLogs->setObjectName(QStringLiteral("status.viewLogs"));
    m_tryAgain = new TovrilButton(TovrilButtonArgs { .variant = TovrilButtonVariant::primary,
                                      .size = TovrilButtonSize::sm,
                                      .onPressed = [this] { retry(); } },
        kTryAgain);
    m_tryAgain->setObjectName(QStringLiteral("status.tryAgain"));
    m_viewLogsIcon = iconAction(TovrilButtonVariant::outline, AppIcons::scrollText, kViewLogs,
        QStringLiteral("status.viewLogsIcon"), [this] { viewLogs(); });
    m_tryAgainIcon = iconAction(TovrilButtonVariant::primary, AppIcons::rotateCw, kTryAgain,
        QStringLiteral("status.tryAgainIcon"), [this] { retry(); });
    // The order is the preference: the wider labelled row comes first, and the icon row serves
    // when it does not fit.
    m_actions = new FirstThatFits({
        row({ m_viewLogs, m_tryAgain }),
        row({ withTooltip(m_viewLogsIcon, kViewLogs), withTooltip(m_tryAgainIcon, kTryAgain) }),
    });
    m_actions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_indicator);
    // The gap is a widget rather than layout spacing so that refresh() can hide it together with
    // the actions; otherwise 12 pixels would stay behind the lone indicator.
    m_gap = new QWidget;
    m_gap->setFixedWidth(kActionsGap);
    layout->addWidget(m_gap);
    layout->addWidget(m_actions, 1);

    // The indicator hears the status first (it listened first) and the bar then re-decides its
    // actions from what the indicator read.
    if (status)
        m_statusListener = status->addListener(this, [this] { refresh(); });
    if (process)
        m_processListener = process->addListener(this, [this] { refresh(); });
    refresh();
}

void ServerStatusBar::viewLogs()
{
    if (m_showLogs)
        m_showLogs();
}

// isVisible() would be false while a parent is still hidden; isHidden() reflects the choice made
// by refresh() even before the window shows.
bool ServerStatusBar::actionsShown() const { return !m_actions->isHidden(); }

void ServerStatusBar::refresh()
{
    // The status can still read stopped while a restart is under way, so the transition is checked
    // too. Without a process view, a stopped server still shows the actions, with Try Again
    // disabled.
    const bool show = m_indicator->status().kind == ServerStatusKind::stopped
        && !(m_process && m_process->isTransitioning());
    const bool canRetry = m_process && m_process->canRestart();
    for (TovrilButton* button :
        { static_cast<TovrilButton*>(m_viewLogs), static_cast<TovrilButton*>(m_viewLogsIcon) }) {
        // Enabling only on a real difference leaves a button alone when a notification changes
        // nothing for it.
        if (button->args().enabled != bool(m_showLogs))
            button->setEnabled(bool(m_showLogs));
    }
    for (TovrilButton* button :
        { static_cast<TovrilButton*>(m_tryAgain), static_cast<TovrilButton*>(m_tryAgainIcon) }) {
        if (button->args().enabled != canRetry)
            button->setEnabled(canRetry);
    }
    m_gap->setVisible(show);
    m_actions->setVisible(show);
    // Alone, the indicator gives way to the toolbar (its message ends in an ellipsis); beside
    // the actions it keeps its natural width and the actions take the rest.
    m_indicator->setSizePolicy(show ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The hint depends on the current message, so the minimum is measured again at each refresh; 0
    // lifts it so that the indicator can shrink.
    m_indicator->setMinimumWidth(show ? m_indicator->sizeHint().width() : 0);
}

void ServerStatusBar::retry()
{
    // Started after the press has been handled: the restart notifies at once, and the bar must
    // not re-configure the very button whose press handler is still running.
    QTimer::singleShot(0, this, [this] {
        // The state may have changed since the press, so permission is asked here, when the
        // restart really starts. Of two presses queued before the event loop turns, the second
        // does nothing if the first has made canRestart() false. The timer's context object
        // cancels the call if the bar is destroyed first.
        if (m_process && m_process->canRestart())
            startWithoutWaiting(m_process->restart(), QStringLiteral("ServerStatusBar"));
    });
}

} // namespace corvane
