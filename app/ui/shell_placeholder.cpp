/*
 * Shows either the start page or a simple workspace with the open project's name, server status
 * and log. Three sources drive it: the session picks the page, the status listener rewrites the
 * status line, and the log's signal adds new lines. The log is followed by counting: m_localSeen
 * and m_runnerSeen hold how many entries of each list have been taken, so a change appends only
 * the rest.
 */
#include "app/ui/shell_placeholder.h"

#include "app/process/vellmarch_process_controller.h"
#include "app/session/project_session.h"
#include "app/theme/app_theme.h"
#include "app/ui/start_page.h"
#include "app/util/async.h"
#include "app/widgets/themed.h"
#include "app/widgets/themed_text.h"
#include "packages/tovril/src/widgets/button.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

QString levelName(RunnerLogLevel level)
{
    switch (level) {
    case RunnerLogLevel::debug:
        return QStringLiteral("DEBUG");
    case RunnerLogLevel::info:
        return QStringLiteral("INFO");
    case RunnerLogLevel::warning:
        return QStringLiteral("WARN");
    case RunnerLogLevel::error:
        return QStringLiteral("ERROR");
    case RunnerLogLevel::fatal:
        return QStringLiteral("FATAL");
    }
    // Reached only for a value outside the five levels; lineOf() then pads the empty name to
    // blanks.
    return QString();
}

QString lineOf(const ServerLogItem& item)
{
    if (const RunnerLogRecord* record = item.asRecord()) {
        // The level is padded on the right to five characters, so "INFO" and "ERROR" messages
        // start in the same column; DONE and FAIL below carry their own space for that.
        QString line = QStringLiteral("%1  %2").arg(levelName(record->level), -5).arg(record->message);
        if (record->error)
            line += QStringLiteral(" — ") + *record->error;
        return line;
    }
    if (const RunnerOperation* operation = item.asOperation()) {
        return QStringLiteral("%1  %2 (%3 ms)")
            .arg(operation->success ? QStringLiteral("DONE ") : QStringLiteral("FAIL "), operation->label)
            .arg(operation->duration.count());
    }
    return QString();
}

// The newest entries of `list` that a reader who has seen `seen` of `appended` has not read yet.
template <class List> QStringList unread(const List& list, quint64 appended, quint64& seen)
{
    QStringList lines;
    // The list may hold fewer entries than were ever appended, so the count is capped at its size:
    // with 1200 appended, 1100 seen and 1000 held, the last 100 are read; with none seen, all
    // 1000. The inner min keeps the unsigned subtraction from wrapping.
    const quint64 fresh = std::min<quint64>(appended - std::min(seen, appended), list.size());
    for (auto it = list.end() - qint64(fresh); it != list.end(); ++it)
        lines << lineOf(**it);
    seen = appended;
    return lines;
}

} // namespace

ShellPlaceholder::ShellPlaceholder(
    ProjectSession& session, VellmarchProcessController& process, std::function<void()> onNewProject, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_process(process)
{
    setObjectName(QStringLiteral("shell"));
    m_stack = new QStackedLayout(this);
    m_start = new StartPage(session, &session, std::move(onNewProject));
    m_stack->addWidget(m_start);

    m_workspace = new QWidget;
    m_workspace->setObjectName(QStringLiteral("shell.workspace"));
    auto* column = new QVBoxLayout(m_workspace);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* close = new TovrilButton({ .variant = TovrilButtonVariant::outline,
                                       .size = TovrilButtonSize::sm,
                                       .onPressed = [this] { m_session.closeProject(); } },
        QStringLiteral("Close project"));
    close->setObjectName(QStringLiteral("shell.closeProject"));
    header->addWidget(close);
    header->addSpacing(8);
    m_title = new ThemedText(QString(), [](const TovrilThemeData& theme) { return theme.textTheme().large; }, true);
    m_title->setObjectName(QStringLiteral("shell.title"));
    header->addWidget(m_title, 1);
    m_status = new ThemedText(QString(), mutedTextStyle);
    m_status->setObjectName(QStringLiteral("shell.status"));
    header->addWidget(m_status);
    column->addLayout(header);
    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("shell.log"));
    m_log->setReadOnly(true);
    // Beyond this many lines the view drops its oldest ones; a message with line breaks counts as
    // several.
    m_log->setMaximumBlockCount(int(RunnerLog::kMaxEntries));
    m_log->setFont(TextStyle { .fontFamily = kMonoFont, .fontSize = 12 }.toQFont());
    column->addWidget(m_log, 1);
    m_stack->addWidget(m_workspace);

    connect(&m_session, &ChangeNotifier::changed, this, &ShellPlaceholder::onSessionChanged);
    connect(&m_process.log(), &ChangeNotifier::changed, this, &ShellPlaceholder::appendNewLines);
    m_statusListener = m_process.status().addListener(this, [this] { refreshStatus(); });
    // A project may already be open, and no signal will come for that.
    onSessionChanged();
}

void ShellPlaceholder::onSessionChanged()
{
    const std::optional<QString>& path = m_session.projectPath();
    if (!path) {
        m_stack->setCurrentWidget(m_start);
        return;
    }
    m_title->setText(QFileInfo(*path).fileName());
    m_stack->setCurrentWidget(m_workspace);
    refreshStatus();
    appendNewLines();
}

void ShellPlaceholder::refreshStatus()
{
    const ServerStatus status = m_process.status().serverStatus();
    m_status->setText(status.label + (status.detail ? QStringLiteral(" — ") + *status.detail : QString()));
}

void ShellPlaceholder::appendNewLines()
{
    const RunnerLog& log = m_process.log();
    if (log.localAppended() < m_localSeen || log.runnerAppended() < m_runnerSeen) {
        // A new start cleared the log.
        m_log->clear();
        // Both counts restart together, even if only one total fell, because the view mixes both
        // lists and was cleared as a whole.
        m_localSeen = 0;
        m_runnerSeen = 0;
    }
    QStringList lines = unread(log.localRecords(), log.localAppended(), m_localSeen);
    // Within one pass the local records go before the runner's items; the two lists are not merged
    // by time.
    lines << unread(log.runnerItems(), log.runnerAppended(), m_runnerSeen);
    QScrollBar* bar = m_log->verticalScrollBar();
    // Read before the lines are added, since adding them can raise the maximum. With a maximum of
    // 200, a position of 196 or more counts as being at the end; a reader further up is not
    // scrolled down.
    const bool following = bar->value() >= bar->maximum() - 4;
    for (const QString& line : lines)
        m_log->appendPlainText(line);
    if (following)
        bar->setValue(bar->maximum());
}

} // namespace corvane
