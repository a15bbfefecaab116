/*
 * Drives one native terminal session: calls on FfiPtySession go to the native handle, while events
 * from the pump arrive in FfiPtySessionState, which turns them into flow-control calls and
 * one-time results for spawn, exit, done and closed. After construction, attach() has to run
 * before waitForSpawn(), because no event reaches the state until then. Spawn, I/O and protocol
 * failures fail the pending results and begin the native close, but the handle is given back
 * later, by release() or abandon(). Both test and set m_released, so that happens once.
 */
#include "packages/termwell/lib/pty_session.h"

#include "embedder/async.h"
#include "packages/termwell/lib/pty_exception.h"

namespace termwell {

namespace {

// The signal goes to the terminal's foreground process group, where a shell's job runs.
constexpr std::int32_t kSignalForegroundGroup = 2;

// Builds the exception for a failed native call. When the record itself is undecodable, that
// error takes the place of the one being built.
std::exception_ptr nativeFailure(const QString& message, const ::PtyError& record)
{
    // A record left all zero has domain 0, which readNativeError() refuses with a StateError; the
    // caller then rethrows that instead of a PtyIoException.
    try {
        return std::make_exception_ptr(PtyIoException(message, readNativeError(record)));
    } catch (...) {
        return std::current_exception();
    }
}

template <typename Event> const Event* eventAs(const NativeEvent& event) { return event.as<Event>(); }

// Both pointers are taken by value, so the coroutine keeps the state and the pump alive after the
// session object is gone.
QCoro::Task<> runClose(std::shared_ptr<FfiPtySessionState> state, std::shared_ptr<NativeEventPump> pump)
{
    // Set first, so that ensureOpen() refuses new calls before the handle starts to go away.
    state->closing = true;
    state->input().closeWithError(std::make_exception_ptr(PtyClosedException()));
    state->beginNativeClose();
    // The handle has to last until the native side reports its end. A protocol error on the closed
    // event and abandon() complete this result too, otherwise the close would wait forever.
    co_await state->closed();
    // Comes before release(), after which the output hooks no longer reach the native side.
    state->output()->closeAndDiscard();
    state->release();
    if (pump)
        co_await pump->close();
    state->closeDone.complete();
}

} // namespace

FfiPtySessionState::FfiPtySessionState(
    const NativePtyApi& api, ::PtySession* handle, std::uint64_t inputWindow)
    : m_api(api)
    , m_handle(handle)
{
    // The controllers live inside the state, and abandon() clears their hooks before the state
    // can go, so the hooks may hold it by plain pointer.
    m_output = std::make_shared<OutputFlowController>(OutputFlowController::Hooks {
        [this](std::uint64_t bytes) { acknowledgeOutput(bytes); },
        [this] { discardOutput(); },
        [this] { handleOutputDrained(); },
    });
    m_input = std::make_unique<InputFlowController>(
        [this](std::uint64_t token, QByteArrayView bytes) { return tryWriteNative(token, bytes); },
        inputWindow);
}

void FfiPtySessionState::handleNativeEvent(const NativeEvent& event)
{
    // A result or controller call below may lead to the session being destroyed; this reference
    // keeps the state alive until the handler returns.
    auto self = shared_from_this();
    if (const auto* spawned = eventAs<NativeSpawned>(event)) {
        if (!m_capabilities)
            m_capabilities = spawned->capabilities;
        m_spawned.complete();
    } else if (const auto* failed = eventAs<NativeSpawnFailed>(event)) {
        handleSpawnFailure(failed->error);
    } else if (const auto* output = eventAs<NativeOutput>(event)) {
        m_output->addNativeOutput(output->bytes);
    } else if (eventAs<NativeOutputClosed>(event)) {
        if (m_outputClosed)
            return;
        // Set before the controller is told, because its drained hook may run inside that call and
        // maybeCompleteDone() tests this flag.
        m_outputClosed = true;
        m_output->handleNativeClosed();
        maybeCompleteDone();
    } else if (const auto* complete = eventAs<NativeWriteComplete>(event)) {
        m_input->handleWriteComplete(complete->token);
    } else if (eventAs<NativeWritable>(event)) {
        m_input->handleWritable();
    } else if (const auto* inputClosed = eventAs<NativeInputClosed>(event)) {
        m_input->handleClosed(
            std::make_exception_ptr(PtyIoException(QStringLiteral("PTY input closed"), inputClosed->error)));
    } else if (const auto* exit = eventAs<NativeProcessExit>(event)) {
        // A repeated exit is ignored, and so is one that arrives after a failure has already
        // settled the result.
        if (m_exitValue || m_exit.isCompleted())
            return;
        m_exitValue = exit->exit;
        m_exit.complete(exit->exit);
        maybeCompleteDone();
    } else if (const auto* asyncError = eventAs<NativeAsyncError>(event)) {
        handleAsyncError(asyncError->error);
    } else if (eventAs<NativeSessionClosed>(event)) {
        handleSessionClosed();
    }
}

void FfiPtySessionState::handleProtocolError(const QString& message, bool closedEvent)
{
    auto self = shared_from_this();
    // Only the first protocol error fails the results. A later one still matters if it stands for
    // the closed event, since runClose() waits for that.
    if (m_protocolFailed) {
        if (closedEvent)
            m_closed.complete();
        return;
    }
    m_protocolFailed = true;
    auto error = std::make_exception_ptr(StateError(message));
    m_spawned.fail(error);
    m_exit.fail(error);
    m_done.fail(error);
    m_input->closeWithError(error);
    m_output->closeAndDiscard();
    if (closedEvent)
        m_closed.complete();
    beginNativeClose();
}

void FfiPtySessionState::beginNativeClose()
{
    // Once the handle is released it must not be passed on, so late failures and hooks that end up
    // here do nothing.
    if (!m_released && m_api.sessionBeginClose)
        m_api.sessionBeginClose(m_handle);
}

void FfiPtySessionState::release()
{
    if (m_released)
        return;
    m_released = true;
    if (m_api.sessionRelease)
        m_api.sessionRelease(m_handle);
}

void FfiPtySessionState::abandon()
{
    auto self = shared_from_this();
    // If a close is still running, setting the flag here turns its later release() into a no-op,
    // and completing m_closed below lets it finish.
    if (!m_released) {
        m_released = true;
        if (m_api.sessionAbandon)
            m_api.sessionAbandon(m_handle);
    }
    closing = true;
    auto error = std::make_exception_ptr(PtyClosedException());
    m_spawned.fail(error);
    m_exit.fail(error);
    m_done.fail(error);
    m_input->closeWithError(error);
    m_output->abandon();
    m_closed.complete();
}

PtyWriteResult FfiPtySessionState::tryWriteNative(std::uint64_t token, QByteArrayView bytes)
{
    // A write that comes after the release is answered as closed without touching the handle.
    if (m_released)
        return PtyWriteResult::closed;
    ::PtyError record {};
    const std::int32_t result
        = m_api.sessionTryWrite(m_handle, token, reinterpret_cast<const std::uint8_t*>(bytes.data()),
            static_cast<std::uint64_t>(bytes.size()), &record);
    switch (result) {
    case PTY_WRITE_ACCEPTED:
        return PtyWriteResult::accepted;
    case PTY_WRITE_BACKPRESSURED:
        return PtyWriteResult::backpressured;
    case PTY_WRITE_CLOSED:
        return PtyWriteResult::closed;
    default: {
        // The record is decoded before the close begins, and the throw comes last so that a failed
        // write also starts the shutdown.
        std::exception_ptr error = nativeFailure(QStringLiteral("Writing to PTY failed"), record);
        beginNativeClose();
        std::rethrow_exception(error);
    }
    }
}

void FfiPtySessionState::acknowledgeOutput(std::uint64_t bytes)
{
    if (!m_released && m_api.sessionAckOutput)
        m_api.sessionAckOutput(m_handle, bytes);
}

void FfiPtySessionState::discardOutput()
{
    if (!m_released && m_api.sessionDiscardOutput)
        m_api.sessionDiscardOutput(m_handle);
}

void FfiPtySessionState::handleOutputDrained()
{
    m_outputDrained = true;
    maybeCompleteDone();
}

void FfiPtySessionState::handleSpawnFailure(const PtyNativeError& error)
{
    // The flag is shared with handleAsyncError(), so the first failure wins: an I/O error that
    // follows a failed spawn neither replaces the PtySpawnException nor calls onAsyncError again.
    if (m_failed)
        return;
    m_failed = true;
    failLifecycle(
        std::make_exception_ptr(PtySpawnException(QStringLiteral("PTY process failed to spawn"), error)));
    if (onAsyncError)
        onAsyncError();
}

void FfiPtySessionState::handleAsyncError(const PtyNativeError& error)
{
    if (m_failed)
        return;
    m_failed = true;
    failLifecycle(std::make_exception_ptr(PtyIoException(QStringLiteral("PTY I/O failed"), error)));
    if (onAsyncError)
        onAsyncError();
}

void FfiPtySessionState::handleSessionClosed()
{
    // Event 10 is the last one. Whatever is still open can no longer be answered by the native
    // side; fail it rather than leave a spawn or an exit waiting forever.
    m_spawned.fail(std::make_exception_ptr(PtySpawnException(QStringLiteral("PTY process failed to spawn"))));
    if (!m_exitValue) {
        auto error = std::make_exception_ptr(PtyClosedException());
        m_exit.fail(error);
        m_done.fail(error);
    }
    m_closed.complete();
}

void FfiPtySessionState::failLifecycle(std::exception_ptr error)
{
    // m_closed is left out on purpose: the native close has yet to run, and its own event
    // completes that result.
    m_spawned.fail(error);
    m_input->closeWithError(error);
    m_exit.fail(error);
    m_done.fail(error);
}

void FfiPtySessionState::maybeCompleteDone()
{
    // The three conditions are tested each time one of them is met, so their order does not
    // matter. With exit code 0 first, then output closed, then output drained, the first two
    // checks do nothing and the third completes done with code 0.
    if (m_exitValue && m_outputClosed && m_outputDrained)
        m_done.complete(*m_exitValue);
}

FfiPtySession::FfiPtySession(
    const NativePtyApi& api, ::PtySession* handle, std::int64_t port, std::uint64_t inputWindow)
    : m_state(std::make_shared<FfiPtySessionState>(api, handle, inputWindow))
    , m_port(port)
{
    // The state owns this callback, so a shared pointer in it would form a cycle and the state
    // would never be freed.
    m_state->onAsyncError = [weak = std::weak_ptr<FfiPtySessionState>(m_state)] {
        if (auto state = weak.lock())
            state->beginNativeClose();
    };
}

FfiPtySession::~FfiPtySession()
{
    m_state->abandon();
    // Only now may the port go: the native side posts nothing more for an abandoned session.
    if (m_pump)
        m_pump->closeNow();
    else
        PortRegistry::instance().close(m_port);
}

void FfiPtySession::attach()
{
    if (m_pump)
        throw StateError(QStringLiteral("Native event pump is already attached"));
    m_pump = std::make_shared<NativeEventPump>(m_port);
    m_pump->attach(m_state);
}

QCoro::Task<> FfiPtySession::waitForSpawn()
{
    auto state = m_state;
    // C++ does not allow co_await inside a catch block, so the exception is kept here, the session
    // is closed, and the caller gets the original failure afterwards.
    std::exception_ptr failure;
    try {
        co_await state->spawned();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await close();
    std::rethrow_exception(failure);
}

std::int64_t FfiPtySession::pid()
{
    ensureOpen();
    return m_state->api().sessionPid(m_state->handle());
}

QCoro::Task<PtyExit> FfiPtySession::done()
{
    // The local copy keeps the state, and the result being awaited, alive if the session object is
    // destroyed during the wait.
    auto state = m_state;
    co_return co_await state->done();
}

QCoro::Task<> FfiPtySession::close()
{
    auto state = m_state;
    if (!state->closeStarted) {
        // Set before the start, because the coroutine may run at once up to its first wait. It
        // runs detached from its callers, so a caller that stops waiting does not stop the close.
        state->closeStarted = true;
        embedder::startWithoutWaiting(runClose(state, m_pump), QStringLiteral("PtySession"));
    }
    co_await state->closeDone;
}

void FfiPtySession::kill()
{
    ensureOpen();
    ::PtyError record {};
    // Zero means failure in these native calls, and only then is the record read.
    if (m_state->api().sessionKill(m_state->handle(), &record) == 0)
        std::rethrow_exception(nativeFailure(QStringLiteral("Killing PTY failed"), record));
}

void FfiPtySession::resize(PtySize size)
{
    ensureOpen();
    // Must precede the casts: a row count of -1 would turn into 4294967295. The native struct
    // takes rows first, so the default size becomes 24, 80.
    size.validate();
    const ::PtySize native { static_cast<std::uint32_t>(size.rows), static_cast<std::uint32_t>(size.columns),
        0, 0 };
    ::PtyError record {};
    if (m_state->api().sessionResize(m_state->handle(), native, &record) == 0)
        std::rethrow_exception(nativeFailure(QStringLiteral("Resizing PTY failed"), record));
}

void FfiPtySession::sendSignal(PosixSignal signal)
{
    ensureOpen();
    ::PtyError record {};
    if (m_state->api().sessionSendSignal(
            m_state->handle(), static_cast<std::int32_t>(signal), kSignalForegroundGroup, &record)
        == 0)
        std::rethrow_exception(nativeFailure(QStringLiteral("Sending POSIX signal failed"), record));
}

void FfiPtySession::ensureOpen() const
{
    // Both runClose() and abandon() set closing, and runClose() does so before it releases the
    // handle, so a call that passes this check can still use it.
    if (m_state->closing)
        throw PtyClosedException();
}

} // namespace termwell
