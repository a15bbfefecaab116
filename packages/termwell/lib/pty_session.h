#pragma once

#include "packages/termwell/lib/event_pump.h"
#include "packages/termwell/lib/flow_control.h"
#include "packages/termwell/lib/native_api.h"
#include "packages/termwell/lib/one_shot.h"
#include "packages/termwell/lib/pty_types.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace termwell {

// A program running under a pseudo-terminal, as the application sees it.
class PtySession {
public:
    virtual ~PtySession() = default;

    [[nodiscard]] virtual std::int64_t pid() = 0;
    [[nodiscard]] virtual PtyOutput& output() = 0;
    [[nodiscard]] virtual PtyInput& input() = 0;
    // The exit, once the process ended, its last output arrived and every chunk was delivered
    // to the output's listener or dropped.
    [[nodiscard]] virtual QCoro::Task<PtyExit> done() = 0;
    // Completes when the native session has closed and been released; every call after the
    // first waits for the same close.
    virtual QCoro::Task<> close() = 0;
    virtual void kill() = 0;
    virtual void resize(PtySize size) = 0;
    virtual void sendSignal(PosixSignal signal) = 0;
};

// Everything about one native session that outlives a call into the session object: the event
// pump feeds it, the flow controllers call back into it, and a running close holds it, so that
// destroying the session object in the middle of any of them is safe.
class FfiPtySessionState : public NativeEventSink, public std::enable_shared_from_this<FfiPtySessionState> {
public:
    // `inputWindow`: the input window the native session was given, which bounds the bytes
    // whose write-complete event is outstanding.
    FfiPtySessionState(const NativePtyApi& api, ::PtySession* handle, std::uint64_t inputWindow);

    void handleNativeEvent(const NativeEvent& event) override;
    void handleProtocolError(const QString& message, bool closedEvent) override;

    [[nodiscard]] const NativePtyApi& api() const { return m_api; }
    [[nodiscard]] ::PtySession* handle() const { return m_handle; }
    [[nodiscard]] const std::shared_ptr<OutputFlowController>& output() const { return m_output; }
    [[nodiscard]] InputFlowController& input() { return *m_input; }
    [[nodiscard]] const OneShot<void>& spawned() const { return m_spawned; }
    [[nodiscard]] const OneShot<PtyExit>& exit() const { return m_exit; }
    [[nodiscard]] const OneShot<PtyExit>& done() const { return m_done; }
    [[nodiscard]] const OneShot<void>& closed() const { return m_closed; }
    [[nodiscard]] std::optional<PtyCapabilities> capabilities() const { return m_capabilities; }

    // Called when a failure needs the native side to stop: begins the native close.
    std::function<void()> onAsyncError;

    // The close sequence's steps and flags; shared with the session object.
    bool closing = false;
    bool closeStarted = false;
    OneShot<void> closeDone;
    [[nodiscard]] bool isReleased() const { return m_released; }
    void beginNativeClose();
    void release();
    // The session object went away without closing: abandon the native session and finish
    // every pending result, so nothing waits for events that will never come.
    void abandon();

private:
    PtyWriteResult tryWriteNative(std::uint64_t token, QByteArrayView bytes);
    void acknowledgeOutput(std::uint64_t bytes);
    void discardOutput();
    void handleOutputDrained();
    void handleSpawnFailure(const PtyNativeError& error);
    void handleAsyncError(const PtyNativeError& error);
    void handleSessionClosed();
    void failLifecycle(std::exception_ptr error);
    void maybeCompleteDone();

    NativePtyApi m_api;
    ::PtySession* m_handle;
    OneShot<void> m_spawned;
    OneShot<PtyExit> m_exit;
    OneShot<PtyExit> m_done;
    OneShot<void> m_closed;
    std::optional<PtyExit> m_exitValue;
    std::optional<PtyCapabilities> m_capabilities;
    bool m_outputClosed = false;
    bool m_outputDrained = false;
    bool m_protocolFailed = false;
    bool m_failed = false;
    bool m_released = false;
    std::shared_ptr<OutputFlowController> m_output;
    std::unique_ptr<InputFlowController> m_input;
};

// The session over a native handle. Destroying it without close() abandons the native session:
// the process tree is killed, no further event is delivered and every pending result fails.
class FfiPtySession final : public PtySession {
public:
    FfiPtySession(
        const NativePtyApi& api, ::PtySession* handle, std::int64_t port, std::uint64_t inputWindow);
    ~FfiPtySession() override;
    FfiPtySession(const FfiPtySession&) = delete;
    FfiPtySession& operator=(const FfiPtySession&) = delete;

    // Once, right after construction: starts the event pump on the session's port.
    void attach();
    // Completes once the spawned event arrived; on failure closes the session and raises.
    QCoro::Task<> waitForSpawn();

    [[nodiscard]] std::int64_t pid() override;
    [[nodiscard]] PtyOutput& output() override { return *m_state->output(); }
    [[nodiscard]] PtyInput& input() override { return m_state->input(); }
    [[nodiscard]] QCoro::Task<PtyExit> done() override;
    QCoro::Task<> close() override;
    void kill() override;
    void resize(PtySize size) override;
    void sendSignal(PosixSignal signal) override;

    [[nodiscard]] const std::shared_ptr<FfiPtySessionState>& state() const { return m_state; }
    [[nodiscard]] std::int64_t port() const { return m_port; }

private:
    void ensureOpen() const;

    std::shared_ptr<FfiPtySessionState> m_state;
    std::int64_t m_port;
    std::shared_ptr<NativeEventPump> m_pump;
};

} // namespace termwell
