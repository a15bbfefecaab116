#pragma once

#include "packages/termwell/lib/native_api.h"
#include "packages/termwell/lib/pty_driver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::test {

// A stand-in for the native library with the same entry points: it records every call, answers
// with scripted results, and posts events through the runtime table the binding handed it, as
// the real library does from its threads.
class FakeTermwell {
public:
    FakeTermwell();
    ~FakeTermwell();

    // The lookup a driver under test binds through.
    [[nodiscard]] termwell::SymbolLookup lookup() const;
    [[nodiscard]] termwell::FfiPtyDriver::LibraryOpener opener() const;

    // Scripted answers.
    std::intptr_t initializeResult = 0;
    std::int32_t startResult = 1;
    ::PtyError startError {};
    std::int32_t writeResult = PTY_WRITE_ACCEPTED;
    ::PtyError writeError {};
    std::int32_t callResult = 1; // kill, resize and send_signal
    ::PtyError callError {};
    std::int64_t pid = 4242;

    // What the binding did.
    int initializeCalls = 0;
    QStringList calls; // "start", "ack 5", "discard", "begin_close", "release", "abandon", ...
    QString program;
    QStringList arguments;
    QStringList environment;
    QString workingDirectory;
    bool argumentsEndInNull = false;
    bool environmentEndInNull = false;
    ::PtySize size {};
    std::uint64_t inputWindow = 0;
    std::uint64_t outputWindow = 0;
    std::int64_t port = 0;
    std::vector<std::uint64_t> writeTokens;
    std::uint64_t acknowledged = 0;

    // Posting as the native side would; false when the runtime refused the message.
    bool postSpawned(std::int64_t capabilities = PTY_CAPABILITIES);
    bool postSpawnFailed(std::int32_t domain, std::int32_t kind, std::int64_t code, const char* message);
    bool postOutput(const QByteArray& bytes);
    bool postOutputClosed();
    bool postWriteComplete(std::uint64_t token);
    bool postWritable();
    bool postInputClosed();
    bool postExit(std::int32_t kind, std::int64_t value);
    bool postAsyncError(std::int32_t domain, std::int32_t kind, std::int64_t code, const char* message);
    bool postSessionClosed();
    bool postValues(const std::vector<::PtyRuntimeValue>& values);

    [[nodiscard]] int count(const QString& call) const;
    [[nodiscard]] ::PtySession* handle() const
    {
        return reinterpret_cast<::PtySession*>(const_cast<char*>(m_session));
    }

    static FakeTermwell* current;

private:
    friend struct FakeEntryPoints;
    alignas(8) char m_session[8] {};
    PtyPostArrayFunction m_post = nullptr;
};

[[nodiscard]] ::PtyError nativeError(
    std::int32_t domain, std::int32_t kind, std::int64_t code, const char* message);
::PtyRuntimeValue int32Value(std::int32_t value);
::PtyRuntimeValue int64Value(std::int64_t value);
::PtyRuntimeValue stringValue(const char* text);
::PtyRuntimeValue bytesValue(const QByteArray& bytes);

} // namespace corvane::test
