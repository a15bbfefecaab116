#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace corvane {

// Asks the host program to show a desktop notification; the only sender on the notifications
// channel.
class CorvaneNotifications {
public:
    // Sends "show" and completes when the host has answered. The host's platform errors (it
    // could not get permission or could not post) are swallowed; any other failure, such as a
    // host without the channel, reaches the caller.
    static QCoro::Task<> show(QString body, bool force = false);

    // Shows the agent's summary, trimmed, or "Agent finished working." when there is none.
    static QCoro::Task<> agentTaskCompleted(std::optional<QString> summary);
};

} // namespace corvane
