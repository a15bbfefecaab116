/* The library's own building blocks. They are exported under their pty_ names so that tests
 * and diagnostics can reach them, but the application side relies only on termwell.h. */
#pragma once

#include "termwell.h"

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Error records. */
PTY_EXPORT void pty_error_clear(PtyError* error);
PTY_EXPORT void pty_error_set(
    PtyError* error, int32_t domain, int32_t kind, int64_t code, const char* message);
/* Domain posix: "context: system text", or the system text alone for an empty context. */
PTY_EXPORT void pty_error_set_errno(PtyError* error, int32_t kind, int errnum, const char* context);
PTY_EXPORT int32_t pty_size_is_valid(PtySize size);

/* Posting: each builds the event's array on the stack and hands it to the runtime; the result
 * is the runtime's success flag (0 when no posting entry is set). */
PTY_EXPORT int32_t pty_post_simple_event(int64_t port, int32_t code);
PTY_EXPORT int32_t pty_post_spawned(int64_t port, int64_t pid);
PTY_EXPORT int32_t pty_post_spawn_failed(int64_t port, const PtyError* error);
PTY_EXPORT int32_t pty_post_output(int64_t port, const uint8_t* data, uint64_t length);
PTY_EXPORT int32_t pty_post_write_complete(int64_t port, uint64_t token);
PTY_EXPORT int32_t pty_post_input_closed(int64_t port, const PtyError* error);
PTY_EXPORT int32_t pty_post_process_exit(int64_t port, int32_t exitKind, int64_t value);
PTY_EXPORT int32_t pty_post_error(int64_t port, const PtyError* error);

/* Session primitives. */
PTY_EXPORT void pty_session_init(PtySession* session);
PTY_EXPORT void pty_session_retain(PtySession* session);
PTY_EXPORT int32_t pty_session_mark_abandoned(PtySession* session);
PTY_EXPORT int32_t pty_session_is_abandoned(PtySession* session);
PTY_EXPORT void pty_session_mark_closing(PtySession* session);
PTY_EXPORT void pty_session_mark_closed(PtySession* session);

/* Process-wide counters behind pty_debug_get_stats. Worker kinds: 0 reactor, 2 waiter, 3 close
 * worker; 1 and 4 are reserved and ignored. */
PTY_EXPORT void pty_debug_worker_started(int32_t kind);
PTY_EXPORT void pty_debug_worker_finished(int32_t kind);
PTY_EXPORT void pty_debug_session_started(void);
PTY_EXPORT void pty_debug_session_finished(void);
PTY_EXPORT void pty_debug_pending_write_enqueued(uint64_t bytes);
PTY_EXPORT void pty_debug_pending_write_started(uint64_t bytes);
PTY_EXPORT void pty_debug_pending_write_requeued(uint64_t inflightBytes, uint64_t queuedBytes);
PTY_EXPORT void pty_debug_pending_write_completed(uint64_t inflightBytes);
PTY_EXPORT void pty_debug_pending_write_discarded(uint64_t queuedBytes);
PTY_EXPORT void pty_debug_pseudo_console_close(void);
PTY_EXPORT void pty_debug_pseudo_console_release(void);
PTY_EXPORT void pty_debug_pseudo_console_close_worker(void);

/* Input queue: chunks of caller bytes waiting for the terminal, bounded by the input window. */
typedef struct PtyWriteChunk {
    struct PtyWriteChunk* next;
    uint8_t* data;
    uint64_t length;
    uint64_t written;
    uint64_t token;
    uint64_t inflight;
} PtyWriteChunk;

typedef struct PtyWriteQueue {
    pthread_mutex_t mutex;
    PtyWriteChunk* head;
    PtyWriteChunk* tail;
    uint64_t capacity;
    uint64_t queued;
    uint64_t inflight;
    int32_t initialised;
} PtyWriteQueue;

PTY_EXPORT int32_t pty_write_queue_init(PtyWriteQueue* queue, uint64_t capacity);
PTY_EXPORT int32_t pty_write_queue_try_enqueue(
    PtyWriteQueue* queue, const uint8_t* data, uint64_t length, uint64_t token);
PTY_EXPORT PtyWriteChunk* pty_write_queue_dequeue(PtyWriteQueue* queue);
PTY_EXPORT int32_t pty_write_queue_requeue_front(PtyWriteQueue* queue, PtyWriteChunk* chunk);
PTY_EXPORT void pty_write_queue_complete_chunk(PtyWriteQueue* queue, PtyWriteChunk* chunk);
PTY_EXPORT uint64_t pty_write_queue_pending_bytes(PtyWriteQueue* queue);
PTY_EXPORT uint64_t pty_write_queue_queued_bytes(PtyWriteQueue* queue);
PTY_EXPORT uint64_t pty_write_queue_inflight_bytes(PtyWriteQueue* queue);
PTY_EXPORT void pty_write_queue_dispose(PtyWriteQueue* queue);
PTY_EXPORT void pty_write_chunk_free(PtyWriteChunk* chunk);

/* Spawner. */
typedef struct PtyUnixProcess {
    int32_t pid;
    int32_t exitStatusFd;
    int32_t releaseFd;
} PtyUnixProcess;

typedef struct PtyUnixExitRecord {
    int32_t kind; /* 0 exited normally, 1 ended by a signal */
    int32_t status;
} PtyUnixExitRecord;

typedef struct PtyUnixStageRecord {
    int32_t stage;
    int32_t error;
} PtyUnixStageRecord;

enum PtyUnixStage {
    PTY_STAGE_SIGNAL_MASK = 1,
    PTY_STAGE_SIGNAL_ACTIONS = 2,
    PTY_STAGE_SESSION = 3,
    PTY_STAGE_CONTROLLING_TERMINAL = 4,
    PTY_STAGE_STANDARD_STREAMS = 5,
    PTY_STAGE_WORKING_DIRECTORY = 6,
    PTY_STAGE_EXEC = 7,
    PTY_STAGE_FORK = 8,
};

/* Copies `count` strings into a NULL-filled array with `extraSlots` more entries. */
PTY_EXPORT int32_t pty_copy_string_vector(
    const char* const* source, int32_t count, int32_t extraSlots, char*** copy, PtyError* error);
PTY_EXPORT void pty_free_string_vector(char** vector);
PTY_EXPORT int32_t pty_unix_clone_options(
    const PtySpawnOptions* source, PtySpawnOptions* copy, PtyError* error);
PTY_EXPORT void pty_unix_free_options(PtySpawnOptions* copy);
/* Resolves the program against the PATH of the given environment; *path is malloc'ed. */
PTY_EXPORT int32_t pty_unix_resolve_program(const PtySpawnOptions* options, char** path, PtyError* error);
PTY_EXPORT int32_t pty_unix_spawn(const PtySpawnOptions* options, int32_t* master, int32_t* slave,
    PtyUnixProcess* process, PtyError* error);
PTY_EXPORT int32_t pty_unix_read_exit(int32_t descriptor, PtyUnixExitRecord* record);
PTY_EXPORT void pty_unix_release_process(PtyUnixProcess* process);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(PtyUnixExitRecord) == 8);
static_assert(sizeof(PtyUnixStageRecord) == 8);
#endif
