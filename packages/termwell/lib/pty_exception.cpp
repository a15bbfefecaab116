/*
 * Builds the failure texts: constructors hand the message to the Failure base and keep the extra
 * detail, which text() combines with that message on request.
 */
#include "packages/termwell/lib/pty_exception.h"

namespace termwell {

InvalidArgumentError::InvalidArgumentError(QString name, QString message, QVariant value)
    : Failure(std::move(message))
    , m_name(std::move(name))
    , m_value(std::move(value))
{
}

QString InvalidArgumentError::text() const
{
    QString result = QStringLiteral("Invalid argument (%1): %2").arg(m_name, message());
    // A refused empty string is still a valid QVariant, so the text then ends in ": ".
    if (m_value.isValid())
        result += QStringLiteral(": ") + m_value.toString();
    return result;
}

PtyException::PtyException(QString message, std::optional<PtyNativeError> nativeError)
    : Failure(std::move(message))
    , m_nativeError(std::move(nativeError))
{
}

QString PtyException::text() const { return typeName() + QStringLiteral(": ") + message(); }

} // namespace termwell
