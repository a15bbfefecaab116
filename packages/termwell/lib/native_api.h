#pragma once

// The native library's records and function types; the library itself is opened at run time
// and never linked.
#include "packages/termwell/lib/pty_types.h"
#include "packages/termwell/native/termwell.h"

namespace termwell {

// The bound entry points of one loaded library (or of a test's stand-in for it).
struct NativePtyApi {
    decltype(&::pty_session_start) sessionStart = nullptr;
    decltype(&::pty_session_pid) sessionPid = nullptr;
    decltype(&::pty_session_try_write) sessionTryWrite = nullptr;
    decltype(&::pty_session_ack_output) sessionAckOutput = nullptr;
    decltype(&::pty_session_resize) sessionResize = nullptr;
    decltype(&::pty_session_kill) sessionKill = nullptr;
    decltype(&::pty_session_send_signal) sessionSendSignal = nullptr;
    decltype(&::pty_session_discard_output) sessionDiscardOutput = nullptr;
    decltype(&::pty_session_begin_close) sessionBeginClose = nullptr;
    decltype(&::pty_session_release) sessionRelease = nullptr;
    decltype(&::pty_initialize_runtime_api) initializeRuntimeApi = nullptr;
    // Resolved for the session destructor, which abandons a session that was never closed.
    decltype(&::pty_session_abandon) sessionAbandon = nullptr;
};

// Decodes an error record that a failed native call filled in. An out-of-range domain or kind
// raises StateError "Unknown native enum value: <n>".
[[nodiscard]] PtyNativeError readNativeError(const ::PtyError& record);

// The runtime messaging table handed to pty_initialize_runtime_api: its posting entry copies
// each event into the port registry.
[[nodiscard]] ::PtyRuntimeApi* runtimeApiData();

} // namespace termwell
