/*
 * Limits the data under way in both directions of a native session. Input bytes count from the
 * moment the native side accepts a write until its token completes. Output goes straight to a
 * ready listener and is queued otherwise; chunks are acknowledged once delivered or dropped,
 * except in abandon, which calls no hook. Output ends in two steps: drained is reported when the
 * native side has closed and the queue is empty, while the stream's end may also have to wait for
 * a listener.
 */
#include "packages/termwell/lib/flow_control.h"

#include "packages/termwell/lib/pty_exception.h"

namespace termwell {

InputFlowController::InputFlowController(TryWriteHook tryWrite, std::uint64_t maxInFlight)
    : m_tryWrite(std::move(tryWrite))
    , m_maxInFlight(maxInFlight)
{
}

PtyWriteResult InputFlowController::tryWrite(QByteArrayView bytes)
{
    if (m_closed)
        return PtyWriteResult::closed;
    if (bytes.isEmpty())
        return PtyWriteResult::accepted;
    const auto length = static_cast<std::uint64_t>(bytes.size());
    if (length > kMaxWriteBytes) {
        throw InvalidArgumentError(QStringLiteral("data.length"),
            QStringLiteral("tryWrite accepts at most 65536 bytes"), static_cast<qulonglong>(length));
    }
    // Filling the limit exactly is allowed: with a limit of 100000 and 65536 in flight, 34464
    // bytes pass and 34465 are refused. This refusal uses no token.
    if (m_bytesInFlight + length > m_maxInFlight)
        return PtyWriteResult::backpressured;

    // Every native call takes a fresh token, whatever its result.
    const std::uint64_t token = m_nextToken++;
    PtyWriteResult result;
    try {
        // A throwing hook closes the controller for good, so later writes return closed, while
        // this caller still gets the exception.
        result = m_tryWrite(token, bytes);
    } catch (...) {
        closeWithError(std::current_exception());
        throw;
    }
    switch (result) {
    case PtyWriteResult::accepted:
        m_bytesInFlight += length;
        // The length is kept because a completion brings only the token.
        m_pendingWrites.emplace(token, length);
        break;
    case PtyWriteResult::backpressured:
        m_waitingForWritable = true;
        break;
    case PtyWriteResult::closed:
        closeWithError(std::make_exception_ptr(PtyClosedException()));
        break;
    }
    return result;
}

void InputFlowController::handleWriteComplete(std::uint64_t token)
{
    // Closing clears the pending writes, so a late completion ends here and cannot push the zeroed
    // count below zero.
    auto found = m_pendingWrites.find(token);
    if (found == m_pendingWrites.end())
        return;
    m_bytesInFlight -= found->second;
    m_pendingWrites.erase(found);
    notifyRoom();
}

void InputFlowController::handleWritable()
{
    if (m_closed)
        return;
    m_waitingForWritable = false;
    notifyRoom();
}

void InputFlowController::notifyRoom()
{
    // A copy: the listener may replace itself while it runs.
    if (std::function<void()> listener = m_onRoom)
        listener();
}

void InputFlowController::closeWithError(std::exception_ptr error)
{
    if (m_closed)
        return;
    m_closed = true;
    m_closeError = std::move(error);
    m_pendingWrites.clear();
    m_bytesInFlight = 0;
}

OutputFlowController::OutputFlowController(Hooks hooks)
    : m_hooks(std::move(hooks))
{
}

void OutputFlowController::listen(DataHandler onData, DoneHandler onDone)
{
    if (m_listening || m_listenerCancelled)
        throw StateError(QStringLiteral("Stream has already been listened to."));
    m_listening = true;
    if (m_streamClosed) {
        // Closed before anybody listened: the listener only learns that it is over.
        if (onDone)
            onDone();
        return;
    }
    m_handlers = std::make_shared<Handlers>(Handlers { std::move(onData), std::move(onDone) });
    drain();
}

void OutputFlowController::pause() { m_paused = true; }

void OutputFlowController::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    drain();
}

void OutputFlowController::cancel()
{
    // Before listen this does nothing, and a listener can still be attached afterwards.
    if (!m_listening || m_listenerCancelled)
        return; // cancelling belongs to the subscription
    // Dropping the handlers may release the last outside reference to this object.
    auto self = shared_from_this();
    m_listenerCancelled = true;
    m_cancelled = true;
    m_handlers.reset();
    dropQueue();
    if (m_hooks.discard)
        m_hooks.discard();
    notifyDrained();
}

void OutputFlowController::addNativeOutput(QByteArray chunk)
{
    const auto length = static_cast<std::uint64_t>(chunk.size());
    // Nobody will receive this chunk, but its bytes are still acknowledged.
    if (m_cancelled || m_nativeClosed) {
        if (m_hooks.acknowledge)
            m_hooks.acknowledge(length);
        return;
    }
    // Order depends on all four checks. The last queued chunk leaves the queue before its handler
    // runs, so an empty queue alone does not mean that earlier output has been handled.
    if (!m_listening || m_paused || m_draining || !m_queue.empty()) {
        m_queuedBytes += length;
        m_queue.push_back(std::move(chunk));
        return;
    }
    auto self = shared_from_this();
    deliver(chunk);
    // The hook is tested after delivery because the listener may have called closeAndDiscard,
    // which clears it.
    if (m_hooks.acknowledge)
        m_hooks.acknowledge(length);
}

void OutputFlowController::handleNativeClosed()
{
    m_nativeClosed = true;
    drain();
}

void OutputFlowController::closeAndDiscard()
{
    auto self = shared_from_this();
    m_cancelled = true;
    // Must precede the clearing of the hooks, or the dropped bytes would go unacknowledged.
    dropQueue();
    if (m_hooks.discard)
        m_hooks.discard();
    // No native call may happen after this point: the native session is about to be released.
    m_hooks.acknowledge = nullptr;
    m_hooks.discard = nullptr;
    m_nativeClosed = true;
    notifyDrained();
    closeStream();
}

void OutputFlowController::abandon()
{
    m_cancelled = true;
    // Unlike closeAndDiscard, this reports neither acknowledgements, nor drained, nor the end of
    // the stream.
    m_hooks = Hooks {};
    m_handlers.reset();
    m_queue.clear();
    m_queuedBytes = 0;
    m_nativeClosed = true;
    m_streamClosed = true;
}

void OutputFlowController::drain()
{
    if (m_draining)
        return; // the outer loop, further up the stack, picks up whatever changed
    auto self = shared_from_this();
    m_draining = true;
    // Tested again for each chunk, since the handler may pause or cancel.
    while (m_listening && !m_paused && !m_cancelled && !m_queue.empty()) {
        QByteArray chunk = std::move(m_queue.front());
        // Removed before delivery, so a handler that cancels does not have dropQueue acknowledge
        // this chunk a second time.
        m_queue.pop_front();
        const auto length = static_cast<std::uint64_t>(chunk.size());
        m_queuedBytes -= length;
        deliver(chunk);
        if (m_hooks.acknowledge)
            m_hooks.acknowledge(length);
    }
    m_draining = false;
    notifyDrained();
    // With no listener yet, closing waits for listen, which drains again. A paused listener with
    // chunks queued gets them after resume, before the end.
    if (m_nativeClosed && m_queue.empty() && m_listening)
        closeStream();
}

void OutputFlowController::deliver(const QByteArray& chunk)
{
    // A copy of the handlers: the listener may cancel, and so drop them, while it runs.
    if (std::shared_ptr<Handlers> handlers = m_handlers; handlers && handlers->onData)
        handlers->onData(chunk);
}

void OutputFlowController::dropQueue()
{
    while (!m_queue.empty()) {
        const auto length = static_cast<std::uint64_t>(m_queue.front().size());
        m_queue.pop_front();
        m_queuedBytes -= length;
        if (m_hooks.acknowledge)
            m_hooks.acknowledge(length);
    }
}

void OutputFlowController::notifyDrained()
{
    if (!m_nativeClosed || !m_queue.empty() || m_drainedReported)
        return;
    m_drainedReported = true;
    if (m_hooks.drained)
        m_hooks.drained();
}

void OutputFlowController::closeStream()
{
    if (m_streamClosed)
        return;
    m_streamClosed = true;
    // Moved out so that the handlers outlive onDone and are released afterwards.
    std::shared_ptr<Handlers> handlers = std::move(m_handlers);
    if (handlers && handlers->onDone && !m_listenerCancelled)
        handlers->onDone();
}

} // namespace termwell
