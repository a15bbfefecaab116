#pragma once

// What the screens use of the update controller: the host's update state, the version line of
// the about dialog and the two update commands.

#include "app/process/runtime_views.h"
#include "app/update/update_state.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace corvane {

class UpdateView : public Listenable {
public:
    [[nodiscard]] virtual const UpdateState& state() const = 0;
    // Requests to the host; failures are logged and swallowed, then the state is asked again.
    virtual QCoro::Task<> checkForUpdates() = 0;
    virtual QCoro::Task<> setAutomaticallyChecks(bool enabled) = 0;

    // Why the update commands are unavailable, or none when they can be used.
    [[nodiscard]] std::optional<QString> unavailableReason() const { return state().unavailableReason(); }
};

} // namespace corvane
