/*
 * Plays the native PTY library inside the test process. Static entry points with the library's
 * signatures record what the binding asks for and answer with scripted results, while the post
 * functions build event messages and send them back to the binding. Both directions meet in
 * FakeTermwell::current, because the entry points have no parameter that leads to the fake. The
 * order matters: a fake must exist before an entry point runs, initialize must capture the post
 * function before a post can succeed, and start supplies the port that posts go to.
 */
#include "tests/pty_binding/fake_termwell.h"

#include <cstring>
#include <stdexcept>

namespace corvane::test {

// Null unless a fake is alive. The newest fake takes the slot and destroying a fake empties it, so
// two fakes with overlapping lifetimes do not work together.
FakeTermwell* FakeTermwell::current = nullptr;

// The functions are static so that their addresses can be handed out as plain symbols. The struct
// is a friend of FakeTermwell because initialize writes the private m_post.
struct FakeEntryPoints {
    static FakeTermwell& fake()
    {
        // A call that arrives with no fake alive throws instead of dereferencing null.
        if (FakeTermwell::current == nullptr)
            throw std::logic_error("no fake termwell");
        return *FakeTermwell::current;
    }

    // Copies the strings and sizes out of the options during the call, so a test can inspect them
    // after the binding has freed its arrays.
    static std::int32_t start(const ::PtySpawnOptions* options, ::PtySession** session, ::PtyError* error)
    {
        FakeTermwell& f = fake();
        f.calls << QStringLiteral("start");
        f.program = QString::fromUtf8(options->program);
        // Cleared first so that a second start replaces the earlier arguments instead of appending
        // to them.
        f.arguments.clear();
        for (int i = 0; i < options->argumentCount; ++i)
            f.arguments << QString::fromUtf8(options->arguments[i]);
        // Reads the element just past the counted ones: with two arguments this is arguments[2].
        // The binding must therefore allocate one more slot than argumentCount, and the same holds
        // for the environment.
        f.argumentsEndInNull = options->arguments[options->argumentCount] == nullptr;
        f.environment.clear();
        for (int i = 0; i < options->environmentCount; ++i)
            f.environment << QString::fromUtf8(options->environment[i]);
        f.environmentEndInNull = options->environment[options->environmentCount] == nullptr;
        f.workingDirectory = QString::fromUtf8(options->workingDirectory);
        f.size = options->size;
        f.inputWindow = options->inputWindow;
        f.outputWindow = options->outputWindow;
        // Later posts go to this port; until a start has run it is 0.
        f.port = options->replyPort;
        *error = f.startError;
        *session = f.startResult == 1 ? f.handle() : nullptr;
        // Only a startResult of 1 yields a handle. With another value the session is null, and
        // startError is copied out in both cases.
        return f.startResult;
    }
    // Leaves no entry in calls, so asking for the pid does not disturb a test that compares the
    // call list.
    static std::int64_t pid(::PtySession*) { return fake().pid; }
    static std::int32_t tryWrite(
        ::PtySession*, std::uint64_t token, const std::uint8_t*, std::uint64_t length, ::PtyError* error)
    {
        FakeTermwell& f = fake();
        // Token 3 with 5 bytes is recorded as "write 3 5"; the content itself is not kept.
        // Accepting a write posts no completion, so the test must call postWriteComplete with the
        // token.
        f.calls << QStringLiteral("write %1 %2").arg(token).arg(length);
        f.writeTokens.push_back(token);
        *error = f.writeError;
        return f.writeResult;
    }
    static void ack(::PtySession*, std::uint64_t bytes)
    {
        fake().calls << QStringLiteral("ack %1").arg(bytes);
        // Keeps a running total beside the separate entries: acks of 3 and 5 bytes leave 8 here.
        fake().acknowledged += bytes;
    }
    static std::int32_t resize(::PtySession*, ::PtySize size, ::PtyError* error)
    {
        fake().calls << QStringLiteral("resize %1 %2 %3 %4")
                            .arg(size.rows)
                            .arg(size.columns)
                            .arg(size.pixelWidth)
                            .arg(size.pixelHeight);
        *error = fake().callError;
        return fake().callResult;
    }
    // Shares callResult and callError with resize and sendSignal, so a failure scripted for one
    // applies to all three until the test resets it.
    static std::int32_t kill(::PtySession*, ::PtyError* error)
    {
        fake().calls << QStringLiteral("kill");
        *error = fake().callError;
        return fake().callResult;
    }
    static std::int32_t sendSignal(::PtySession*, std::int32_t signal, std::int32_t target, ::PtyError* error)
    {
        fake().calls << QStringLiteral("signal %1 %2").arg(signal).arg(target);
        *error = fake().callError;
        return fake().callResult;
    }
    static void discard(::PtySession*) { fake().calls << QStringLiteral("discard"); }
    static void beginClose(::PtySession*) { fake().calls << QStringLiteral("begin_close"); }
    // Frees nothing: the handle points into the fake's own m_session storage.
    static void release(::PtySession*) { fake().calls << QStringLiteral("release"); }
    static void abandon(void*) { fake().calls << QStringLiteral("abandon"); }
    static void stats(::PtyDebugStats*) { }
    static std::intptr_t initialize(void* data)
    {
        FakeTermwell& f = fake();
        // Counted before the table is checked, so a refused initialization counts too.
        ++f.initializeCalls;
        const auto* api = static_cast<const ::PtyRuntimeApi*>(data);
        // A null table or another major version returns -1 before the search, which leaves m_post
        // as it was.
        if (api == nullptr || api->major != PTY_RUNTIME_API_MAJOR)
            return -1;
        // The post function is found by name, so its position in the table does not matter. If the
        // name is absent, m_post stays unchanged and the scripted result is still returned.
        for (std::uint32_t i = 0; i < api->entryCount; ++i) {
            if (std::strcmp(api->entries[i].name, PTY_RUNTIME_POST_ARRAY) == 0)
                f.m_post = reinterpret_cast<PtyPostArrayFunction>(api->entries[i].function);
        }
        return f.initializeResult;
    }
};

FakeTermwell::FakeTermwell() { current = this; }

FakeTermwell::~FakeTermwell() { current = nullptr; }

termwell::SymbolLookup FakeTermwell::lookup() const
{
    // The lambda captures nothing. The addresses it returns find the current fake when they are
    // called, not the fake that produced the lookup.
    return [](const QString& name) -> void* {
        using E = FakeEntryPoints;
        const std::vector<std::pair<const char*, void*>> table {
            { "pty_session_start", reinterpret_cast<void*>(&E::start) },
            { "pty_session_pid", reinterpret_cast<void*>(&E::pid) },
            { "pty_session_try_write", reinterpret_cast<void*>(&E::tryWrite) },
            { "pty_session_ack_output", reinterpret_cast<void*>(&E::ack) },
            { "pty_session_resize", reinterpret_cast<void*>(&E::resize) },
            { "pty_session_kill", reinterpret_cast<void*>(&E::kill) },
            { "pty_session_send_signal", reinterpret_cast<void*>(&E::sendSignal) },
            { "pty_session_discard_output", reinterpret_cast<void*>(&E::discard) },
            { "pty_session_begin_close", reinterpret_cast<void*>(&E::beginClose) },
            { "pty_session_release", reinterpret_cast<void*>(&E::release) },
            { "pty_session_abandon", reinterpret_cast<void*>(&E::abandon) },
            { "pty_debug_get_stats", reinterpret_cast<void*>(&E::stats) },
            { "pty_initialize_runtime_api", reinterpret_cast<void*>(&E::initialize) },
        };
        for (const auto& [symbol, address] : table) {
            if (name == QLatin1String(symbol))
                return address;
        }
        // Thrown rather than returning null, so a symbol missing from the table stops the test at
        // the lookup.
        throw std::runtime_error("unknown symbol");
    };
}

termwell::FfiPtyDriver::LibraryOpener FakeTermwell::opener() const
{
    return [lookup = lookup()] { return lookup; };
}

// Returns false in two cases: no post function has been captured yet, or the runtime answered
// something other than 1.
bool FakeTermwell::postValues(const std::vector<::PtyRuntimeValue>& values)
{
    if (m_post == nullptr)
        return false;
    // The message only borrows the storage of values, which stays valid for the length of this
    // call.
    const ::PtyArrayMessage message { static_cast<std::uint32_t>(values.size()), values.data() };
    return m_post(port, &message) == 1;
}

bool FakeTermwell::postSpawned(std::int64_t capabilities)
{
    return postValues({ int32Value(PTY_EVENT_SPAWNED), int64Value(pid), int64Value(capabilities) });
}

bool FakeTermwell::postSpawnFailed(
    std::int32_t domain, std::int32_t kind, std::int64_t code, const char* message)
{
    return postValues({ int32Value(PTY_EVENT_SPAWN_FAILED), int32Value(domain), int32Value(kind),
        int64Value(code), stringValue(message) });
}

bool FakeTermwell::postOutput(const QByteArray& bytes)
{
    return postValues({ int32Value(PTY_EVENT_OUTPUT), bytesValue(bytes) });
}

bool FakeTermwell::postOutputClosed() { return postValues({ int32Value(PTY_EVENT_OUTPUT_CLOSED) }); }

bool FakeTermwell::postWriteComplete(std::uint64_t token)
{
    // The cast keeps the token's bits, so a token above the signed 64-bit maximum travels as a
    // negative number.
    return postValues({ int32Value(PTY_EVENT_WRITE_COMPLETE), int64Value(static_cast<std::int64_t>(token)) });
}

bool FakeTermwell::postWritable() { return postValues({ int32Value(PTY_EVENT_WRITABLE) }); }

bool FakeTermwell::postInputClosed()
{
    // The error is fixed to one POSIX I/O failure with code 5. A test that needs another error can
    // build the message with postValues.
    return postValues({ int32Value(PTY_EVENT_INPUT_CLOSED), int32Value(PTY_DOMAIN_POSIX),
        int32Value(PTY_ERROR_IO), int64Value(5), stringValue("reading PTY input failed") });
}

bool FakeTermwell::postExit(std::int32_t kind, std::int64_t value)
{
    return postValues({ int32Value(PTY_EVENT_PROCESS_EXIT), int32Value(kind), int64Value(value) });
}

bool FakeTermwell::postAsyncError(
    std::int32_t domain, std::int32_t kind, std::int64_t code, const char* message)
{
    return postValues({ int32Value(PTY_EVENT_ASYNC_ERROR), int32Value(domain), int32Value(kind),
        int64Value(code), stringValue(message) });
}

bool FakeTermwell::postSessionClosed() { return postValues({ int32Value(PTY_EVENT_SESSION_CLOSED) }); }

// Compares whole entries: count("ack 5") does not include "ack 50", and count("write") finds
// nothing because write entries carry their token and length.
int FakeTermwell::count(const QString& call) const { return static_cast<int>(calls.count(call)); }

::PtyError nativeError(std::int32_t domain, std::int32_t kind, std::int64_t code, const char* message)
{
    ::PtyError error {};
    error.domain = domain;
    error.kind = kind;
    error.code = code;
    // Longer text is cut to leave one byte free. The struct was zeroed above, so that last byte is
    // the terminator.
    std::strncpy(error.message, message, sizeof(error.message) - 1);
    return error;
}

::PtyRuntimeValue int32Value(std::int32_t value)
{
    ::PtyRuntimeValue result {};
    result.kind = PTY_VALUE_INT32;
    result.value.int32Value = value;
    return result;
}

::PtyRuntimeValue int64Value(std::int64_t value)
{
    ::PtyRuntimeValue result {};
    result.kind = PTY_VALUE_INT64;
    result.value.int64Value = value;
    return result;
}

::PtyRuntimeValue stringValue(const char* text)
{
    ::PtyRuntimeValue result {};
    result.kind = PTY_VALUE_STRING;
    // Stores the pointer, not a copy, so the text must live until the post returns.
    result.value.string = text;
    return result;
}

::PtyRuntimeValue bytesValue(const QByteArray& bytes)
{
    ::PtyRuntimeValue result {};
    result.kind = PTY_VALUE_BYTES;
    // Points into the array's buffer, so the array must be neither changed nor destroyed before
    // the post returns.
    result.value.bytes.data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    result.value.bytes.length = static_cast<std::uint64_t>(bytes.size());
    return result;
}

} // namespace corvane::test
