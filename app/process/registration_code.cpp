/*
 * Picks verification codes out of server log messages by their wording and holds the latest one
 * until it is dismissed or cleared.
 */
#include "app/process/registration_code.h"

#include <QRegularExpression>

namespace corvane {

std::optional<QString> parseRegistrationCode(const QString& line)
{
    // "Login code for user1: <AB12-cd>" gives AB12-cd. Case and angle brackets do not matter; a
    // code needs at least four characters.
    static const QRegularExpression pattern(
        QStringLiteral("(?:registration|password\\s+reset|login)\\s+code\\s+for\\s+\\S+\\s*:\\s*<?\\s*"
                       "([A-Za-z0-9][A-Za-z0-9-]{3,})\\s*>?"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool RegistrationCodeWatch::take(const ServerLogEvent& event)
{
    if (!event.record)
        return false;
    std::optional<QString> code = parseRegistrationCode(event.record->message);
    if (!code)
        return false;
    // A line without a code returned earlier, so it leaves the held code alone.
    m_code = std::move(code);
    return true;
}

bool RegistrationCodeWatch::dismiss()
{
    if (!m_code)
        return false;
    m_code.reset();
    return true;
}

} // namespace corvane
