// Runs one program in a termwell session and prints every event the library posts, then the
// exit record:  termwell_demo [--size ROWSxCOLUMNS] -- program [arguments...]
#include "termwell.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Starts a program in a session and turns the library's callbacks into printed lines. The
// library's threads copy each message into a shared queue guarded by a mutex, and the main thread
// takes them out one at a time, prints them and acknowledges output. The runtime API must be
// initialized before the session starts. Closing begins once the spawn has failed, or the process
// has exited and its output has closed, and the session is released only after its closed event
// has arrived.
extern char** environ;

namespace {

// An owned copy of one message element, which stays usable after the callback returns. kind
// decides which field holds data: number for both integer widths, text for strings and raw bytes.
// For other kinds, number stays 0 and text stays empty.
struct Value {
    int32_t kind = 0;
    int64_t number = 0;
    std::string text;
};

// Guards events, which the library's threads fill and the main thread empties.
std::mutex mutex;
std::condition_variable arrived;
std::deque<std::vector<Value>> events;

// Runs on the library's threads: copy and hand over, never call back into the library.
int32_t postArray(int64_t, const PtyArrayMessage* message)
{
    // The copy is built before the lock is taken, so the lock is held only for the move into the
    // queue.
    std::vector<Value> event;
    for (uint32_t i = 0; i < message->count; ++i) {
        const PtyRuntimeValue& v = message->values[i];
        Value copy;
        copy.kind = v.kind;
        if (v.kind == PTY_VALUE_INT32)
            copy.number = v.value.int32Value;
        else if (v.kind == PTY_VALUE_INT64)
            copy.number = v.value.int64Value;
        else if (v.kind == PTY_VALUE_STRING)
            copy.text = v.value.string;
        else if (v.kind == PTY_VALUE_BYTES)
            copy.text.assign(reinterpret_cast<const char*>(v.value.bytes.data), v.value.bytes.length);
        event.push_back(std::move(copy));
    }
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    arrived.notify_one();
    return 1;
}

// Makes bytes printable on one line: a tab becomes \x09 and a newline becomes \n. Reading them as
// unsigned char keeps bytes from 0x80 up out of the control range, so UTF-8 text passes through
// unchanged.
std::string quoted(const std::string& bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// Expects at least five elements: the event code, then domain, kind, code and message. Values 1,
// 2, 2 and "gone" give: posix/notFound code 2 "gone". A negative number becomes a huge size_t, so
// it prints "?" like any other index outside the tables.
std::string errorText(const std::vector<Value>& e)
{
    static const char* domains[] = { "none", "posix", "win32", "hresult", "internal" };
    static const char* kinds[] = { "none", "invalidArgument", "notFound", "permissionDenied", "spawnFailed",
        "workingDirectoryFailed", "io", "closed", "unsupported", "outOfMemory", "internal" };
    auto domain = static_cast<size_t>(e[1].number);
    auto kind = static_cast<size_t>(e[2].number);
    return std::string(domain < 5 ? domains[domain] : "?") + "/" + (kind < 11 ? kinds[kind] : "?") + " code "
        + std::to_string(e[3].number) + " " + quoted(e[4].text);
}

int usage()
{
    std::fprintf(stderr, "usage: termwell_demo [--size ROWSxCOLUMNS] -- program [arguments...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    PtySize size { 24, 80, 0, 0 };
    int at = 1;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
        // Both numbers must parse: 30x100 sets 30 rows and 100 columns. The extra increment skips
        // the value, and the loop's own increment skips the flag.
        if (std::strcmp(argv[at], "--size") == 0 && at + 1 < argc
            && std::sscanf(argv[at + 1], "%ux%u", &size.rows, &size.columns) == 2)
            ++at;
        else
            return usage();
    }
    // Catches both a missing "--" and one with nothing after it.
    if (at + 1 >= argc)
        return usage();

    // Static, so the table and the callback entry stay valid for the rest of the run even if the
    // library keeps the pointers.
    static const PtyRuntimeEntry entries[]
        = { { PTY_RUNTIME_POST_ARRAY, reinterpret_cast<void*>(&postArray) } };
    static const PtyRuntimeApi api { PTY_RUNTIME_API_MAJOR, 0, 1, entries };
    if (pty_initialize_runtime_api(const_cast<PtyRuntimeApi*>(&api)) != 0)
        return 1;

    int environmentCount = 0;
    while (environ[environmentCount])
        ++environmentCount;
    PtySpawnOptions options {};
    // For "-- ls -l", at is 1 and argc is 4: the program is argv[2], and the arguments start at
    // argv[3] with a count of 1. The program's name is not repeated among the arguments.
    options.program = argv[at + 1];
    options.arguments = argv + at + 2;
    options.argumentCount = argc - at - 2;
    options.environment = environ;
    options.environmentCount = environmentCount;
    options.size = size;
    options.inputWindow = 1 << 20;
    options.outputWindow = 256 * 1024;
    // postArray ignores its port argument, so this number does not affect where events go.
    options.replyPort = 1;
    PtySession* session = nullptr;
    PtyError error;
    // A failure reported here ends the program before the event loop. A spawn failure can also
    // arrive later as an event, which the loop handles.
    if (!pty_session_start(&options, &session, &error)) {
        std::printf("start failed: domain %d kind %d code %lld \"%s\"\n", error.domain, error.kind,
            static_cast<long long>(error.code), error.message);
        return 1;
    }

    bool exited = false, outputClosed = false, failed = false, closing = false;
    // Stays -1 until a process exit event arrives, which is how the end of main knows whether
    // there is a record.
    int32_t exitKind = -1;
    int64_t exitValue = 0;
    for (;;) {
        std::vector<Value> e;
        {
            std::unique_lock lock(mutex);
            // The condition covers spurious wake-ups and events queued before this wait began. The
            // lock ends with the block, so printing never holds up postArray.
            arrived.wait(lock, [] { return !events.empty(); });
            e = std::move(events.front());
            events.pop_front();
        }
        int32_t code = static_cast<int32_t>(e[0].number);
        switch (code) {
        case PTY_EVENT_SPAWNED:
            std::printf("event 1 spawned: pid %lld, capabilities %lld\n", static_cast<long long>(e[1].number),
                static_cast<long long>(e[2].number));
            break;
        case PTY_EVENT_SPAWN_FAILED:
            std::printf("event 2 spawn failed: %s\n", errorText(e).c_str());
            failed = true;
            break;
        case PTY_EVENT_OUTPUT:
            std::printf("event 3 output, %zu bytes: %s\n", e[1].text.size(), quoted(e[1].text).c_str());
            // Acknowledges the number of bytes received, not the length of the quoted text, which
            // escaping can make longer.
            pty_session_ack_output(session, e[1].text.size());
            break;
        case PTY_EVENT_OUTPUT_CLOSED:
            std::printf("event 4 output closed\n");
            outputClosed = true;
            break;
        case PTY_EVENT_WRITE_COMPLETE:
            std::printf("event 5 write complete: token %lld\n", static_cast<long long>(e[1].number));
            break;
        case PTY_EVENT_WRITABLE:
            std::printf("event 6 writable\n");
            break;
        case PTY_EVENT_INPUT_CLOSED:
            std::printf("event 7 input closed: %s\n", errorText(e).c_str());
            break;
        case PTY_EVENT_PROCESS_EXIT:
            exitKind = static_cast<int32_t>(e[1].number);
            exitValue = e[2].number;
            std::printf("event 8 process exit: %s %lld\n", exitKind == 0 ? "exit status" : "signal",
                static_cast<long long>(exitValue));
            exited = true;
            break;
        case PTY_EVENT_ASYNC_ERROR:
            std::printf("event 9 async error: %s\n", errorText(e).c_str());
            break;
        case PTY_EVENT_SESSION_CLOSED:
            std::printf("event 10 session closed\n");
            break;
        default:
            std::printf("event %d (unknown)\n", code);
        }
        std::fflush(stdout);
        // A break inside the switch leaves only the switch, so the loop's end is tested separately
        // here.
        if (code == PTY_EVENT_SESSION_CLOSED)
            break;
        // Exit and output closing may come in either order, and waiting for both lets output that
        // arrives after the exit still be printed. The closing flag keeps the close request to a
        // single call.
        if (!closing && (failed || (exited && outputClosed))) {
            closing = true;
            pty_session_begin_close(session);
        }
    }
    pty_session_release(session);
    // The result tells whether an exit record was received, not how the program fared: one that
    // exits with status 3 or dies from a signal still gives 0 here.
    if (exitKind < 0) {
        std::printf("exit record: none\n");
        return 1;
    }
    std::printf("exit record: kind %d (%s), value %lld\n", exitKind, exitKind == 0 ? "exited" : "signalled",
        static_cast<long long>(exitValue));
    return 0;
}
