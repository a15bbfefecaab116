/*
 * Provides the restart shortcuts, their tooltips and the two toolbar buttons that start a hot or a
 * full restart. Each button listens to its view, and on a notification refresh() reads the state
 * afresh and composes a complete set of args for applyArgs(). Permission is asked twice: refresh()
 * leaves the handler empty when a restart is refused, and the function behind the press asks
 * again, since the state may have changed in between.
 */
#include "app/ui/shell/runner_buttons.h"

#include "app/theme/app_icons.h"
#include "app/util/async.h"

namespace corvane {

namespace {

// Rebuilding the button drops its hover and tooltip, so only a real change is applied.
void applyArgs(ToolbarActionButton& button, ToolbarActionButton::Args args)
{
    // Two std::function objects cannot be compared, so handlers count as equal when both are set
    // or both are empty. That is enough because a button's handlers capture only the button and
    // all do the same thing.
    const ToolbarActionButton::Args& current = button.args();
    if (current.tooltip == args.tooltip && current.busy == args.busy && current.failed == args.failed
        && bool(current.onPressed) == bool(args.onPressed) && current.label == args.label
        && current.icon == args.icon)
        return;
    button.setArgs(std::move(args));
}

} // namespace

QKeySequence hotRestartShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_R); }
QKeySequence fullRestartShortcut() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R); }
QKeySequence migrateShortcut() { return QKeySequence(Qt::CTRL | Qt::Key_M); }

QString shortcutText(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

void hotRestartIfAllowed(RunnerActionsView& runner, const QString& origin)
{
    if (runner.canHotRestart())
        startWithoutWaiting(runner.hotRestart(), origin);
}

void fullRestartIfAllowed(FullRestartView& restart, const QString& origin)
{
    if (restart.canRestart())
        startWithoutWaiting(restart.restart(), origin);
}

QString hotRestartTooltip(const RunnerActionsView& runner)
{
    // The order of the tests decides the text. A failure is reported before availability, so it
    // stays readable even after the runner has stopped, and a running hot restart hides an earlier
    // failure. An empty optional equals no action, so these comparisons need no separate check.
    const std::optional<RunnerAction> running = runner.runningAction();
    if (running == RunnerAction::hotRestart)
        return QStringLiteral("Hot restarting…");
    if (runner.failedAction() == RunnerAction::hotRestart)
        return QStringLiteral("Hot restart failed: ") + runner.actionError().value_or(QString());
    if (!runner.isAttached() || runner.runnerStage() != RunnerStage::running || runner.isStopping())
        return QStringLiteral("Hot restart — available once the server is running");
    if (!running)
        return QStringLiteral("Hot restart (%1)").arg(shortcutText(hotRestartShortcut()));
    // The empty case returned above, so running holds a value here, and it is an action other than
    // a hot restart.
    return QStringLiteral("Hot restart — waiting for ") + label(*running).toLower()
        + QStringLiteral(" to finish");
}

QString fullRestartTooltip(const FullRestartView& restart)
{
    // Only a transition changes this text; a restart refused for another reason still shows the
    // shortcut.
    if (restart.isTransitioning())
        return QStringLiteral("Restarting the server…");
    return QStringLiteral("Full restart (%1)").arg(shortcutText(fullRestartShortcut()));
}

HotRestartButton::HotRestartButton(RunnerActionsView& runner, QWidget* parent)
    : ToolbarActionButton({ .label = QStringLiteral("Hot Restart"), .icon = AppIcons::zap }, parent)
    , m_runner(runner)
{
    setObjectName(QStringLiteral("toolbar.hotRestart"));
    refresh();
    m_listener = m_runner.addListener(this, [this] { refresh(); });
}

void HotRestartButton::refresh()
{
    std::function<void()> press;
    if (m_runner.canHotRestart())
        press = [this] { hotRestartIfAllowed(m_runner, QStringLiteral("HotRestartButton")); };
    // Busy and failed are compared with hotRestart, so another action that runs or fails shows
    // neither a spinner nor a failure on this button.
    applyArgs(*this,
        { .label = QStringLiteral("Hot Restart"),
            .icon = AppIcons::zap,
            .tooltip = hotRestartTooltip(m_runner),
            .onPressed = std::move(press),
            .busy = m_runner.runningAction() == RunnerAction::hotRestart,
            .failed = m_runner.failedAction() == RunnerAction::hotRestart });
}

FullRestartButton::FullRestartButton(FullRestartView& restart, QWidget* parent)
    : ToolbarActionButton({ .label = QStringLiteral("Full Restart"), .icon = AppIcons::rotateCw }, parent)
    , m_restart(restart)
{
    setObjectName(QStringLiteral("toolbar.fullRestart"));
    refresh();
    m_listener = m_restart.addListener(this, [this] { refresh(); });
}

void FullRestartButton::refresh()
{
    std::function<void()> press;
    if (m_restart.canRestart())
        press = [this] { fullRestartIfAllowed(m_restart, QStringLiteral("FullRestartButton")); };
    // This button has no failed look: once the transition ends it returns to its plain icon,
    // whatever the outcome.
    applyArgs(*this,
        { .label = QStringLiteral("Full Restart"),
            .icon = AppIcons::rotateCw,
            .tooltip = fullRestartTooltip(m_restart),
            .onPressed = std::move(press),
            .busy = m_restart.isTransitioning(),
            .failed = false });
}

} // namespace corvane
