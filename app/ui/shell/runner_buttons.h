#pragma once

#include "app/process/runtime_views.h"
#include "app/widgets/settings_controls.h"

#include <QKeySequence>

namespace corvane {

// The keys of the runner commands (Command on macOS is Ctrl here).
[[nodiscard]] QKeySequence hotRestartShortcut();
[[nodiscard]] QKeySequence fullRestartShortcut();
[[nodiscard]] QKeySequence migrateShortcut();
// A key sequence as the host writes it in menus and tooltips ("Ctrl+R").
[[nodiscard]] QString shortcutText(const QKeySequence& keys);

// What the buttons and the keys do: start the restart when the runner can take it now (a second
// press in the same turn finds the first one running); `origin` names the caller in the log.
void hotRestartIfAllowed(RunnerActionsView& runner, const QString& origin);
void fullRestartIfAllowed(FullRestartView& restart, const QString& origin);

// What the hot-restart button shows for the runner's state.
[[nodiscard]] QString hotRestartTooltip(const RunnerActionsView& runner);
[[nodiscard]] QString fullRestartTooltip(const FullRestartView& restart);

// The toolbar's hot-restart button: usable while the runner runs and no other action does, a
// spinner while it hot restarts, its icon in the destructive colour after a failed one.
class HotRestartButton : public ToolbarActionButton {
    Q_OBJECT
public:
    explicit HotRestartButton(RunnerActionsView& runner, QWidget* parent = nullptr);
    void refresh();

private:
    RunnerActionsView& m_runner;
    ListenerRegistration m_listener;
};

// The toolbar's full-restart button: usable when a project is open and nothing is in
// transition, a spinner while the server restarts.
class FullRestartButton : public ToolbarActionButton {
    Q_OBJECT
public:
    explicit FullRestartButton(FullRestartView& restart, QWidget* parent = nullptr);
    void refresh();

private:
    FullRestartView& m_restart;
    ListenerRegistration m_listener;
};

} // namespace corvane
