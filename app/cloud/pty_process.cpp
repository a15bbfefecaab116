/*
 * Drives a program through a terminal binding session and starts such sessions. Input passes from
 * write() into a queue, and flush() hands it on in pieces until the terminal refuses; the
 * session's room listener then calls flush() again. Queue, offset and byte count change together,
 * so that the count equals the bytes still waiting. Binding errors on input, resize and signals
 * are swallowed, while those from the pid, the exit, the spawn and close() reach the caller.
 */
#include "app/cloud/pty_process.h"

#include "packages/termwell/lib/pty_driver.h"
#include "packages/termwell/lib/pty_exception.h"

#include <algorithm>
#include <utility>

namespace corvane {

// An exit with code 3 gives 3, an end by signal 15 gives -15, so a negative result means a signal.
int exitCodeOf(const termwell::PtyExit& exit)
{
    const auto value = static_cast<int>(exit.value());
    return exit.isSignal() ? -value : value;
}

NativePtyProcess::NativePtyProcess(std::unique_ptr<termwell::PtySession> session, HostPlatform host)
    : m_session(std::move(session))
    , m_host(std::move(host))
{
    m_session->input().setRoomListener([this] { flush(); });
}

NativePtyProcess::~NativePtyProcess()
{
    // The session's state outlives this object while its events drain; nothing may call back
    // into a process that is gone.
    m_session->input().setRoomListener({});
}

std::int64_t NativePtyProcess::pid() { return m_session->pid(); }

termwell::PtyOutput& NativePtyProcess::output() { return m_session->output(); }

QCoro::Task<int> NativePtyProcess::done()
{
    if (!m_done) {
        // The first caller starts the single wait. The lambda captures nothing and takes the task
        // and completer as parameters, which live in its coroutine frame after the lambda itself
        // is gone. A failure is passed on to every reader.
        m_done.emplace();
        // The session's done is awaited once; every reader shares its mapped result.
        [](QCoro::Task<termwell::PtyExit> exit, Completer<int> result) -> QCoro::Task<> {
            try {
                result.complete(exitCodeOf(co_await std::move(exit)));
            } catch (...) {
                result.fail(std::current_exception());
            }
        }(m_session->done(), *m_done);
    }
    const Completer<int> result = *m_done;
    co_return co_await result;
}

void NativePtyProcess::write(QByteArrayView bytes)
{
    if (bytes.isEmpty() || m_session->input().isClosed())
        return;
    // A write is taken whole or dropped whole. With 16777210 bytes waiting, 6 more still fit the
    // bound of 16777216, but 7 are dropped entirely.
    if (m_queuedBytes + bytes.size() > kMaxQueuedBytes)
        return;
    // Copied, because the caller's bytes may be gone before the terminal has room.
    m_queue.emplace_back(bytes.toByteArray());
    m_queuedBytes += bytes.size();
    flush();
}

void NativePtyProcess::flush()
{
    // A write that the binding refuses leaves the rest of the queue behind it; the room
    // listener resumes from the same byte, so later writes can never overtake earlier ones.
    if (m_flushing)
        return;
    // Guards against a nested call, for instance from the room listener during tryWrite(), which
    // would send the same piece twice.
    m_flushing = true;
    termwell::PtyInput& input = m_session->input();
    while (!m_queue.empty()) {
        const QByteArray& head = m_queue.front();
        // If the limit were 4, a 10-byte entry would go out as 4, 4 and 2. Empty writes are not
        // queued, so a piece has at least one byte and the loop advances.
        const qsizetype length = std::min<qsizetype>(
            static_cast<qsizetype>(termwell::kMaxWriteBytes), head.size() - m_queueOffset);
        const QByteArrayView piece = QByteArrayView(head).sliced(m_queueOffset, length);
        termwell::PtyWriteResult result;
        try {
            result = input.tryWrite(piece);
        } catch (const termwell::PtyException&) {
            // A raised error counts as a closed input: the rest of the queue can no longer be
            // delivered and is dropped.
            result = termwell::PtyWriteResult::closed;
        }
        if (result == termwell::PtyWriteResult::backpressured)
            break;
        if (result == termwell::PtyWriteResult::closed) {
            dropQueue();
            break;
        }
        m_queueOffset += length;
        m_queuedBytes -= length;
        if (m_queueOffset == head.size()) {
            m_queue.pop_front();
            m_queueOffset = 0;
        }
    }
    m_flushing = false;
}

void NativePtyProcess::dropQueue()
{
    m_queue.clear();
    m_queueOffset = 0;
    m_queuedBytes = 0;
}

void NativePtyProcess::resize(int columns, int rows)
{
    if (columns <= 0 || rows <= 0)
        return;
    try {
        // Oversized values are capped, not refused: 40000 columns become 32767.
        m_session->resize(
            termwell::PtySize { std::min(columns, kMaxDimension), std::min(rows, kMaxDimension), 0, 0 });
    } catch (const termwell::PtyException&) {
    }
}

void NativePtyProcess::kill()
{
    try {
        m_session->kill();
    } catch (const termwell::PtyException&) {
    }
}

void NativePtyProcess::interrupt()
{
    // Windows has no SIGINT to send to a process, so an interrupt there kills at once and leaves
    // the program no grace.
    if (m_host.isWindows()) {
        kill();
        return;
    }
    try {
        m_session->sendSignal(termwell::PosixSignal::sigint);
    } catch (const termwell::PtyException&) {
    }
}

QCoro::Task<> NativePtyProcess::close()
{
    // Emptied first, so that a room event during the close finds nothing to send.
    dropQueue();
    co_await m_session->close();
}

QCoro::Task<std::unique_ptr<PtyProcess>> startNativePty(PtyStartRequest request)
{
    termwell::PtySpawnOptions options;
    options.executable = request.executable;
    options.arguments = request.arguments;
    options.workingDirectory = request.workingDirectory;
    std::vector<std::pair<QString, QString>> entries;
    entries.reserve(static_cast<std::size_t>(request.environment.size()));
    for (const auto& entry : request.environment.entries())
        entries.push_back(entry);
    options.environment = termwell::PtyReplacedEnvironment(std::move(entries));
    options.size = termwell::PtySize { request.columns, request.rows, 0, 0 };
    options.inputWindowBytes = termwell::kInputWindowBytes;
    options.outputWindowBytes = termwell::kOutputWindowBytes;
    // Options are moved in, and a failed spawn raises here before any process object exists.
    std::unique_ptr<termwell::PtySession> session = co_await termwell::Pty::spawn(std::move(options));
    co_return std::make_unique<NativePtyProcess>(std::move(session));
}

} // namespace corvane
