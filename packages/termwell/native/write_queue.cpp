// The input queue: caller bytes copied once, written to the terminal by the reactor in order.
// A chunk taken off the queue counts as in flight until it is completed or put back, so the
// input window bounds queued and in-flight bytes together.
#include "termwell_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Holds the mutex for one scope, so the early returns in the functions below unlock it too.
struct QueueLock {
    explicit QueueLock(PtyWriteQueue* queue)
        : m_queue(queue)
    {
        pthread_mutex_lock(&m_queue->mutex);
    }
    ~QueueLock() { pthread_mutex_unlock(&m_queue->mutex); }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    PtyWriteQueue* m_queue;
};

// Reads counters in one locked step. For the pending sum this matters: a chunk dequeued between
// two separate reads could be counted twice or missed.
uint64_t readUnderLock(PtyWriteQueue* queue, uint64_t (*field)(const PtyWriteQueue*))
{
    if (!queue || !queue->initialised)
        return 0;
    QueueLock lock(queue);
    return field(queue);
}

} // namespace

extern "C" {

// Zeroes the structure before creating the mutex, so a failed start leaves initialised at 0 and
// the other calls turn the queue away. Must not be used on a live queue, whose chunks would be
// lost.
int32_t pty_write_queue_init(PtyWriteQueue* queue, uint64_t capacity)
{
    if (!queue)
        return 0;
    std::memset(static_cast<void*>(queue), 0, sizeof *queue);
    if (pthread_mutex_init(&queue->mutex, nullptr) != 0)
        return 0;
    queue->capacity = capacity;
    queue->initialised = 1;
    return 1;
}

void pty_write_chunk_free(PtyWriteChunk* chunk)
{
    if (!chunk)
        return;
    std::free(chunk->data);
    std::free(chunk);
}

int32_t pty_write_queue_try_enqueue(
    PtyWriteQueue* queue, const uint8_t* data, uint64_t length, uint64_t token)
{
    if (!queue || !queue->initialised || (!data && length > 0))
        return PTY_WRITE_ERROR;
    // Nothing is queued for an empty write, so its token will not come out of
    // pty_write_queue_dequeue.
    if (length == 0)
        return PTY_WRITE_ACCEPTED;
    // Larger than the whole window, so it is refused before any copy is made.
    if (length > queue->capacity)
        return PTY_WRITE_BACKPRESSURED;
    // The copy is built before locking, which keeps allocation out of the critical section; a
    // refused write frees it again.
    auto* chunk = static_cast<PtyWriteChunk*>(std::calloc(1, sizeof(PtyWriteChunk)));
    if (!chunk)
        return PTY_WRITE_ERROR;
    chunk->data = static_cast<uint8_t*>(std::malloc(length));
    if (!chunk->data) {
        std::free(chunk);
        return PTY_WRITE_ERROR;
    }
    std::memcpy(chunk->data, data, length);
    chunk->length = length;
    chunk->token = token;
    {
        QueueLock lock(queue);
        // Subtracting avoids the overflow a sum could have, and cannot wrap because queued plus
        // in-flight stays within the capacity. With capacity 100, 40 queued and 30 in flight, 30
        // bytes fit and 31 do not.
        if (queue->capacity - queue->queued - queue->inflight >= length) {
            if (queue->tail)
                queue->tail->next = chunk;
            else
                queue->head = chunk;
            queue->tail = chunk;
            queue->queued += length;
            pty_debug_pending_write_enqueued(length);
            return PTY_WRITE_ACCEPTED;
        }
    }
    pty_write_chunk_free(chunk);
    return PTY_WRITE_BACKPRESSURED;
}

// Hands the oldest chunk to the caller, who must give it back through complete_chunk or
// requeue_front; until then its bytes occupy the window. Only the unwritten part moves: a chunk of
// 100 with 60 written moves 40.
PtyWriteChunk* pty_write_queue_dequeue(PtyWriteQueue* queue)
{
    if (!queue || !queue->initialised)
        return nullptr;
    QueueLock lock(queue);
    PtyWriteChunk* chunk = queue->head;
    if (!chunk)
        return nullptr;
    queue->head = chunk->next;
    if (!queue->head)
        queue->tail = nullptr;
    chunk->next = nullptr;
    uint64_t unwritten = chunk->length - chunk->written;
    queue->queued -= unwritten;
    queue->inflight += unwritten;
    chunk->inflight = unwritten;
    pty_debug_pending_write_started(unwritten);
    return chunk;
}

// Puts a partly written chunk back at the head, so later input cannot overtake it. The caller
// updates written first, and keeps ownership unless the result is accepted.
int32_t pty_write_queue_requeue_front(PtyWriteQueue* queue, PtyWriteChunk* chunk)
{
    if (!queue || !queue->initialised || !chunk || chunk->written > chunk->length)
        return PTY_WRITE_ERROR;
    QueueLock lock(queue);
    uint64_t unwritten = chunk->length - chunk->written;
    // Rejects a chunk whose in-flight count does not cover the rest, such as one that was not
    // dequeued; the subtraction below could otherwise wrap.
    if (chunk->inflight < unwritten || queue->inflight < chunk->inflight)
        return PTY_WRITE_BACKPRESSURED;
    chunk->next = queue->head;
    queue->head = chunk;
    if (!queue->tail)
        queue->tail = chunk;
    // With 60 of 100 bytes written, queued grows by 40 and in-flight drops by 100, which opens 60
    // bytes of window.
    queue->queued += unwritten;
    queue->inflight -= chunk->inflight;
    // Bytes written before the terminal pushed back are gone; only the rest is queued again.
    pty_debug_pending_write_requeued(chunk->inflight, unwritten);
    chunk->inflight = 0;
    return PTY_WRITE_ACCEPTED;
}

// Frees the chunk whatever state the queue is in, so its token must be read beforehand. The
// in-flight count stops at 0 instead of wrapping.
void pty_write_queue_complete_chunk(PtyWriteQueue* queue, PtyWriteChunk* chunk)
{
    if (!chunk)
        return;
    if (queue && queue->initialised) {
        QueueLock lock(queue);
        queue->inflight = queue->inflight >= chunk->inflight ? queue->inflight - chunk->inflight : 0;
        pty_debug_pending_write_completed(chunk->inflight);
    }
    pty_write_chunk_free(chunk);
}

uint64_t pty_write_queue_pending_bytes(PtyWriteQueue* queue)
{
    return readUnderLock(queue, [](const PtyWriteQueue* q) { return q->queued + q->inflight; });
}

uint64_t pty_write_queue_queued_bytes(PtyWriteQueue* queue)
{
    return readUnderLock(queue, [](const PtyWriteQueue* q) { return q->queued; });
}

uint64_t pty_write_queue_inflight_bytes(PtyWriteQueue* queue)
{
    return readUnderLock(queue, [](const PtyWriteQueue* q) { return q->inflight; });
}

// Frees the chunks still queued. One already dequeued is not in the list and remains its holder's
// to release. No other thread may be using the queue, since the mutex is destroyed at the end.
void pty_write_queue_dispose(PtyWriteQueue* queue)
{
    if (!queue || !queue->initialised)
        return;
    PtyWriteChunk* chunk;
    {
        // The list is detached under the lock and freed outside it.
        QueueLock lock(queue);
        chunk = queue->head;
        queue->head = queue->tail = nullptr;
        queue->queued = 0;
    }
    while (chunk) {
        PtyWriteChunk* next = chunk->next;
        pty_debug_pending_write_discarded(chunk->length - chunk->written);
        pty_write_chunk_free(chunk);
        chunk = next;
    }
    pthread_mutex_destroy(&queue->mutex);
    queue->initialised = 0;
}

} // extern "C"
