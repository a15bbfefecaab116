#pragma once

#include "app/net/net_module.h"
#include "app/util/cancellation.h"
#include "app/util/failure.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace corvane {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The whole exchange (connection, headers and the body until its last byte is read) must
    // end within this time.
    std::optional<std::chrono::milliseconds> timeLimit;
    // The exchange fails when nothing arrives for this long while it waits for the server.
    std::optional<std::chrono::milliseconds> inactivityLimit;
    // Cancelling it stops the exchange at once, whether it waits for the response's headers or
    // its body is being read: the waiting send or readChunk fails with kind closed. A request
    // cancelled before it is sent never reaches the server.
    std::optional<Cancellation> cancellation;
};

// A request that did not get a complete response. The message names the address.
class HttpFailure : public Failure {
public:
    enum class Kind {
        network, // refused, reset, name not found, bad redirect, ...
        tlsHandshake, // the server's certificate was not trusted or the handshake failed
        timeout, // the whole-request limit passed
        inactivity, // nothing arrived within the inactivity limit
        tooLarge, // a body read whole was larger than the caller allows
        closed, // the client was closed or the response dropped
    };

    HttpFailure(Kind kind, QString message)
        : Failure(std::move(message))
        , m_kind(kind)
    {
    }

    [[nodiscard]] Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// A response whose body is read as it arrives. Destroying it stops the transfer.
class HttpResponse {
public:
    virtual ~HttpResponse() = default;

    [[nodiscard]] virtual int statusCode() const = 0;
    // The address that answered, after redirects.
    [[nodiscard]] virtual QUrl url() const = 0;
    [[nodiscard]] virtual QList<std::pair<QByteArray, QByteArray>> headers() const = 0;
    // A header by name, compared without regard to case.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray& name) const;
    // The length the server announced for the body, when it did.
    [[nodiscard]] virtual std::optional<qint64> contentLength() const = 0;

    // The next piece of the body, or none at its end. Throws HttpFailure.
    virtual QCoro::Task<std::optional<QByteArray>> readChunk() = 0;
    // The rest of the body; fails with tooLarge beyond `maxBytes`.
    QCoro::Task<QByteArray> readAll(qint64 maxBytes = 64 * 1024 * 1024);
    // Stops the transfer now: a waiting or later readChunk fails with kind closed.
    virtual void abort() = 0;
};

// Sends requests and gives streamed responses. Implementations apply the request's time
// limits with timers of the application's Clock (the network stack's own transfer timeout only
// measures inactivity).
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Redirects are followed (at most 5, never from https to http). Throws HttpFailure when no
    // response arrives; any status code is a response.
    virtual QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) = 0;
    // Stops every transfer; later sends fail with kind closed.
    virtual void close() = 0;
};

// The network stack's client. Each instance has its own connections and TLS settings. The
// network module is loaded by the first request, not before: when it cannot be, requests fail
// with kind network and a message naming the module's file.
class NetworkHttpClient final : public HttpClient {
public:
    // `roots` replaces the default trusted root certificates.
    explicit NetworkHttpClient(std::optional<net::TrustedRoots> roots = std::nullopt);
    ~NetworkHttpClient() override;

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override;
    void close() override;

private:
    std::unique_ptr<net::WireClient> m_wire;
    std::optional<net::TrustedRoots> m_roots;
    bool m_closed = false;
    // Shared with requests waiting for the network module, which may outlive this client.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corvane
