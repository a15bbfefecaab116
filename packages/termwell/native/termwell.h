/* termwell: runs one program per session under a new pseudo-terminal, behind a supervisor
 * process, with flow-controlled input and output. This is the whole contract with the
 * application side: plain records, the pty_ functions and the event messages posted to the
 * session's reply port through the runtime's posting entry. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PTY_EXPORT __attribute__((visibility("default")))

typedef struct PtySize {
    uint32_t rows;
    uint32_t columns;
    uint32_t pixelWidth;
    uint32_t pixelHeight;
} PtySize;

typedef struct PtySpawnOptions {
    const char* program;
    const char* const* arguments;
    int32_t argumentCount;
    int32_t padding0;
    const char* const* environment;
    int32_t environmentCount;
    int32_t padding1;
    const char* workingDirectory;
    PtySize size;
    uint64_t inputWindow;
    uint64_t outputWindow;
    int64_t replyPort;
} PtySpawnOptions;

#define PTY_ERROR_MESSAGE_SIZE 256

typedef struct PtyError {
    int32_t domain;
    int32_t kind;
    int64_t code;
    char message[PTY_ERROR_MESSAGE_SIZE];
} PtyError;

typedef struct PtyDebugStats {
    int64_t counters[12];
} PtyDebugStats;

enum PtyErrorDomain {
    PTY_DOMAIN_POSIX = 1,
    PTY_DOMAIN_WIN32 = 2,
    PTY_DOMAIN_HRESULT = 3,
    PTY_DOMAIN_INTERNAL = 4,
};

enum PtyErrorKind {
    PTY_ERROR_INVALID_ARGUMENT = 1,
    PTY_ERROR_NOT_FOUND = 2,
    PTY_ERROR_PERMISSION_DENIED = 3,
    PTY_ERROR_SPAWN_FAILED = 4,
    PTY_ERROR_WORKING_DIRECTORY_FAILED = 5,
    PTY_ERROR_IO = 6,
    PTY_ERROR_CLOSED = 7,
    PTY_ERROR_UNSUPPORTED = 8,
    PTY_ERROR_OUT_OF_MEMORY = 9,
    PTY_ERROR_INTERNAL = 10,
};

enum PtyEventCode {
    PTY_EVENT_SPAWNED = 1,
    PTY_EVENT_SPAWN_FAILED = 2,
    PTY_EVENT_OUTPUT = 3,
    PTY_EVENT_OUTPUT_CLOSED = 4,
    PTY_EVENT_WRITE_COMPLETE = 5,
    PTY_EVENT_WRITABLE = 6,
    PTY_EVENT_INPUT_CLOSED = 7,
    PTY_EVENT_PROCESS_EXIT = 8,
    PTY_EVENT_ASYNC_ERROR = 9,
    PTY_EVENT_SESSION_CLOSED = 10,
};

enum PtyWriteResult {
    PTY_WRITE_ACCEPTED = 0,
    PTY_WRITE_BACKPRESSURED = 1,
    PTY_WRITE_CLOSED = 2,
    PTY_WRITE_ERROR = 3,
};

enum PtyDebugCounter {
    PTY_STAT_LIVE_SESSIONS = 0,
    PTY_STAT_REACTORS = 1,
    PTY_STAT_WORKER_KIND_1 = 2,
    PTY_STAT_WAITERS = 3,
    PTY_STAT_CLOSE_WORKERS = 4,
    PTY_STAT_WORKER_KIND_4 = 5,
    PTY_STAT_INPUT_CHUNKS = 6,
    PTY_STAT_INPUT_QUEUED_BYTES = 7,
    PTY_STAT_INPUT_INFLIGHT_BYTES = 8,
    PTY_STAT_CONSOLE_CLOSES = 9,
    PTY_STAT_CONSOLE_RELEASES = 10,
    PTY_STAT_CONSOLE_CLOSE_WORKERS = 11,
};

#define PTY_CAPABILITIES 7
#define PTY_OUTPUT_CHUNK_MAX 16384

/* Opaque; reference-counted. The caller owns one reference from a successful start until
 * pty_session_release or pty_session_abandon. */
typedef struct PtySession PtySession;

/* The runtime messaging table handed to pty_initialize_runtime_api. Entries are looked up by
 * name; the posting entry is PTY_RUNTIME_POST_ARRAY. A posting function must copy everything
 * before it returns, be callable from any thread, and return 1 when the message was queued for
 * the port and 0 when it was refused (unknown or closed port). */
#define PTY_RUNTIME_API_MAJOR 2
#define PTY_RUNTIME_POST_ARRAY "post_array_message"

enum PtyValueKind {
    PTY_VALUE_INT32 = 1,
    PTY_VALUE_INT64 = 2,
    PTY_VALUE_STRING = 3,
    PTY_VALUE_BYTES = 4,
};

typedef struct PtyRuntimeValue {
    int32_t kind;
    union {
        int32_t int32Value;
        int64_t int64Value;
        const char* string;
        struct {
            const uint8_t* data;
            uint64_t length;
        } bytes;
    } value;
} PtyRuntimeValue;

typedef struct PtyArrayMessage {
    uint32_t count;
    const PtyRuntimeValue* values;
} PtyArrayMessage;

typedef int32_t (*PtyPostArrayFunction)(int64_t port, const PtyArrayMessage* message);

typedef struct PtyRuntimeEntry {
    const char* name;
    void* function;
} PtyRuntimeEntry;

typedef struct PtyRuntimeApi {
    int32_t major;
    int32_t minor;
    uint32_t entryCount;
    const PtyRuntimeEntry* entries;
} PtyRuntimeApi;

PTY_EXPORT int32_t pty_session_start(const PtySpawnOptions* options, PtySession** session, PtyError* error);
PTY_EXPORT int64_t pty_session_pid(PtySession* session);
PTY_EXPORT int32_t pty_session_try_write(
    PtySession* session, uint64_t token, const uint8_t* data, uint64_t length, PtyError* error);
PTY_EXPORT void pty_session_ack_output(PtySession* session, uint64_t bytes);
PTY_EXPORT int32_t pty_session_resize(PtySession* session, PtySize size, PtyError* error);
PTY_EXPORT int32_t pty_session_kill(PtySession* session, PtyError* error);
PTY_EXPORT int32_t pty_session_send_signal(
    PtySession* session, int32_t signal, int32_t target, PtyError* error);
PTY_EXPORT void pty_session_discard_output(PtySession* session);
PTY_EXPORT void pty_session_begin_close(PtySession* session);
PTY_EXPORT void pty_session_release(PtySession* session);
PTY_EXPORT void pty_session_abandon(void* session);
PTY_EXPORT void pty_debug_get_stats(PtyDebugStats* stats);
PTY_EXPORT intptr_t pty_initialize_runtime_api(void* data);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(PtySize) == 16);
static_assert(offsetof(PtySize, rows) == 0 && offsetof(PtySize, columns) == 4);
static_assert(offsetof(PtySize, pixelWidth) == 8 && offsetof(PtySize, pixelHeight) == 12);
static_assert(sizeof(PtySpawnOptions) == 88);
static_assert(offsetof(PtySpawnOptions, program) == 0);
static_assert(offsetof(PtySpawnOptions, arguments) == 8);
static_assert(offsetof(PtySpawnOptions, argumentCount) == 16);
static_assert(offsetof(PtySpawnOptions, environment) == 24);
static_assert(offsetof(PtySpawnOptions, environmentCount) == 32);
static_assert(offsetof(PtySpawnOptions, workingDirectory) == 40);
static_assert(offsetof(PtySpawnOptions, size) == 48);
static_assert(offsetof(PtySpawnOptions, inputWindow) == 64);
static_assert(offsetof(PtySpawnOptions, outputWindow) == 72);
static_assert(offsetof(PtySpawnOptions, replyPort) == 80);
static_assert(sizeof(PtyError) == 272);
static_assert(offsetof(PtyError, domain) == 0 && offsetof(PtyError, kind) == 4);
static_assert(offsetof(PtyError, code) == 8 && offsetof(PtyError, message) == 16);
static_assert(sizeof(PtyDebugStats) == 96);
#endif
