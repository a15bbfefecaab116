#pragma once

#include "packages/termwell/lib/native_api.h"
#include "packages/termwell/lib/pty_session.h"
#include "packages/termwell/lib/pty_types.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace termwell {

// Symbol name → native address; raises when the symbol cannot be resolved.
using SymbolLookup = std::function<void*(const QString& symbolName)>;

// The library the application loads: `TERMWELL_LIBRARY` when set and not empty, otherwise the
// one shipped beside the application library. Raises LibraryLoadError when the named file
// cannot be opened.
[[nodiscard]] SymbolLookup openPtyLibrary();
// One of the library's thirteen exported entry points, resolved once and cached. A name
// outside that table raises InvalidArgumentError ("symbolName", "is not exported by termwell").
[[nodiscard]] void* lookupBundledSymbol(const QString& symbolName);
// Where the shipped library sits: beside the application library.
[[nodiscard]] QString bundledLibraryPath();

// Loads the library, initialises its runtime messaging once and starts sessions.
class FfiPtyDriver {
public:
    using LibraryOpener = std::function<SymbolLookup()>;

    static FfiPtyDriver& instance();
    // Tests hand in their own opener to drive a stand-in library.
    explicit FfiPtyDriver(LibraryOpener openLibrary = openPtyLibrary);

    // Validates, makes sure the library is loaded and initialised, starts the native session
    // and completes once it reported the spawn.
    QCoro::Task<std::unique_ptr<PtySession>> spawn(PtySpawnOptions options);

    // Loads and binds on first use; nothing is kept after a failure, so the next call retries.
    const NativePtyApi& bindings();
    // Runs the runtime API initialiser once; retried on the next call after a failure.
    void ensureInitialized();

private:
    std::unique_ptr<FfiPtySession> startNative(
        const PtySpawnOptions& options, const std::vector<std::pair<QString, QString>>& environment);

    LibraryOpener m_openLibrary;
    std::optional<NativePtyApi> m_bindings;
    bool m_initialized = false;
};

// The one way the application starts a program under a pseudo-terminal.
struct Pty {
    static QCoro::Task<std::unique_ptr<PtySession>> spawn(PtySpawnOptions options);
};

} // namespace termwell
