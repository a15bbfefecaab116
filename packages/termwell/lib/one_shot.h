#pragma once

#include "embedder/completer.h"

namespace termwell {

// A result that completes once and that any number of coroutines may co_await; waiters resume
// on the next turn of the event loop (the shared completer).
template <typename T> using OneShot = embedder::Completer<T>;

} // namespace termwell
