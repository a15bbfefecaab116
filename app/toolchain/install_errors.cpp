#include "app/toolchain/install_errors.h"

#include "app/util/clock.h"
#include "app/util/completer.h"
#include "app/util/output_lines.h"

#include <map>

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
    const QStringList lines = commandOutputLines(output);
    if (lines.isEmpty())
        return ToolInstallException(std::move(message));
    return ToolInstallException(std::move(message), failureExcerpt(lines), lines.join(QLatin1Char('\n')));
}

struct CancelToken::State {
    bool cancelled = false;
    quint64 next = 0;
    std::map<quint64, std::function<void()>> callbacks;
};

CancelToken::CancelToken()
    : m_state(std::make_shared<State>())
{
}

void CancelToken::cancel()
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    // A callback may drop other subscriptions, so take each one out before running it.
    while (!m_state->callbacks.empty()) {
        auto first = m_state->callbacks.begin();
        std::function<void()> callback = std::move(first->second);
        m_state->callbacks.erase(first);
        callback();
    }
}

bool CancelToken::isCancelled() const { return m_state->cancelled; }

void CancelToken::throwIfCancelled() const
{
    if (m_state->cancelled)
        throw InstallCancelled();
}

CancelSubscription CancelToken::onCancel(std::function<void()> callback) const
{
    if (m_state->cancelled) {
        callback();
        return {};
    }
    const quint64 id = m_state->next++;
    m_state->callbacks.emplace(id, std::move(callback));
    std::weak_ptr<State> weak = m_state;
    return CancelSubscription([weak, id] {
        if (const std::shared_ptr<State> state = weak.lock())
            state->callbacks.erase(id);
    });
}

QCoro::Task<> waitUnlessCancelled(CancelToken token, std::chrono::milliseconds delay)
{
    Completer<> done;
    const std::unique_ptr<TimerHandle> timer
        = Clock::instance().schedule(delay, [done]() mutable { done.complete(); });
    const CancelSubscription subscription = token.onCancel([done]() mutable { done.complete(); });
    co_await done;
}

} // namespace corvane
