#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace termwell {

// The native library numbers domains and kinds from 1 in this order; keep them in step.
enum class PtyErrorDomain { posix, win32, hresult, internal };
enum class PtyErrorKind {
    invalidArgument,
    notFound,
    permissionDenied,
    spawnFailed,
    workingDirectoryFailed,
    io,
    closed,
    unsupported,
    outOfMemory,
    internal
};
enum class PtyWriteResult { accepted, backpressured, closed };

inline constexpr int kPtyErrorDomainCount = 4;
inline constexpr int kPtyErrorKindCount = 10;

[[nodiscard]] QString toString(PtyErrorDomain domain);
[[nodiscard]] QString toString(PtyErrorKind kind);
[[nodiscard]] QString toString(PtyWriteResult result);

// A native error record after decoding.
struct PtyNativeError {
    PtyErrorDomain domain = PtyErrorDomain::internal;
    PtyErrorKind kind = PtyErrorKind::internal;
    std::int64_t code = 0;
    QString message;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const PtyNativeError&, const PtyNativeError&) = default;
};

// How the child ended: its exit code, or the signal that ended it.
class PtyExit {
public:
    enum class Kind { code, signal };

    [[nodiscard]] static PtyExit exitCode(std::int64_t code) { return PtyExit(Kind::code, code); }
    [[nodiscard]] static PtyExit signalExit(std::int64_t signal) { return PtyExit(Kind::signal, signal); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isSignal() const { return m_kind == Kind::signal; }
    // The exit code, or the signal number for a signal exit.
    [[nodiscard]] std::int64_t value() const { return m_value; }
    // "PtyExitCode(<code>)" or "PtySignalExit(<signal>)".
    [[nodiscard]] QString toString() const;

    friend bool operator==(const PtyExit&, const PtyExit&) = default;

private:
    PtyExit(Kind kind, std::int64_t value)
        : m_kind(kind)
        , m_value(value)
    {
    }

    Kind m_kind;
    std::int64_t m_value;
};

// What the spawned event announces; recorded once and otherwise unused.
struct PtyCapabilities {
    std::int64_t bits = 0;
};

// Signals the application can send to the terminal's foreground process group.
enum class PosixSignal : int {
    sighup = 1,
    sigint = 2,
    sigquit = 3,
    sigkill = 9,
    sigusr1 = 10,
    sigusr2 = 12,
    sigterm = 15,
    sigcont = 18,
    sigstop = 19,
    sigtstp = 20,
    sigwinch = 28,
};

struct PtySize {
    int columns = 80;
    int rows = 24;
    int pixelWidth = 0;
    int pixelHeight = 0;

    // Raises InvalidArgumentError on the first bad field.
    void validate() const;
    friend bool operator==(const PtySize&, const PtySize&) = default;
};

// The child's whole environment: exactly these entries, nothing inherited. It is a map: a key
// given twice keeps its first place and takes the later value, so the program search and the
// program itself see one and the same PATH.
class PtyReplacedEnvironment {
public:
    PtyReplacedEnvironment() = default;
    explicit PtyReplacedEnvironment(const std::vector<std::pair<QString, QString>>& entries);
    PtyReplacedEnvironment(std::initializer_list<std::pair<QString, QString>> entries);

    [[nodiscard]] const std::vector<std::pair<QString, QString>>& entries() const { return m_entries; }
    void validate() const;

private:
    std::vector<std::pair<QString, QString>> m_entries;
};
using PtyEnvironment = PtyReplacedEnvironment;

// Validates the environment and returns a fresh copy of its entries in their order.
[[nodiscard]] std::vector<std::pair<QString, QString>> buildEnvironment(const PtyEnvironment& environment);

inline constexpr std::uint64_t kInputWindowBytes = 1'048'576;
inline constexpr std::uint64_t kOutputWindowBytes = 262'144;
inline constexpr std::uint64_t kMaxWriteBytes = 65'536;

struct PtySpawnOptions {
    QString executable;
    QStringList arguments;
    QString workingDirectory;
    PtyEnvironment environment;
    PtySize size;
    std::uint64_t inputWindowBytes = kInputWindowBytes;
    std::uint64_t outputWindowBytes = kOutputWindowBytes;

    // Raises InvalidArgumentError on the first bad field, before anything native happens.
    void validate() const;
};

} // namespace termwell
