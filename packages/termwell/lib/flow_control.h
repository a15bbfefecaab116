#pragma once

#include "packages/termwell/lib/pty_types.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>

namespace termwell {

// The session's input: writes go straight to the native queue or are refused at once, so a
// writer that outruns the terminal learns it instead of piling up bytes.
class InputFlowController {
public:
    // Makes the native try-write call for one write; raises PtyIoException on a native error.
    using TryWriteHook = std::function<PtyWriteResult(std::uint64_t token, QByteArrayView bytes)>;

    explicit InputFlowController(TryWriteHook tryWrite, std::uint64_t maxInFlight = kInputWindowBytes);

    // Accepted, backpressured (nothing taken; try again) or closed (for good). Raises
    // InvalidArgumentError for more than 65536 bytes, and PtyIoException when the native write
    // failed (the input is then closed with that error).
    PtyWriteResult tryWrite(QByteArrayView bytes);

    void handleWriteComplete(std::uint64_t token);
    void handleWritable();
    // Runs whenever room may have opened after a refusal (a write completed, or the native
    // queue took writes again), so that a writer holding its own queue can go on in order.
    void setRoomListener(std::function<void()> listener) { m_onRoom = std::move(listener); }
    void handleClosed(std::exception_ptr error) { closeWithError(std::move(error)); }
    // Only the first call acts.
    void closeWithError(std::exception_ptr error);

    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] std::exception_ptr closeError() const { return m_closeError; }
    [[nodiscard]] std::uint64_t bytesInFlight() const { return m_bytesInFlight; }
    [[nodiscard]] bool isWaitingForWritable() const { return m_waitingForWritable; }

private:
    void notifyRoom();

    TryWriteHook m_tryWrite;
    std::uint64_t m_maxInFlight;
    std::uint64_t m_nextToken = 1;
    std::uint64_t m_bytesInFlight = 0;
    std::map<std::uint64_t, std::uint64_t> m_pendingWrites; // token → length
    bool m_waitingForWritable = false;
    bool m_closed = false;
    std::exception_ptr m_closeError;
    std::function<void()> m_onRoom;
};
using PtyInput = InputFlowController;

// The session's output: a single-subscription stream of byte chunks. Each chunk's credit goes
// back to the native reader once the chunk was delivered to the listener or dropped, so at most
// one output window of bytes exists at any time, queued here or travelling as events.
//
// Delivery is synchronous and the listener may pause, cancel, close the session or destroy it
// from inside its data handler; the controller keeps itself alive across the call and checks
// its state again afterwards.
class OutputFlowController : public std::enable_shared_from_this<OutputFlowController> {
public:
    using DataHandler = std::function<void(const QByteArray& chunk)>;
    using DoneHandler = std::function<void()>;

    struct Hooks {
        std::function<void(std::uint64_t bytes)> acknowledge;
        std::function<void()> discard;
        std::function<void()> drained;
    };

    explicit OutputFlowController(Hooks hooks);

    // The one subscription. `onDone` runs once the native output ended and every chunk was
    // delivered, or when the session closed the stream; never after cancel(). A second listen
    // raises StateError.
    void listen(DataHandler onData, DoneHandler onDone = {});
    void pause();
    void resume();
    // Drops everything queued and lets the native side read and drop further output.
    void cancel();
    [[nodiscard]] bool isPaused() const { return m_paused; }
    [[nodiscard]] bool isListening() const { return m_listening; }
    [[nodiscard]] bool isDone() const { return m_streamClosed; }

    // Session side.
    void addNativeOutput(QByteArray chunk);
    void handleNativeClosed();
    void closeAndDiscard();
    // The session object is gone: no native call and no listener call happens after this.
    void abandon();

    [[nodiscard]] std::uint64_t queuedBytes() const { return m_queuedBytes; }
    [[nodiscard]] bool drainedReported() const { return m_drainedReported; }

private:
    struct Handlers {
        DataHandler onData;
        DoneHandler onDone;
    };

    void drain();
    void deliver(const QByteArray& chunk);
    void dropQueue();
    void notifyDrained();
    void closeStream();

    Hooks m_hooks;
    std::deque<QByteArray> m_queue;
    std::uint64_t m_queuedBytes = 0;
    std::shared_ptr<Handlers> m_handlers;
    bool m_listening = false;
    bool m_paused = false;
    bool m_cancelled = false;
    bool m_listenerCancelled = false;
    bool m_nativeClosed = false;
    bool m_drainedReported = false;
    bool m_streamClosed = false;
    bool m_draining = false;
};
using PtyOutput = OutputFlowController;

} // namespace termwell
