#pragma once

#include <utility>

namespace tovril {

// Runs `callback` from a copy, and nothing when it is empty: a callback that deletes the widget
// it belongs to (a row's "Remove" button) would otherwise destroy the function, and everything
// it captured, while it still runs.
template <typename Callback, typename... Args> void runFromCopy(const Callback& callback, Args&&... args)
{
    if (!callback)
        return;
    const Callback copy = callback;
    copy(std::forward<Args>(args)...);
}

} // namespace tovril
