/*
 * Turns the callback-driven wire client into coroutines that send a request and stream its
 * response. The first send() awaits the network module and creates the wire client; each send then
 * builds an Exchange, waits for the final headers and hands that Exchange to the response, whose
 * readChunk() continues on it. Wire events, timers and cancellation only record state and notify
 * the Wakeup; the waiting loop then checks all state again from the top. The first failure
 * recorded decides what the waiter sees.
 */
#include "app/net/http_client.h"

#include "app/net/net_loader.h"
#include "app/util/clock.h"

#include <coroutine>

namespace corvane {

namespace {

// Limit on what the reply buffers unread: once it is full, the stack holds back the transfer until
// readChunk() makes room. With 600 KiB waiting, successive chunks are 256, 256 and 88 KiB.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
constexpr qint64 kChunkBytes = 256 * 1024;

// Resumes one waiting coroutine from the event loop, never from inside the signal or timer
// that reported progress: the waiter may well destroy the reply that is emitting.
class Wakeup final : public QObject {
public:
    void notify()
    {
        // Without a waiter there is nothing to do, since both waiting loops check the state before
        // they suspend. While a resume is already posted, further reports merge into it: progress
        // followed at once by the finish resumes the waiter once.
        if (!m_waiting || m_posted)
            return;
        m_posted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Both members are cleared before the resume, because the coroutine may call
                // wait() again and store a new handle, or destroy this object. Nothing here may
                // touch a member after resume().
                m_posted = false;
                if (std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
                    waiting.resume();
            },
            Qt::QueuedConnection);
    }

    // There is room for one waiter: a second wait() before the resume would replace the first
    // handle, so reads of one exchange must follow one another.
    auto wait()
    {
        struct Awaiter {
            Wakeup* self;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiting) { self->m_waiting = waiting; }
            void await_resume() const noexcept { }
        };
        return Awaiter { this };
    }

private:
    std::coroutine_handle<> m_waiting;
    bool m_posted = false;
};

bool isRedirectStatus(int status)
{
    // Other 3xx codes, such as 304, count as final responses.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpFailure closedBeforeSending(const QUrl& url)
{
    return HttpFailure(HttpFailure::Kind::closed,
        QStringLiteral("Could not send the request to %1: the connection was closed.")
            .arg(url.toDisplayString()));
}

HttpFailure stoppedFailure(const QString& address)
{
    return HttpFailure(
        HttpFailure::Kind::closed, QStringLiteral("The request to %1 was stopped.").arg(address));
}

QString seconds(std::chrono::milliseconds limit)
{
    const qint64 ms = limit.count();
    // Whole seconds print without decimals, others with one: 30000 ms gives "30" and 1500 ms gives
    // "1.5".
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
}

// One request on the wire: the reply, what it has reported so far and the time limits.
class Exchange {
public:
    Exchange(net::WireClient& wire, const HttpRequest& request)
        : m_address(request.url.toDisplayString())
        , m_inactivityLimit(request.inactivityLimit)
    {
        net::WireRequest onWire;
        onWire.method = request.method;
        onWire.url = request.url;
        onWire.headers = request.headers;
        onWire.body = request.body;
        onWire.readBufferBytes = kReadBufferBytes;
        m_reply = wire.send(onWire,
            net::WireEvents {
                .progressed =
                    [this] {
                        restartInactivity();
                        m_wakeup.notify();
                    },
                .finished =
                    [this] {
                        m_finished = true;
                        m_wakeup.notify();
                    },
                .gone = [this] { m_wakeup.notify(); },
            });
        // Unlike the inactivity timer, this one is never restarted by progress; it runs on through
        // the body until readChunk() finds the end.
        if (request.timeLimit) {
            const std::chrono::milliseconds limit = *request.timeLimit;
            m_deadline = Clock::instance().schedule(limit, [this, limit] {
                fail(HttpFailure::Kind::timeout,
                    QStringLiteral("%1 did not answer within %2 seconds.").arg(m_address, seconds(limit)));
            });
        }
        restartInactivity();
        // Subscribed after m_reply is set, so that a cancellation finds a transfer to stop.
        if (request.cancellation)
            m_cancelled = request.cancellation->onCancel([this] { abort(); });
    }

    ~Exchange()
    {
        // The cancellation and the timers go before the reply, so none of them can call fail() on
        // an exchange that is half torn down.
        m_cancelled.reset();
        m_deadline.reset();
        m_inactivity.reset();
        // Stops the transfer if it still runs; no callback reaches this object any more.
        m_reply.reset();
    }

    // The callbacks and timers hold this object's address, so it must stay where it was built.
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Suspends until the headers of the final response are there; throws when they never come.
    QCoro::Task<> waitForHeaders()
    {
        for (;;) {
            // Checked before the reply's own state: fail() aborts the reply, which then reports a
            // cancellation, and that would hide the timeout or inactivity behind it.
            throwIfFailed();
            if (m_reply->isGone())
                throw closedFailure();
            const std::optional<int> status = m_reply->status();
            // A redirect the stack follows keeps its status until the next response's headers
            // come (its own headers are already gone by then); one it does not follow finishes.
            const bool redirecting = status && isRedirectStatus(*status) && !m_finished;
            // Any other status ends the wait, 404 and 500 included. With a followed 302, the loop
            // goes on until the next response's status, say 200, replaces it.
            if (status && !redirecting)
                co_return;
            // Finished without a status means that no response came at all, as when the connection
            // is refused.
            if (m_finished)
                throw replyFailure();
            co_await m_wakeup.wait();
        }
    }

    QCoro::Task<std::optional<QByteArray>> readChunk()
    {
        for (;;) {
            throwIfFailed();
            if (m_reply->isGone())
                throw closedFailure();
            // Buffered bytes are handed out before the finish is looked at, since a finished reply
            // may still hold some. A transfer that broke off thus delivers what arrived first and
            // throws on a later call.
            if (m_reply->bytesAvailable() > 0) {
                QByteArray chunk = m_reply->read(kChunkBytes);
                restartInactivity();
                co_return chunk;
            }
            if (m_finished) {
                if (m_reply->error() != net::WireError::none)
                    throw replyFailure();
                // The exchange is over: its limits no longer apply.
                m_deadline.reset();
                m_inactivity.reset();
                co_return std::nullopt;
            }
            co_await m_wakeup.wait();
        }
    }

    [[nodiscard]] const net::WireReply& reply() const { return *m_reply; }

    void abort()
    {
        fail(HttpFailure::Kind::closed, QStringLiteral("The request to %1 was stopped.").arg(m_address));
    }

private:
    void restartInactivity()
    {
        if (!m_inactivityLimit || m_failure)
            return;
        const std::chrono::milliseconds limit = *m_inactivityLimit;
        m_inactivity = Clock::instance().schedule(limit, [this, limit] {
            fail(HttpFailure::Kind::inactivity,
                QStringLiteral("%1 sent nothing for %2 seconds.").arg(m_address, seconds(limit)));
        });
    }

    void fail(HttpFailure::Kind kind, QString message)
    {
        // The first failure stands: a timeout that fires after a cancellation changes nothing.
        if (m_failure)
            return;
        // Recorded before the abort, which may report the finish from inside the call.
        m_failure.emplace(kind, std::move(message));
        if (m_reply)
            m_reply->abort();
        // Needed even after the abort, because a reply that had already finished or gone reports
        // nothing more.
        m_wakeup.notify();
    }

    void throwIfFailed() const
    {
        if (m_failure)
            throw *m_failure;
    }

    [[nodiscard]] HttpFailure closedFailure() const { return stoppedFailure(m_address); }

    [[nodiscard]] HttpFailure replyFailure() const
    {
        switch (m_reply->error()) {
        case net::WireError::tlsHandshake:
            return HttpFailure(HttpFailure::Kind::tlsHandshake,
                QStringLiteral("Could not reach %1 securely: %2").arg(m_address, m_reply->errorString()));
        case net::WireError::cancelled:
            return closedFailure();
        default:
            return HttpFailure(HttpFailure::Kind::network,
                QStringLiteral("Could not reach %1: %2").arg(m_address, m_reply->errorString()));
        }
    }

    QString m_address;
    std::optional<std::chrono::milliseconds> m_inactivityLimit;
    Wakeup m_wakeup;
    bool m_finished = false;
    std::optional<HttpFailure> m_failure;
    std::unique_ptr<TimerHandle> m_deadline;
    std::unique_ptr<TimerHandle> m_inactivity;
    CancelSubscription m_cancelled;
    // Last: its callbacks reach the members above until it goes.
    std::unique_ptr<net::WireReply> m_reply;
};

class NetworkHttpResponse final : public HttpResponse {
public:
    // Copies the status, address and headers, so they stay readable after the reply is gone.
    // send() builds this only after waitForHeaders() has seen a status.
    explicit NetworkHttpResponse(std::shared_ptr<Exchange> exchange)
        : m_exchange(std::move(exchange))
    {
        const net::WireReply& reply = m_exchange->reply();
        m_status = reply.status().value_or(0);
        m_url = reply.url();
        m_headers = reply.headers();
        m_contentLength = reply.contentLength();
    }

    [[nodiscard]] int statusCode() const override { return m_status; }
    [[nodiscard]] QUrl url() const override { return m_url; }
    [[nodiscard]] QList<std::pair<QByteArray, QByteArray>> headers() const override { return m_headers; }
    [[nodiscard]] std::optional<qint64> contentLength() const override { return m_contentLength; }

    QCoro::Task<std::optional<QByteArray>> readChunk() override
    {
        // The coroutine's own share keeps the exchange alive if the response is destroyed while
        // the read is suspended.
        const std::shared_ptr<Exchange> exchange = m_exchange;
        co_return co_await exchange->readChunk();
    }

    void abort() override { m_exchange->abort(); }

private:
    std::shared_ptr<Exchange> m_exchange;
    int m_status = 0;
    QUrl m_url;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    std::optional<qint64> m_contentLength;
};

} // namespace

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const
{
    // With repeated headers the first match is returned.
    for (const auto& [key, value] : headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QCoro::Task<QByteArray> HttpResponse::readAll(qint64 maxBytes)
{
    QByteArray body;
    while (std::optional<QByteArray> chunk = co_await readChunk()) {
        // Tested before appending, so the body never grows past the limit. With maxBytes 100,
        // chunks of 60 and 40 pass, while 60 and 41 throw.
        if (body.size() + chunk->size() > maxBytes) {
            throw HttpFailure(HttpFailure::Kind::tooLarge,
                QStringLiteral("The response from %1 is larger than %2 bytes.")
                    .arg(url().toDisplayString())
                    .arg(maxBytes));
        }
        body += *chunk;
    }
    co_return body;
}

NetworkHttpClient::NetworkHttpClient(std::optional<net::TrustedRoots> roots)
    : m_roots(std::move(roots))
{
}

// Tells sends still waiting for the module that their client is gone.
NetworkHttpClient::~NetworkHttpClient() { *m_alive = false; }

QCoro::Task<std::unique_ptr<HttpResponse>> NetworkHttpClient::send(HttpRequest request)
{
    if (m_closed)
        throw closedBeforeSending(request.url);
    if (request.cancellation && request.cancellation->isCancelled())
        throw stoppedFailure(request.url.toDisplayString());
    if (!m_wire) {
        // Held in the coroutine frame, because m_alive itself goes with the client.
        const std::shared_ptr<bool> alive = m_alive;
        const net::LoadedModule loaded = co_await net::loadModule();
        // The flag must be read first: when it is false, m_closed no longer exists.
        if (!*alive || m_closed)
            throw closedBeforeSending(request.url);
        if (!loaded.module) {
            throw HttpFailure(HttpFailure::Kind::network,
                QStringLiteral("Could not send the request to %1: %2")
                    .arg(request.url.toDisplayString(), loaded.error));
        }
        // Several sends may have waited for the same load. The first to resume creates the client;
        // replacing it would end that send's reply.
        if (!m_wire)
            m_wire = loaded.module->wireClient(m_roots);
        // The request may have been cancelled during the load.
        if (request.cancellation && request.cancellation->isCancelled())
            throw stoppedFailure(request.url.toDisplayString());
    }
    // From here on the coroutine uses no member of the client, which may be closed or destroyed
    // during the wait.
    auto exchange = std::make_shared<Exchange>(*m_wire, request);
    co_await exchange->waitForHeaders();
    co_return std::make_unique<NetworkHttpResponse>(std::move(exchange));
}

void NetworkHttpClient::close()
{
    // Also stops sends that are still waiting for the module, which check this when they resume.
    m_closed = true;
    // Replies end with the client, and their waiters learn so.
    m_wire.reset();
}

} // namespace corvane
