/*
 * Turns command output into install errors, and gives install steps a cancellation check and a
 * wait that cancelling cuts short.
 */
#include "app/toolchain/install_errors.h"

#include "app/util/clock.h"
#include "app/util/completer.h"
#include "app/util/output_lines.h"

namespace corvane {

ToolInstallException::ToolInstallException(
    QString message, std::optional<QString> detail, std::optional<QString> output)
    : Failure(std::move(message))
    , m_detail(std::move(detail))
    , m_output(std::move(output))
{
}

ToolInstallException ToolInstallException::fromOutput(QString message, const QString& output)
{
    // Output without lines leaves detail and output unset, rather than set to empty text.
    const QStringList lines = commandOutputLines(output);
    if (lines.isEmpty())
        return ToolInstallException(std::move(message));
    return ToolInstallException(std::move(message), failureExcerpt(lines), lines.join(QLatin1Char('\n')));
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw InstallCancelled();
}

// Returns normally whether the delay ran out or the token was cancelled, so a caller that must
// stop calls throwIfCancelled afterwards.
QCoro::Task<> waitUnlessCancelled(CancelToken token, std::chrono::milliseconds delay)
{
    Completer<> done;
    const std::unique_ptr<TimerHandle> timer
        = Clock::instance().schedule(delay, [done]() mutable { done.complete(); });
    const CancelSubscription subscription = token.onCancel([done]() mutable { done.complete(); });
    co_await done;
}

} // namespace corvane
