/*
 * Lets callbacks be registered against a flag that is set once, with shared state that
 * subscriptions refer to weakly and so do not keep alive.
 */
#include "app/util/cancellation.h"

#include <QtGlobal>

#include <map>

namespace corvane {

struct Cancellation::State {
    bool cancelled = false;
    quint64 next = 0;
    // Ids grow with each registration, so the map's order runs callbacks in the order they were
    // added.
    std::map<quint64, std::function<void()>> callbacks;
};

Cancellation::Cancellation()
    : m_state(std::make_shared<State>())
{
}

void Cancellation::cancel()
{
    if (m_state->cancelled)
        return;
    // Set before the callbacks run, so a nested cancel() returns at once and a callback registered
    // meanwhile runs immediately.
    m_state->cancelled = true;
    // A callback may drop other subscriptions, so take each one out before running it.
    while (!m_state->callbacks.empty()) {
        auto first = m_state->callbacks.begin();
        std::function<void()> callback = std::move(first->second);
        m_state->callbacks.erase(first);
        callback();
    }
}

bool Cancellation::isCancelled() const { return m_state->cancelled; }

CancelSubscription Cancellation::onCancel(std::function<void()> callback) const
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

} // namespace corvane
