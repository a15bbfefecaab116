#pragma once

#include "app/util/completer.h"

namespace termwell {

// A result that completes once and that any number of coroutines may co_await; waiters resume
// on the next turn of the event loop (the application's shared completer).
template <typename T> using OneShot = corvane::Completer<T>;

} // namespace termwell
