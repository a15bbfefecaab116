/*
 * Checks spawn settings before they reach native code and turns the error, exit and write types
 * into readable text. PtySpawnOptions::validate() checks its own strings and then calls the size
 * and environment checks, each of which throws InvalidArgumentError at the first problem. The
 * environment removes duplicate keys when it is built, so validation and buildEnvironment() see
 * each key once.
 */
#include "packages/termwell/lib/pty_types.h"

#include "packages/termwell/lib/pty_exception.h"

#include <algorithm>
#include <array>

namespace termwell {

namespace {

// The limit is also written out in the message below; change both together.
constexpr int kMaxDimension = 32767;

// C strings end at the first NUL, so text containing one would be cut short there.
bool hasNul(const QString& text) { return text.contains(QChar(u'\0')); }

void checkDimension(const char* name, int value)
{
    if (value < 1 || value > kMaxDimension)
        throw InvalidArgumentError(
            QString::fromLatin1(name), QStringLiteral("must be between 1 and 32767"), value);
}

} // namespace

QString toString(PtyErrorDomain domain)
{
    // Indexed by the enum's value, so the names must follow its declaration order: hresult is 2
    // and gives "PtyErrorDomain.hresult". A value past the end makes at() throw std::out_of_range.
    static const std::array<const char*, kPtyErrorDomainCount> names { "posix", "win32", "hresult",
        "internal" };
    return QStringLiteral("PtyErrorDomain.")
        + QString::fromLatin1(names.at(static_cast<std::size_t>(domain)));
}

QString toString(PtyErrorKind kind)
{
    static const std::array<const char*, kPtyErrorKindCount> names { "invalidArgument", "notFound",
        "permissionDenied", "spawnFailed", "workingDirectoryFailed", "io", "closed", "unsupported",
        "outOfMemory", "internal" };
    return QStringLiteral("PtyErrorKind.") + QString::fromLatin1(names.at(static_cast<std::size_t>(kind)));
}

QString toString(PtyWriteResult result)
{
    static const std::array<const char*, 3> names { "accepted", "backpressured", "closed" };
    return QStringLiteral("PtyWriteResult.")
        + QString::fromLatin1(names.at(static_cast<std::size_t>(result)));
}

QString PtyNativeError::toString() const
{
    // All four texts go into one arg() call, so a "%1" inside the native message is not taken for
    // a placeholder.
    return QStringLiteral("PtyNativeError(%1, %2, %3, %4)")
        .arg(termwell::toString(domain), termwell::toString(kind), QString::number(code), message);
}

QString PtyExit::toString() const
{
    return (m_kind == Kind::code ? QStringLiteral("PtyExitCode(%1)") : QStringLiteral("PtySignalExit(%1)"))
        .arg(m_value);
}

void PtySize::validate() const
{
    checkDimension("columns", columns);
    checkDimension("rows", rows);
}

PtyReplacedEnvironment::PtyReplacedEnvironment(const std::vector<std::pair<QString, QString>>& entries)
{
    for (const auto& [key, value] : entries) {
        // Keys are compared exactly, case included. PATH=/a, HOME=/h, PATH=/b ends up as PATH=/b,
        // HOME=/h.
        const auto same = std::find_if(m_entries.begin(), m_entries.end(),
            [&key = key](const auto& entry) { return entry.first == key; });
        if (same == m_entries.end())
            m_entries.emplace_back(key, value);
        else
            same->second = value;
    }
}

PtyReplacedEnvironment::PtyReplacedEnvironment(std::initializer_list<std::pair<QString, QString>> entries)
    : PtyReplacedEnvironment(std::vector<std::pair<QString, QString>>(entries))
{
}

void PtyReplacedEnvironment::validate() const
{
    for (const auto& [key, value] : m_entries) {
        if (key.isEmpty())
            throw InvalidArgumentError(
                QStringLiteral("environment key"), QStringLiteral("must not be empty"), key);
        // In the usual key=value form, key "A=B" with value "C" would read back as key "A" with
        // value "B=C". A value may contain = because the first one ends the key.
        if (key.contains(u'=') || hasNul(key))
            throw InvalidArgumentError(
                QStringLiteral("environment key"), QStringLiteral("must not contain = or NUL bytes"), key);
        if (hasNul(value))
            throw InvalidArgumentError(QStringLiteral("environment value for ") + key,
                QStringLiteral("must not contain NUL bytes"), value);
    }
}

std::vector<std::pair<QString, QString>> buildEnvironment(const PtyEnvironment& environment)
{
    // Building the environment fails as a whole: a bad entry throws before anything is copied.
    environment.validate();
    return environment.entries();
}

void PtySpawnOptions::validate() const
{
    if (executable.isEmpty())
        throw InvalidArgumentError(
            QStringLiteral("executable"), QStringLiteral("cannot be empty"), executable);
    if (hasNul(executable))
        throw InvalidArgumentError(
            QStringLiteral("executable"), QStringLiteral("cannot contain NUL bytes"), executable);
    for (const QString& argument : arguments) {
        if (hasNul(argument))
            throw InvalidArgumentError(
                QStringLiteral("arguments"), QStringLiteral("cannot contain NUL bytes"), argument);
    }
    // An empty directory passes, unlike an empty executable.
    if (hasNul(workingDirectory))
        throw InvalidArgumentError(
            QStringLiteral("workingDirectory"), QStringLiteral("cannot contain NUL bytes"), workingDirectory);
    size.validate();
    environment.validate();
}

} // namespace termwell
