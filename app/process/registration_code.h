#pragma once
// The verification code the project's server last printed, which the preview offers until the
// user dismisses it, a new start begins or the connection to the runner goes.

#include "app/runner/runner_protocol.h"

#include <QString>

#include <optional>

namespace corvane {

// The verification code (sign-up, login, password reset) a server log line offers, if any.
[[nodiscard]] std::optional<QString> parseRegistrationCode(const QString& line);

class RegistrationCodeWatch {
public:
    [[nodiscard]] const std::optional<QString>& code() const { return m_code; }
    // Keeps the code the server log line offers; true when it offered one.
    bool take(const ServerLogEvent& event);
    // True when there was a code to dismiss.
    bool dismiss();
    void clear() { m_code.reset(); }

private:
    std::optional<QString> m_code;
};

} // namespace corvane
