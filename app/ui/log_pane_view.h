#pragma once

#include "app/process/runtime_views.h"
#include "app/runner/runner_log.h"

namespace corvane {

// What the main shell uses of the log pane's shared state (also changed by the menus): whether
// the pane is shown and which log source its tabs select.
class LogPaneView : public Listenable {
public:
    [[nodiscard]] virtual bool isLogVisible() const = 0;
    [[nodiscard]] virtual LogSource selectedSource() const = 0;
    // Selects the tab of `source`; notifies only when it changed.
    virtual void selectSource(const LogSource& source) = 0;
    // Selects the tab of `source` and shows the pane.
    virtual void showSource(const LogSource& source) = 0;
};

} // namespace corvane
