/*
 * Stores exception messages and turns caught exceptions into readable text.
 */
#include "embedder/failure.h"

namespace embedder {

Failure::Failure(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString failureText(std::exception_ptr error)
{
    // Failure is caught before its base, std::exception, so that overrides of text() apply.
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        return failure.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace embedder
