#pragma once

#include "app/process/runtime_views.h"
#include "app/process/server_status.h"

#include <QCoro/QCoroTask>

namespace corvane {

class RunnerLog;

// What the main shell uses of the project's runner beyond its actions: the process state for
// the log's idle message, the phase, stopping it when the project closes, its log and its status
// line.
class ServerProcessView : public Listenable {
public:
    [[nodiscard]] virtual ProcessState state() const = 0;
    [[nodiscard]] virtual PreviewPhase phase() const = 0;
    [[nodiscard]] virtual bool canStop() const = 0;
    // A failure of the stop reaches the caller.
    virtual QCoro::Task<> stop() = 0;
    [[nodiscard]] virtual RunnerLog& runnerLog() = 0;
    [[nodiscard]] virtual ServerStatusView& status() = 0;
};

} // namespace corvane
