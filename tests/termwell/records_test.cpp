// The C interface itself: error records, size checks, the input queue, and the shared library's
// exported surface, loaded the way the application loads it.
#include "support/session_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <set>
#include <string>

namespace termwell::test {
namespace {

TEST(termwell_records, errorMessagesAreCutAt255Bytes)
{
    PtyError error;
    std::string longText(300, 'x');
    pty_error_set(&error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INTERNAL, 0, longText.c_str());
    EXPECT_EQ(std::strlen(error.message), 255u);

    // The 300-byte context already fills the message, so the system text is cut off entirely;
    // domain and code still identify the error.
    pty_error_set_errno(&error, PTY_ERROR_IO, ENOENT, longText.c_str());
    EXPECT_EQ(std::strlen(error.message), 255u);
    EXPECT_EQ(error.domain, PTY_DOMAIN_POSIX);
    EXPECT_EQ(error.code, ENOENT);
}

TEST(termwell_records, errnoMessagesCarryTheSystemText)
{
    PtyError error;
    // The context and the system text are joined by a colon and a space.
    pty_error_set_errno(&error, PTY_ERROR_IO, EPIPE, "PTY input closed");
    EXPECT_STREQ(error.message, "PTY input closed: Broken pipe");
    // An empty context drops the separator too, leaving the system text alone.
    pty_error_set_errno(&error, PTY_ERROR_IO, EPIPE, "");
    EXPECT_STREQ(error.message, "Broken pipe");
    pty_error_clear(&error);
    EXPECT_EQ(error.domain, 0);
    EXPECT_EQ(error.kind, 0);
    EXPECT_EQ(error.code, 0);
    EXPECT_STREQ(error.message, "");
}

TEST(termwell_records, sizeValidityBounds)
{
    struct Row {
        PtySize size;
        bool valid;
    };
    // Rows and columns run from 1 to 32767 and pixel sizes from 0 to 65535, where 0 is allowed.
    // Each refused row breaks a single limit, so a failure points at the check that is wrong.
    const Row rows[] = {
        { { 1, 1, 0, 0 }, true },
        { { 32767, 32767, 65535, 65535 }, true },
        { { 0, 80, 0, 0 }, false },
        { { 24, 0, 0, 0 }, false },
        { { 32768, 80, 0, 0 }, false },
        { { 24, 32768, 0, 0 }, false },
        { { 24, 80, 65536, 0 }, false },
        { { 24, 80, 0, 65536 }, false },
    };
    for (const Row& row : rows) {
        // The C function returns an integer, and only exactly 1 counts as valid here.
        EXPECT_EQ(pty_size_is_valid(row.size) == 1, row.valid)
            << row.size.rows << "x" << row.size.columns << " " << row.size.pixelWidth << "x"
            << row.size.pixelHeight;
    }
}

TEST(termwell_write_queue, windowBoundsQueuedAndInFlightBytesTogether)
{
    PtyWriteQueue queue;
    // The window is 10 bytes, and the sums below all work against that number.
    ASSERT_EQ(pty_write_queue_init(&queue, 10), 1);
    const uint8_t bytes[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    // An empty write is accepted but leaves no chunk behind: the first dequeue below yields token
    // 7, not 1.
    EXPECT_EQ(pty_write_queue_try_enqueue(&queue, bytes, 0, 1), PTY_WRITE_ACCEPTED);
    EXPECT_EQ(pty_write_queue_try_enqueue(&queue, nullptr, 3, 1), PTY_WRITE_ERROR);
    // Eleven bytes can never fit a window of 10, yet the answer is backpressure and not an error.
    EXPECT_EQ(pty_write_queue_try_enqueue(&queue, bytes, 11, 1), PTY_WRITE_BACKPRESSURED);
    EXPECT_EQ(pty_write_queue_try_enqueue(&queue, bytes, 6, 7), PTY_WRITE_ACCEPTED);
    // 6 + 4 fills the window exactly, so the single byte that follows is turned away.
    EXPECT_EQ(pty_write_queue_try_enqueue(&queue, bytes, 4, 8), PTY_WRITE_ACCEPTED);
    EXPECT_EQ(pty_write_queue_try_enqueue(&queue, bytes, 1, 9), PTY_WRITE_BACKPRESSURED);

    // Dequeuing moves the 6 bytes from queued to in flight; the total stays 10, so no room is
    // gained yet.
    PtyWriteChunk* chunk = pty_write_queue_dequeue(&queue);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->token, 7u);
    EXPECT_EQ(pty_write_queue_queued_bytes(&queue), 4u);
    EXPECT_EQ(pty_write_queue_inflight_bytes(&queue), 6u);
    // A partial write goes back to the head with its offset; the written bytes leave the window.
    chunk->written = 2;
    EXPECT_EQ(pty_write_queue_requeue_front(&queue, chunk), PTY_WRITE_ACCEPTED);
    // The 4 unwritten bytes of token 7 join the 4 of token 8, leaving 2 of the 10 free, which the
    // next enqueue takes.
    EXPECT_EQ(pty_write_queue_queued_bytes(&queue), 8u);
    EXPECT_EQ(pty_write_queue_inflight_bytes(&queue), 0u);
    EXPECT_EQ(pty_write_queue_try_enqueue(&queue, bytes, 2, 10), PTY_WRITE_ACCEPTED);

    chunk = pty_write_queue_dequeue(&queue);
    ASSERT_NE(chunk, nullptr);
    // Token 7 comes out again ahead of token 8, which keeps the byte stream in order.
    EXPECT_EQ(chunk->token, 7u);
    EXPECT_EQ(chunk->inflight, 4u);
    // The chunk keeps its full buffer and only its offset moves, so the remaining 4 bytes start at
    // the third byte of the original input.
    EXPECT_EQ(std::memcmp(chunk->data + chunk->written, bytes + 2, 4), 0);
    chunk->written = 7; // an offset past the end is refused, not requeued
    EXPECT_EQ(pty_write_queue_requeue_front(&queue, chunk), PTY_WRITE_ERROR);
    // The refused requeue left the chunk with the caller, so it can be corrected to its full
    // length of 6 and completed.
    chunk->written = 6;
    pty_write_queue_complete_chunk(&queue, chunk);
    // Tokens 8 and 10 remain, with 4 + 2 bytes.
    EXPECT_EQ(pty_write_queue_pending_bytes(&queue), 6u);

    PtyDebugStats stats {};
    // The call names no queue, so these exact counts hold only while no other queue has chunks
    // waiting.
    pty_debug_get_stats(&stats);
    EXPECT_EQ(stats.counters[PTY_STAT_INPUT_CHUNKS], 2);
    EXPECT_EQ(stats.counters[PTY_STAT_INPUT_QUEUED_BYTES], 6);
    EXPECT_EQ(stats.counters[PTY_STAT_INPUT_INFLIGHT_BYTES], 0);
    pty_write_queue_dispose(&queue);
    pty_debug_get_stats(&stats);
    EXPECT_EQ(stats.counters[PTY_STAT_INPUT_CHUNKS], 0);
    EXPECT_EQ(stats.counters[PTY_STAT_INPUT_QUEUED_BYTES], 0);
    EXPECT_EQ(pty_write_queue_pending_bytes(&queue), 0u);
    // One byte would fit the window easily; a disposed queue answers with an error so that a
    // caller does not wait for room.
    EXPECT_EQ(pty_write_queue_try_enqueue(&queue, bytes, 1, 1), PTY_WRITE_ERROR);
}

TEST(termwell_records, sharedLibraryExportsOnlyPtyFunctions)
{
    std::string command = "nm -D --defined-only '" TERMWELL_SHARED_LIBRARY "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // Each scan width is one below its buffer size, leaving space for the terminator. Lines
        // without all three of address, type and name are skipped.
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3)
            names.insert(name);
    }
    // popen() succeeds once the shell starts, so a missing nm or an unreadable library shows only
    // in this exit status.
    ASSERT_EQ(pclose(pipe), 0);
    for (const std::string& name : names) {
        // Sanitizer builds add the toolchain's reserved double-underscore names.
        if (name.rfind("__", 0) == 0 || name == "_init" || name == "_fini")
            continue;
        EXPECT_EQ(name.rfind("pty_", 0), 0u) << name;
    }
    // The loop above limits what may be exported; this one makes sure the listed entry points
    // really are.
    for (const char* name : { "pty_session_start", "pty_session_pid", "pty_session_try_write",
             "pty_session_ack_output", "pty_session_resize", "pty_session_kill", "pty_session_send_signal",
             "pty_session_discard_output", "pty_session_begin_close", "pty_session_release",
             "pty_session_abandon", "pty_debug_get_stats", "pty_initialize_runtime_api" })
        EXPECT_EQ(names.count(name), 1u) << name;
    // This name begins with pty_ and would pass the prefix check, so it needs a check of its own.
    EXPECT_EQ(names.count("pty_test_hooks"), 0u);
}

// A private copy of the shared library, loaded the way the application loads it: it starts
// without a runtime, so the checks on its initialiser and on a missing posting entry hold here.
struct LoadedLibrary {
    // RTLD_NOW makes an unresolved symbol fail here and not in mid-session; RTLD_LOCAL keeps the
    // library's names from serving later symbol lookups by others.
    LoadedLibrary() { handle = dlopen(TERMWELL_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
    ~LoadedLibrary()
    {
        // Never unloaded: its detached threads may still be on their way out.
    }
    // The cast cannot check the type, so callers derive it with decltype from the declared
    // function. A name that is not found gives null.
    template <typename Function> Function* symbol(const char* name)
    {
        return reinterpret_cast<Function*>(dlsym(handle, name));
    }
    void* handle;
};

TEST(termwell_records, sharedLibraryRunsASessionThroughItsRuntimeTable)
{
    // Taken before the library is loaded, so that the comparison at the end covers everything the
    // session opened.
    Resources before = currentResources();
    LoadedLibrary library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    // Every call that must reach this copy goes through a looked-up pointer; calling
    // pty_session_start directly would not use the handle.
    auto* start = library.symbol<decltype(pty_session_start)>("pty_session_start");
    auto* initialize = library.symbol<decltype(pty_initialize_runtime_api)>("pty_initialize_runtime_api");
    auto* beginClose = library.symbol<decltype(pty_session_begin_close)>("pty_session_begin_close");
    auto* release = library.symbol<decltype(pty_session_release)>("pty_session_release");
    auto* stats = library.symbol<decltype(pty_debug_get_stats)>("pty_debug_get_stats");
    ASSERT_TRUE(start && initialize && beginClose && release && stats);

    SessionRun run;
    const char* arguments[] = { "-c", "exit 3", nullptr };
    const char* environment[] = { "PATH=/usr/bin:/bin", nullptr };
    PtySpawnOptions options {};
    options.program = "sh";
    options.arguments = arguments;
    // Counts "-c" and the script but not the closing null.
    options.argumentCount = 2;
    options.environment = environment;
    options.environmentCount = 1;
    options.size = { 24, 80, 0, 0 };
    options.inputWindow = 1 << 20;
    options.outputWindow = 256 * 1024;
    options.replyPort = run.port;
    // A non-null dummy, so that the null check below proves a failed start clears the output
    // pointer.
    PtySession* session = reinterpret_cast<PtySession*>(0x1);
    PtyError error;
    EXPECT_EQ(start(&options, &session, &error), 0);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(error.domain, PTY_DOMAIN_INTERNAL);
    EXPECT_EQ(error.kind, PTY_ERROR_INTERNAL);
    EXPECT_EQ(error.code, 0);
    EXPECT_NE(std::string(error.message).find("runtime messaging API is unavailable"), std::string::npos);

    PtyRuntimeEntry entries[] = { { PTY_RUNTIME_POST_ARRAY, reinterpret_cast<void*>(&TestRuntime::post) } };
    // The entry is usable and only the leading version number differs from the accepted 2, so the
    // refusal can come from nothing else.
    PtyRuntimeApi wrongMajor { 1, 0, 1, entries };
    EXPECT_EQ(initialize(&wrongMajor), -1);
    // A table without entries is accepted, but start still fails because there is no function to
    // post events with.
    PtyRuntimeApi withoutPosting { 2, 0, 0, nullptr };
    EXPECT_EQ(initialize(&withoutPosting), 0);
    EXPECT_EQ(start(&options, &session, &error), 0);
    // Initialising again with a fuller table takes effect, as the successful start below shows.
    PtyRuntimeApi api { 2, 0, 1, entries };
    EXPECT_EQ(initialize(&api), 0);

    ASSERT_EQ(start(&options, &session, &error), 1) << error.message;
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_INPUT_CLOSED));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_PROCESS_EXIT));
    // The process-exit event carries the exit status at index 2, here the 3 from "exit 3".
    EXPECT_EQ(run.first(PTY_EVENT_PROCESS_EXIT)->int64At(2), 3);
    beginClose(session);
    // The session is released only after its closed event has arrived, and that event must also be
    // the last one posted.
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_SESSION_CLOSED));
    release(session);
    EXPECT_EQ(run.codes().back(), PTY_EVENT_SESSION_CLOSED);
    PtyDebugStats counters {};
    // The live count may drop a little after release() returns, so it is polled about every
    // millisecond, up to 2000 times, before the check.
    for (int i = 0; i < 2000; ++i) {
        stats(&counters);
        if (counters.counters[PTY_STAT_LIVE_SESSIONS] == 0)
            break;
        usleep(1000);
    }
    EXPECT_EQ(counters.counters[PTY_STAT_LIVE_SESSIONS], 0);
    EXPECT_EQ(leftOverSince(before), "");
}

} // namespace
} // namespace termwell::test
