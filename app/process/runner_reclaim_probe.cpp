#include "app/process/runner_ownership.h"

namespace corvane {

// PROVISIONAL until discovery lands (do not land)
QCoro::Task<RunnerReclaimProbe> probeRunnerForReclaim(QString)
{
    co_return RunnerReclaimProbe{};
}

} // namespace corvane
