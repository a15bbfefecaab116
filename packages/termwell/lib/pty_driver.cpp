/*
 * Loads the native terminal library at run time, binds its functions and starts sessions with
 * them. A spawn validates its options, binds and initializes the library if that has not happened
 * yet, opens a port for the session's events, makes the native start call and then waits for the
 * spawn result. Symbols come from the bundled library or from one named in the environment.
 * Library handles, bound functions and the initialized flag are kept for reuse, and each is stored
 * only after its step succeeded, so a failed step can be tried again.
 */
#include "packages/termwell/lib/pty_driver.h"

#include "packages/termwell/lib/port_registry.h"
#include "packages/termwell/lib/pty_exception.h"

#include <QFileInfo>

#include <array>
#include <dlfcn.h>

namespace termwell {

namespace {

// The address stays null until the first successful lookup of the name and is reused from then on.
struct BundledSymbol {
    const char* name;
    int arguments;
    void* address;
};

// The library's exported entry points, in the order names are compared.
std::array<BundledSymbol, 13>& bundledSymbols()
{
    static std::array<BundledSymbol, 13> symbols { {
        { "pty_session_start", 3, nullptr },
        { "pty_session_pid", 1, nullptr },
        { "pty_session_try_write", 5, nullptr },
        { "pty_session_ack_output", 2, nullptr },
        { "pty_session_resize", 3, nullptr },
        { "pty_session_kill", 2, nullptr },
        { "pty_session_send_signal", 4, nullptr },
        { "pty_session_discard_output", 1, nullptr },
        { "pty_session_begin_close", 1, nullptr },
        { "pty_session_release", 1, nullptr },
        { "pty_session_abandon", 1, nullptr },
        { "pty_debug_get_stats", 1, nullptr },
        { "pty_initialize_runtime_api", 1, nullptr },
    } };
    return symbols;
}

// Reading dlerror also clears it, so this must be called once, straight after the loader call that
// failed.
QString loaderError()
{
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// Opened once and kept for the life of the process; a failed open is retried next time.
void* openLibraryFile(const QString& path)
{
    // RTLD_NOW makes unresolved functions fail here, where the error can be reported, instead of
    // at their first call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded
    // later.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw LibraryLoadError(
            QStringLiteral("Failed to load dynamic library '%1': %2").arg(path, loaderError()));
    return handle;
}

void* resolve(void* library, const QString& symbolName)
{
    // Clears any older error, so that the text reported below belongs to this lookup.
    dlerror();
    void* address = dlsym(library, symbolName.toUtf8().constData());
    if (address == nullptr)
        throw LibraryLoadError(
            QStringLiteral("Failed to lookup symbol '%1': %2").arg(symbolName, loaderError()));
    return address;
}

// The function type comes from the slot alone and nothing compares it with the name. A name paired
// with the wrong slot would compile and then be called with the wrong signature.
template <typename Function> void bindSymbol(Function& slot, const SymbolLookup& lookup, const char* name)
{
    slot = reinterpret_cast<Function>(lookup(QString::fromLatin1(name)));
}

} // namespace

// Asks the loader which binary holds this very function and looks in that binary's folder, so the
// result does not depend on where the process was started by way of a search path.
QString bundledLibraryPath()
{
    Dl_info info {};
    QString folder;
    if (dladdr(reinterpret_cast<void*>(&bundledLibraryPath), &info) != 0 && info.dli_fname != nullptr)
        folder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    return folder + QLatin1Char('/') + QStringLiteral(CORVANE_TERMWELL_DEFAULT_NAME);
}

// The name is checked against the table before anything is loaded, so an unknown name raises
// InvalidArgumentError without opening the library. The library itself is opened by the first
// lookup of a known name.
void* lookupBundledSymbol(const QString& symbolName)
{
    static void* library = nullptr;
    for (BundledSymbol& symbol : bundledSymbols()) {
        if (symbolName != QLatin1String(symbol.name))
            continue;
        if (symbol.address == nullptr) {
            if (library == nullptr)
                library = openLibraryFile(bundledLibraryPath());
            symbol.address = resolve(library, symbolName);
        }
        return symbol.address;
    }
    throw InvalidArgumentError(
        QStringLiteral("symbolName"), QStringLiteral("is not exported by termwell"), symbolName);
}

// An unset or empty variable selects the bundled library, which is not opened until a symbol is
// asked for. A given path is opened at once, so a bad path raises here, and its symbols are looked
// up without the table check.
SymbolLookup openPtyLibrary()
{
    const QString path = qEnvironmentVariable("TERMWELL_LIBRARY");
    if (path.isEmpty())
        return lookupBundledSymbol;
    void* library = openLibraryFile(path);
    return [library](const QString& symbolName) { return resolve(library, symbolName); };
}

FfiPtyDriver& FfiPtyDriver::instance()
{
    static auto* driver = new FfiPtyDriver; // kept for the life of the process, as the library is
    return *driver;
}

// The opener is only stored; it first runs in bindings(), so making a driver loads nothing.
FfiPtyDriver::FfiPtyDriver(LibraryOpener openLibrary)
    : m_openLibrary(std::move(openLibrary))
{
}

const NativePtyApi& FfiPtyDriver::bindings()
{
    if (m_bindings)
        return *m_bindings;
    const SymbolLookup lookup = m_openLibrary();
    NativePtyApi api;
    bindSymbol(api.sessionStart, lookup, "pty_session_start");
    bindSymbol(api.sessionPid, lookup, "pty_session_pid");
    bindSymbol(api.sessionTryWrite, lookup, "pty_session_try_write");
    bindSymbol(api.sessionAckOutput, lookup, "pty_session_ack_output");
    bindSymbol(api.sessionResize, lookup, "pty_session_resize");
    bindSymbol(api.sessionKill, lookup, "pty_session_kill");
    bindSymbol(api.sessionSendSignal, lookup, "pty_session_send_signal");
    bindSymbol(api.sessionDiscardOutput, lookup, "pty_session_discard_output");
    bindSymbol(api.sessionBeginClose, lookup, "pty_session_begin_close");
    bindSymbol(api.sessionRelease, lookup, "pty_session_release");
    bindSymbol(api.initializeRuntimeApi, lookup, "pty_initialize_runtime_api");
    bindSymbol(api.sessionAbandon, lookup, "pty_session_abandon");
    // Stored only once all the slots are filled. If a lookup raises, the half-filled table is
    // discarded and the next call runs the opener again.
    m_bindings = api;
    return *m_bindings;
}

void FfiPtyDriver::ensureInitialized()
{
    if (m_initialized)
        return;
    const NativePtyApi& api = bindings();
    // Here 0 means success, unlike the start call, which returns 1. This must come before any
    // session starts, because the library posts its events through the table handed over here.
    if (api.initializeRuntimeApi(runtimeApiData()) != 0)
        throw StateError(QStringLiteral("Failed to initialize native PTY bindings"));
    m_initialized = true;
}

// The options are taken by value so that they live in the coroutine's frame across the wait.
// Errors, even from validation, reach the caller when it awaits the task.
QCoro::Task<std::unique_ptr<PtySession>> FfiPtyDriver::spawn(PtySpawnOptions options)
{
    options.validate();
    ensureInitialized();
    const auto environment = buildEnvironment(options.environment);
    std::unique_ptr<FfiPtySession> session = startNative(options, environment);
    // Events posted between the start call and this line are not lost, as a port without a
    // listener queues them.
    session->attach();
    co_await session->waitForSpawn();
    co_return std::unique_ptr<PtySession>(std::move(session));
}

// Returns a session that is started but not yet attached. The port belongs to the calling thread,
// whose event loop must run for the session's events to be delivered.
std::unique_ptr<FfiPtySession> FfiPtyDriver::startNative(
    const PtySpawnOptions& options, const std::vector<std::pair<QString, QString>>& environment)
{
    const NativePtyApi& api = bindings();
    const std::int64_t port = PortRegistry::instance().open();
    try {
        // Everything here lives only for the start call: the library copies every string.
        const QByteArray program = options.executable.toUtf8();
        std::vector<QByteArray> arguments;
        for (const QString& argument : options.arguments)
            arguments.push_back(argument.toUtf8());
        std::vector<QByteArray> entries;
        // A key PATH with the value /bin becomes the single entry PATH=/bin.
        for (const auto& [key, value] : environment)
            entries.push_back((key + QLatin1Char('=') + value).toUtf8());
        const QByteArray workingDirectory = options.workingDirectory.toUtf8();

        // These arrays only borrow pointers from the byte arrays above, which must stay alive and
        // unchanged until the start call returns.
        std::vector<const char*> argumentVector;
        for (const QByteArray& argument : arguments)
            argumentVector.push_back(argument.constData());
        // The closing null is not included in the count passed below: two arguments give three
        // pointers and a count of 2. It also leaves a valid array when there are no arguments.
        argumentVector.push_back(nullptr);
        std::vector<const char*> environmentVector;
        for (const QByteArray& entry : entries)
            environmentVector.push_back(entry.constData());
        environmentVector.push_back(nullptr);

        ::PtySpawnOptions native {};
        native.program = program.constData();
        native.arguments = argumentVector.data();
        native.argumentCount = static_cast<std::int32_t>(arguments.size());
        native.environment = environmentVector.data();
        native.environmentCount = static_cast<std::int32_t>(entries.size());
        native.workingDirectory = workingDirectory.constData();
        // Rows go first: 24 rows by 80 columns is passed as 24, 80, 0, 0.
        native.size = ::PtySize { static_cast<std::uint32_t>(options.size.rows),
            static_cast<std::uint32_t>(options.size.columns), 0, 0 };
        native.inputWindow = options.inputWindowBytes;
        native.outputWindow = options.outputWindowBytes;
        native.replyPort = port;

        ::PtySession* handle = nullptr;
        ::PtyError record {};
        // Both the return value and the handle are checked, so a session object is never built
        // around a null handle.
        if (api.sessionStart(&native, &handle, &record) != 1 || handle == nullptr)
            throw PtySpawnException(QStringLiteral("Starting PTY session failed"), readNativeError(record));
        return std::make_unique<FfiPtySession>(api, handle, port, options.inputWindowBytes);
    } catch (...) {
        // No session owns the port on this path, so it is closed here; otherwise its registry
        // entry would remain.
        PortRegistry::instance().close(port);
        throw;
    }
}

QCoro::Task<std::unique_ptr<PtySession>> Pty::spawn(PtySpawnOptions options)
{
    return FfiPtyDriver::instance().spawn(std::move(options));
}

} // namespace termwell
