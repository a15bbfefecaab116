// The runtime's posting entry, the event messages built on it, and the process-wide counters.
#include "termwell_internal.h"

#include <atomic>
#include <cstring>

namespace termwell {
namespace {

// Null until the runtime hands over its function; until then each post returns 0 and
// pty_session_start refuses to run.
std::atomic<PtyPostArrayFunction> postArray { nullptr };
// Indexed by the PTY_STAT_ constants. Updates are relaxed because the numbers are only read as
// statistics and order no other memory.
std::atomic<int64_t> counters[12];

PtyRuntimeValue int32Value(int32_t v)
{
    PtyRuntimeValue value {};
    value.kind = PTY_VALUE_INT32;
    value.value.int32Value = v;
    return value;
}

PtyRuntimeValue int64Value(int64_t v)
{
    PtyRuntimeValue value {};
    value.kind = PTY_VALUE_INT64;
    value.value.int64Value = v;
    return value;
}

// Only the pointer is stored, so the text must stay alive until post returns.
PtyRuntimeValue stringValue(const char* text)
{
    PtyRuntimeValue value {};
    value.kind = PTY_VALUE_STRING;
    value.value.string = text;
    return value;
}

int32_t post(int64_t port, const PtyRuntimeValue* values, uint32_t count)
{
    // Acquire pairs with the release store in pty_initialize_runtime_api.
    PtyPostArrayFunction function = postArray.load(std::memory_order_acquire);
    if (!function)
        return 0;
    // The message and its values live on the callers' stacks and are gone once this call returns.
    // A result of 0 means either that no function is set or that it refused the message.
    PtyArrayMessage message { count, values };
    return function(port, &message) ? 1 : 0;
}

// Shared by the three events that carry an error; the first value tells them apart. A null error
// still gives five values, with zeros and an empty text, so the message keeps its shape.
int32_t postErrorEvent(int64_t port, int32_t code, const PtyError* error)
{
    PtyRuntimeValue values[5] = {
        int32Value(code),
        int32Value(error ? error->domain : 0),
        int32Value(error ? error->kind : 0),
        int64Value(error ? error->code : 0),
        stringValue(error ? error->message : ""),
    };
    return post(port, values, 5);
}

void add(int index, int64_t delta) { counters[index].fetch_add(delta, std::memory_order_relaxed); }

// Maps a worker kind to its counter: 2 gives PTY_STAT_WAITERS, while 1 has no counter and gives
// -1, which the callers must skip.
int workerCounter(int32_t kind)
{
    switch (kind) {
    case 0:
        return PTY_STAT_REACTORS;
    case 2:
        return PTY_STAT_WAITERS;
    case 3:
        return PTY_STAT_CLOSE_WORKERS;
    default:
        return -1;
    }
}

} // namespace
} // namespace termwell

using namespace termwell;

extern "C" {

// Returns -1 for null data or another major number and changes nothing. It returns 0 even if the
// table holds no posting entry, so success alone does not prove that posting works;
// runtimePostingAvailable does.
intptr_t pty_initialize_runtime_api(void* data)
{
    auto* api = static_cast<const PtyRuntimeApi*>(data);
    if (!api || api->major != PTY_RUNTIME_API_MAJOR)
        return -1;
    // A null table ends the loop at once. The loop does not stop at a match, so with duplicate
    // names the last usable entry wins.
    for (uint32_t i = 0; i < api->entryCount && api->entries; ++i) {
        const PtyRuntimeEntry& entry = api->entries[i];
        if (entry.name && std::strcmp(entry.name, PTY_RUNTIME_POST_ARRAY) == 0 && entry.function)
            postArray.store(
                reinterpret_cast<PtyPostArrayFunction>(entry.function), std::memory_order_release);
    }
    return 0;
}

int32_t pty_post_simple_event(int64_t port, int32_t code)
{
    PtyRuntimeValue values[1] = { int32Value(code) };
    return post(port, values, 1);
}

int32_t pty_post_spawned(int64_t port, int64_t pid)
{
    PtyRuntimeValue values[3]
        = { int32Value(PTY_EVENT_SPAWNED), int64Value(pid), int64Value(PTY_CAPABILITIES) };
    return post(port, values, 3);
}

int32_t pty_post_spawn_failed(int64_t port, const PtyError* error)
{
    return postErrorEvent(port, PTY_EVENT_SPAWN_FAILED, error);
}

// The bytes are passed by pointer and not copied here; the reactor passes a buffer on its own
// stack.
int32_t pty_post_output(int64_t port, const uint8_t* data, uint64_t length)
{
    PtyRuntimeValue values[2] = { int32Value(PTY_EVENT_OUTPUT), {} };
    values[1].kind = PTY_VALUE_BYTES;
    values[1].value.bytes.data = data;
    values[1].value.bytes.length = length;
    return post(port, values, 2);
}

int32_t pty_post_write_complete(int64_t port, uint64_t token)
{
    // The token travels as a signed value with the same bits: 5 arrives as 5, but the largest
    // uint64_t arrives as -1.
    PtyRuntimeValue values[2]
        = { int32Value(PTY_EVENT_WRITE_COMPLETE), int64Value(static_cast<int64_t>(token)) };
    return post(port, values, 2);
}

int32_t pty_post_input_closed(int64_t port, const PtyError* error)
{
    return postErrorEvent(port, PTY_EVENT_INPUT_CLOSED, error);
}

int32_t pty_post_process_exit(int64_t port, int32_t exitKind, int64_t value)
{
    PtyRuntimeValue values[3]
        = { int32Value(PTY_EVENT_PROCESS_EXIT), int32Value(exitKind), int64Value(value) };
    return post(port, values, 3);
}

int32_t pty_post_error(int64_t port, const PtyError* error)
{
    return postErrorEvent(port, PTY_EVENT_ASYNC_ERROR, error);
}

void pty_debug_get_stats(PtyDebugStats* stats)
{
    if (!stats)
        return;
    // Each counter is loaded on its own, so the result is not one moment in time: bytes moving
    // from queued to in flight may be seen half moved.
    for (int i = 0; i < 12; ++i)
        stats->counters[i] = counters[i].load(std::memory_order_relaxed);
}

void pty_debug_worker_started(int32_t kind)
{
    // The test keeps a kind without a counter from indexing the array at -1.
    if (int index = workerCounter(kind); index >= 0)
        add(index, 1);
}

void pty_debug_worker_finished(int32_t kind)
{
    if (int index = workerCounter(kind); index >= 0)
        add(index, -1);
}

void pty_debug_session_started(void) { add(PTY_STAT_LIVE_SESSIONS, 1); }
void pty_debug_session_finished(void) { add(PTY_STAT_LIVE_SESSIONS, -1); }

// A chunk counts once from here until it is completed or discarded, while its bytes move between
// the queued and in-flight counters.
void pty_debug_pending_write_enqueued(uint64_t bytes)
{
    add(PTY_STAT_INPUT_CHUNKS, 1);
    add(PTY_STAT_INPUT_QUEUED_BYTES, static_cast<int64_t>(bytes));
}

void pty_debug_pending_write_started(uint64_t bytes)
{
    add(PTY_STAT_INPUT_QUEUED_BYTES, -static_cast<int64_t>(bytes));
    add(PTY_STAT_INPUT_INFLIGHT_BYTES, static_cast<int64_t>(bytes));
}

// The two amounts may differ after a partial write: with 100 and 60, in flight drops by 100 and
// queued rises by 60. The chunk count stays, as the chunk is still pending.
void pty_debug_pending_write_requeued(uint64_t inflightBytes, uint64_t queuedBytes)
{
    add(PTY_STAT_INPUT_INFLIGHT_BYTES, -static_cast<int64_t>(inflightBytes));
    add(PTY_STAT_INPUT_QUEUED_BYTES, static_cast<int64_t>(queuedBytes));
}

void pty_debug_pending_write_completed(uint64_t inflightBytes)
{
    add(PTY_STAT_INPUT_CHUNKS, -1);
    add(PTY_STAT_INPUT_INFLIGHT_BYTES, -static_cast<int64_t>(inflightBytes));
}

// For a chunk dropped while still queued: its bytes leave the queued counter, where completion
// would take them from the in-flight one.
void pty_debug_pending_write_discarded(uint64_t queuedBytes)
{
    add(PTY_STAT_INPUT_CHUNKS, -1);
    add(PTY_STAT_INPUT_QUEUED_BYTES, -static_cast<int64_t>(queuedBytes));
}

// The console counters belong to a back end this library does not have; they stay at 0.
void pty_debug_pseudo_console_close(void) { add(PTY_STAT_CONSOLE_CLOSES, 1); }
void pty_debug_pseudo_console_release(void) { add(PTY_STAT_CONSOLE_RELEASES, 1); }
void pty_debug_pseudo_console_close_worker(void) { add(PTY_STAT_CONSOLE_CLOSE_WORKERS, 1); }

} // extern "C"

namespace termwell {

// Lets pty_session_start fail early, before it creates a session whose events could not be
// delivered.
bool runtimePostingAvailable() { return postArray.load(std::memory_order_acquire) != nullptr; }

} // namespace termwell
