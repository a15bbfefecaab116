// The reactor: one thread per session that moves queued input to the terminal and terminal
// output to the application, as far as the output credit allows. It blocks in poll on the
// master and the wake pipe only; every other thread writes a wake byte when it changes what the
// reactor should wait for.
#include "session_state.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace termwell {
namespace {

using Lock = std::lock_guard<std::mutex>;

enum class ReadResult { ended, wouldBlock, data, noCredit };
enum class Step { nextIteration, finish, carryOn };

class Reactor {
public:
    explicit Reactor(PtySession* session)
        : m_session(session)
        , m_record(recordOf(session))
    {
    }

    void run()
    {
        while (iteration() == Step::nextIteration) { }
        finish();
    }

private:
    Step iteration()
    {
        bool stop, discard, hungUp;
        uint64_t queued, credit;
        int master, wakeRead, slaveCopy;
        {
            Lock lock(m_record->lock);
            stop = m_record->stopRequested;
            discard = m_record->discardOutput;
            hungUp = m_record->inputHungUp;
            queued = pty_write_queue_queued_bytes(&m_record->queue);
            credit = m_session->outputCredit;
            master = m_record->master;
            wakeRead = m_record->wakeRead;
            slaveCopy = m_record->slave;
        }
        if (stop || master < 0)
            return Step::finish;

        bool askRead = discard || credit > 0;
        if (askRead && slaveCopy >= 0 && exited()) {
            // The child ended: take what is left, then give up our slave copy so that the
            // master reports the end once nobody else holds the terminal. This check comes
            // before every poll: had it waited for a read that would block, the last output
            // read whole would leave the poll waiting for an end that never comes.
            for (;;) {
                ReadResult result = readStep();
                if (result == ReadResult::data)
                    continue;
                if (result == ReadResult::ended)
                    return Step::finish;
                if (result == ReadResult::wouldBlock)
                    closeSlaveCopy();
                break;
            }
            m_readAgain = false;
        }

        if (m_readAgain && askRead && !hungUp && queued == 0) {
            // The last read found output: read on without polling first. Measured on Linux, a
            // poll of the master waits for the line discipline's pending hand-over just as the
            // read does, so a poll between reads that keep finding output only adds a system call
            // per read. The snapshot above still sees stop, discard and credit before every read;
            // queued input, running out of credit and a read that would block bring the poll
            // back.
            ReadResult result = readFrom(master, discard, credit);
            m_readAgain = result == ReadResult::data;
            if (result == ReadResult::ended)
                return Step::finish;
            if (result == ReadResult::wouldBlock && exited())
                closeSlaveCopy();
            return Step::nextIteration;
        }
        m_readAgain = false;

        // Without credit the master is not polled for reading, so a slow consumer holds the
        // child back through the terminal's own buffer.
        bool askWrite = !hungUp && queued > 0;
        pollfd fds[2] {};
        fds[0].fd = hungUp && !askRead && !askWrite ? -1 : master;
        fds[0].events = static_cast<short>((askRead ? POLLIN : 0) | (askWrite ? POLLOUT : 0));
        fds[1].fd = wakeRead;
        fds[1].events = POLLIN;
        int ready;
        do
            ready = poll(fds, 2, -1);
        while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            postError(errno, "polling PTY failed");
            return Step::finish;
        }

        bool woken = fds[1].revents & POLLIN;
        if (woken)
            drainWake(wakeRead);
        {
            Lock lock(m_record->lock);
            if (m_record->stopRequested)
                return Step::finish;
        }
        short events = fds[0].revents;
        if (events & POLLOUT) {
            Step step = writeStep();
            if (step != Step::carryOn)
                return step;
        }
        bool failed = events & (POLLERR | POLLHUP | POLLNVAL);
        if (events & POLLIN) {
            ReadResult result = readStep();
            if (result == ReadResult::ended)
                return Step::finish;
            if (failed)
                return hangUp(result);
            m_readAgain = result == ReadResult::data;
            if (result == ReadResult::wouldBlock && exited())
                closeSlaveCopy();
            return Step::nextIteration;
        }
        if (failed)
            return hangUp(ReadResult::wouldBlock);
        return Step::nextIteration;
    }

    ReadResult readStep()
    {
        int master;
        bool discard;
        uint64_t credit;
        {
            Lock lock(m_record->lock);
            master = m_record->master;
            discard = m_record->discardOutput;
            credit = m_session->outputCredit;
        }
        return readFrom(master, discard, credit);
    }

    // One read with values taken under the lock. Only this thread closes the master, and only
    // acknowledgements change the credit meanwhile, by raising it, so a snapshot is safe to use.
    ReadResult readFrom(int master, bool discard, uint64_t credit)
    {
        if (master < 0)
            return ReadResult::ended;
        if (!discard && credit == 0)
            return ReadResult::noCredit;
        uint8_t buffer[PTY_OUTPUT_CHUNK_MAX];
        size_t wanted
            = discard ? sizeof buffer : static_cast<size_t>(std::min<uint64_t>(credit, sizeof buffer));
        ssize_t got;
        do
            got = read(master, buffer, wanted);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            if (errno == EAGAIN)
                return ReadResult::wouldBlock;
            // EIO: every holder of the slave side is gone.
            if (errno != EIO)
                postError(errno, "reading PTY output failed");
            return ReadResult::ended;
        }
        if (got == 0)
            return ReadResult::ended;
        if (discard)
            return ReadResult::data;
        {
            Lock lock(m_record->lock);
            if (m_record->discardOutput)
                return ReadResult::data;
            auto count = static_cast<uint64_t>(got);
            m_session->outputCredit = m_session->outputCredit > count ? m_session->outputCredit - count : 0;
        }
        if (pty_session_is_abandoned(m_session)) {
            startDiscarding();
            return ReadResult::ended;
        }
        if (!pty_post_output(m_session->replyPort, buffer, static_cast<uint64_t>(got))) {
            applyFailedPostRule(m_session);
            startDiscarding();
            return ReadResult::ended;
        }
        return ReadResult::data;
    }

    Step writeStep()
    {
        int master;
        bool stop;
        {
            Lock lock(m_record->lock);
            master = m_record->master;
            stop = m_record->stopRequested;
        }
        if (master < 0) {
            dropQueuedInput();
            return stop ? Step::finish : Step::nextIteration;
        }
        while (PtyWriteChunk* chunk = pty_write_queue_dequeue(&m_record->queue)) {
            int failure = 0;
            while (chunk->written < chunk->length) {
                ssize_t wrote = write(master, chunk->data + chunk->written, chunk->length - chunk->written);
                if (wrote > 0) {
                    chunk->written += static_cast<uint64_t>(wrote);
                    continue;
                }
                if (wrote < 0 && errno == EINTR)
                    continue;
                failure = wrote < 0 ? errno : EIO;
                break;
            }
            if (failure == 0) {
                uint64_t token = chunk->token;
                postEvent(m_session, [&] { return pty_post_write_complete(m_session->replyPort, token); });
                pty_write_queue_complete_chunk(&m_record->queue, chunk);
                applyWritableRule();
                continue;
            }
            if (failure == EAGAIN) {
                // The terminal is full; the chunk keeps its offset and goes back to the head.
                if (pty_write_queue_requeue_front(&m_record->queue, chunk) == PTY_WRITE_ACCEPTED) {
                    applyWritableRule();
                    return Step::carryOn;
                }
                pty_write_queue_complete_chunk(&m_record->queue, chunk);
                return inputFailed(ENOBUFS, "requeuing partial write failed");
            }
            // The rest of this chunk is lost and gets no completion event.
            pty_write_queue_complete_chunk(&m_record->queue, chunk);
            return inputFailed(failure, "writing PTY input failed");
        }
        return Step::carryOn;
    }

    Step inputFailed(int code, const char* message)
    {
        PtyError error;
        pty_error_set_errno(&error, PTY_ERROR_IO, code, message);
        postInputClosedOnce(m_session, &error);
        dropQueuedInput();
        Lock lock(m_record->lock);
        return m_record->stopRequested ? Step::finish : Step::nextIteration;
    }

    Step hangUp(ReadResult last)
    {
        {
            Lock lock(m_record->lock);
            m_record->inputHungUp = true;
        }
        postInputClosedOnce(m_session, nullptr);
        dropQueuedInput();
        if (last == ReadResult::data || last == ReadResult::noCredit)
            return Step::nextIteration;
        ReadResult again = readStep();
        return again == ReadResult::data || again == ReadResult::noCredit ? Step::nextIteration
                                                                          : Step::finish;
    }

    void applyWritableRule()
    {
        {
            Lock lock(m_record->lock);
            if (!m_record->writableWanted
                || pty_write_queue_pending_bytes(&m_record->queue) > m_session->inputWindow / 2)
                return;
            m_record->writableWanted = false;
        }
        postEvent(m_session, [&] { return pty_post_simple_event(m_session->replyPort, PTY_EVENT_WRITABLE); });
    }

    void dropQueuedInput()
    {
        while (PtyWriteChunk* chunk = pty_write_queue_dequeue(&m_record->queue))
            pty_write_queue_complete_chunk(&m_record->queue, chunk);
    }

    void finish()
    {
        bool postOutputClosed = false;
        {
            Lock lock(m_record->lock);
            if (!m_record->outputClosedPosted)
                postOutputClosed = m_record->outputClosedPosted = true;
        }
        if (postOutputClosed) {
            m_session->outputClosed.store(1, std::memory_order_release);
            postEvent(m_session,
                [&] { return pty_post_simple_event(m_session->replyPort, PTY_EVENT_OUTPUT_CLOSED); });
        }
        postInputClosedOnce(m_session, nullptr);
        int master;
        {
            Lock lock(m_record->lock);
            master = m_record->master;
            m_record->master = -1;
            m_record->reactorFinished = true;
        }
        if (master >= 0)
            close(master);
        pty_debug_worker_finished(static_cast<int32_t>(Worker::reactor));
        finishCheck(m_session);
    }

    void postError(int code, const char* message)
    {
        PtyError error;
        pty_error_set_errno(&error, PTY_ERROR_IO, code, message);
        postEvent(m_session, [&] { return pty_post_error(m_session->replyPort, &error); });
    }

    void closeSlaveCopy()
    {
        int slave;
        {
            Lock lock(m_record->lock);
            slave = m_record->slave;
            m_record->slave = -1;
        }
        if (slave >= 0)
            close(slave);
    }

    void startDiscarding()
    {
        Lock lock(m_record->lock);
        m_record->discardOutput = true;
    }

    bool exited() const { return m_session->exited.load(std::memory_order_acquire) != 0; }

    static void drainWake(int fd)
    {
        char bytes[64];
        for (;;) {
            ssize_t got = read(fd, bytes, sizeof bytes);
            if (got > 0 || (got < 0 && errno == EINTR))
                continue;
            return;
        }
    }

    PtySession* m_session;
    UnixRecord* m_record;
    // The last read returned output, so the next iteration reads before it polls.
    bool m_readAgain = false;
};

} // namespace

void* reactorMain(void* raw)
{
    auto* session = static_cast<PtySession*>(raw);
    Reactor(session).run();
    pty_session_release(session);
    return nullptr;
}

} // namespace termwell
