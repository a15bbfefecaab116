// The network module: Qt's network classes behind the application's own small interfaces
// (app/net/net_module.h). It holds no logic of the application's: time limits, cancellation
// and the errors users see stay in the application library.

#include "app/net/net_module.h"

#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

namespace corvane::net {

namespace {

// Runs a copy of the callback: it may replace the callbacks or destroy their owner.
template <typename... Args> void run(const std::function<void(Args...)>& callback, Args... args)
{
    if (const std::function<void(Args...)> copy = callback)
        copy(args...);
}

// Qt reports a 404 as ContentNotFoundError, number 203, so it becomes none and the caller reads
// the status instead. A refused connection, number 1, becomes other.
WireError wireError(QNetworkReply::NetworkError error)
{
    // Errors from 200 up describe an HTTP status, which is a response like any other.
    if (error == QNetworkReply::NoError || static_cast<int>(error) >= 200)
        return WireError::none;
    if (error == QNetworkReply::SslHandshakeFailedError)
        return WireError::tlsHandshake;
    if (error == QNetworkReply::OperationCanceledError)
        return WireError::cancelled;
    return WireError::other;
}

// Wraps a reply that the manager owns and may delete first. Each accessor therefore checks the
// pointer and falls back to an empty value, and error() then says cancelled.
class NetworkWireReply final : public WireReply {
public:
    NetworkWireReply(QNetworkReply* reply, WireEvents events)
        : m_reply(reply)
        , m_events(std::move(events))
    {
        // The arrival of headers and of body bytes share one callback; the receiver finds out
        // which by asking status() and bytesAvailable().
        QObject::connect(
            reply, &QNetworkReply::metaDataChanged, &m_context, [this] { run(m_events.progressed); });
        QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [this] { run(m_events.progressed); });
        QObject::connect(reply, &QNetworkReply::finished, &m_context, [this] { run(m_events.finished); });
        // Qt clears guarded pointers before it emits destroyed, so isGone() is already true when
        // this callback runs.
        QObject::connect(reply, &QObject::destroyed, &m_context, [this] { run(m_events.gone); });
    }

    ~NetworkWireReply() override
    {
        if (m_reply) {
            // Must come before the abort, which emits finished from inside the call and would
            // reach an owner that is being destroyed.
            QObject::disconnect(m_reply, nullptr, &m_context, nullptr);
            if (!m_reply->isFinished())
                m_reply->abort();
            // Deleted later, because this destructor may run inside one of the reply's own
            // signals.
            m_reply->deleteLater();
        }
    }

    NetworkWireReply(const NetworkWireReply&) = delete;
    NetworkWireReply& operator=(const NetworkWireReply&) = delete;

    [[nodiscard]] bool isGone() const override { return !m_reply; }

    [[nodiscard]] std::optional<int> status() const override
    {
        if (!m_reply)
            return std::nullopt;
        // The attribute is invalid until a response's headers have arrived, which keeps "no answer
        // yet" apart from any real status.
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
    }

    [[nodiscard]] QUrl url() const override { return m_reply ? m_reply->url() : QUrl(); }

    [[nodiscard]] QList<std::pair<QByteArray, QByteArray>> headers() const override
    {
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (m_reply) {
            for (const auto& [name, value] : m_reply->rawHeaderPairs())
                headers.append({ name, value });
        }
        return headers;
    }

    [[nodiscard]] std::optional<qint64> contentLength() const override
    {
        if (!m_reply)
            return std::nullopt;
        // A body sent without an announced length gives none, which differs from an announced
        // length of 0.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() ? std::optional<qint64>(length.toLongLong()) : std::nullopt;
    }

    [[nodiscard]] qint64 bytesAvailable() const override { return m_reply ? m_reply->bytesAvailable() : 0; }
    QByteArray read(qint64 maxBytes) override { return m_reply ? m_reply->read(maxBytes) : QByteArray(); }

    [[nodiscard]] WireError error() const override
    {
        return m_reply ? wireError(m_reply->error()) : WireError::cancelled;
    }

    [[nodiscard]] QString errorString() const override
    {
        return m_reply ? m_reply->errorString() : QString();
    }

    void abort() override
    {
        // An abort can emit finished before it returns, so the caller must have its own state in
        // order first.
        if (m_reply && !m_reply->isFinished())
            m_reply->abort();
    }

private:
    QPointer<QNetworkReply> m_reply;
    // Declared before m_context, so the connections that use these callbacks are cut before the
    // callbacks are destroyed.
    WireEvents m_events;
    // Every connection to the reply ends with this object.
    QObject m_context;
};

class NetworkWireClient final : public WireClient {
public:
    // Without roots, m_tls stays unset and Qt's defaults apply. With systemRoots set, the system's
    // certificates are used and the given list is ignored; otherwise the given certificates alone
    // are trusted.
    explicit NetworkWireClient(std::optional<TrustedRoots> roots)
    {
        // Follows redirects from http to http, http to https and https to https, but not from
        // https down to http.
        m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        if (roots) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            if (roots->systemRoots) {
                tls.setCaCertificates(QSslConfiguration::systemCaCertificates());
            } else {
                QList<QSslCertificate> trusted;
                // One PEM block may hold several certificates, and all of them are added; data
                // without a readable one adds nothing.
                for (const QByteArray& data : roots->certificates)
                    trusted += QSslCertificate::fromData(data, QSsl::Pem);
                // Replaces the authorities of the default configuration instead of adding to them.
                tls.setCaCertificates(trusted);
            }
            m_tls = tls;
        }
    }

    std::unique_ptr<WireReply> send(const WireRequest& request, WireEvents events) override
    {
        QNetworkRequest wire(request.url);
        wire.setMaximumRedirectsAllowed(request.maxRedirects);
        // A repeated name does not add up: setRawHeader replaces the earlier value, so the last
        // one is sent.
        for (const auto& [name, value] : request.headers)
            wire.setRawHeader(name, value);
        if (m_tls)
            wire.setSslConfiguration(*m_tls);

        QNetworkReply* reply = nullptr;
        // A GET with a body falls through to the custom request, because get(wire) would send no
        // body. A HEAD request ignores its body.
        if (request.method == "GET" && request.body.isEmpty())
            reply = m_manager.get(wire);
        else if (request.method == "HEAD")
            reply = m_manager.head(wire);
        else
            reply = m_manager.sendCustomRequest(wire, request.method, request.body);
        // Zero leaves Qt's default, a buffer without a limit.
        if (request.readBufferBytes > 0)
            reply->setReadBufferSize(request.readBufferBytes);
        return std::make_unique<NetworkWireReply>(reply, std::move(events));
    }

private:
    // Replies are the manager's children: they go with it.
    QNetworkAccessManager m_manager;
    std::optional<QSslConfiguration> m_tls;
};

StreamState streamState(QLocalSocket::LocalSocketState state)
{
    // There is no default label, so compilers that check enum switches can point out a state not
    // handled here; the return below covers values outside the enumeration.
    switch (state) {
    case QLocalSocket::UnconnectedState:
        return StreamState::unconnected;
    case QLocalSocket::ConnectingState:
        return StreamState::connecting;
    case QLocalSocket::ConnectedState:
        return StreamState::connected;
    case QLocalSocket::ClosingState:
        return StreamState::closing;
    }
    return StreamState::unconnected;
}

// Forwards the socket's signals to whatever callbacks setEvents() stored last. Signals that come
// before setEvents() are dropped, as run() skips empty callbacks.
class QtLocalStream final : public LocalStream {
public:
    QtLocalStream()
        : m_socket(new QLocalSocket)
    {
        QLocalSocket* socket = m_socket;
        QObject::connect(socket, &QLocalSocket::connected, &m_context, [this] { run(m_events.connected); });
        QObject::connect(socket, &QLocalSocket::readyRead, &m_context, [this] { run(m_events.readyRead); });
        QObject::connect(
            socket, &QLocalSocket::disconnected, &m_context, [this] { run(m_events.disconnected); });
        QObject::connect(socket, &QLocalSocket::stateChanged, &m_context,
            [this](QLocalSocket::LocalSocketState state) { run(m_events.stateChanged, streamState(state)); });
        // The argument type is spelled out because deduction would take QString from
        // errorString(), in conflict with the callback's const QString&.
        QObject::connect(socket, &QLocalSocket::errorOccurred, &m_context,
            [this, socket] { run<const QString&>(m_events.errorOccurred, socket->errorString()); });
    }

    ~QtLocalStream() override
    {
        // Comes first, so that the state changes caused by the abort do not call back into an
        // owner that is letting go.
        QObject::disconnect(m_socket, nullptr, &m_context, nullptr);
        m_socket->abort();
        // The owner may be destroying this inside one of the socket's own signals.
        m_socket->deleteLater();
    }

    QtLocalStream(const QtLocalStream&) = delete;
    QtLocalStream& operator=(const QtLocalStream&) = delete;

    void setEvents(StreamEvents events) override { m_events = std::move(events); }
    void connectToServer(const QString& path) override { m_socket->connectToServer(path); }
    [[nodiscard]] StreamState state() const override { return streamState(m_socket->state()); }
    [[nodiscard]] qintptr descriptor() const override { return m_socket->socketDescriptor(); }
    // The stream keeps ownership: the device must not be used once the stream is destroyed.
    [[nodiscard]] QIODevice& device() override { return *m_socket; }
    void setReadBufferSize(qint64 bytes) override { m_socket->setReadBufferSize(bytes); }
    void abort() override { m_socket->abort(); }

private:
    QLocalSocket* m_socket;
    StreamEvents m_events;
    QObject m_context;
};

// Tries one TLS connection and reports the outcome once, through done. Destroying the probe
// earlier ends the attempt without a report.
class QtTlsProbe final : public TlsProbe {
public:
    QtTlsProbe(const QString& host, quint16 port, std::function<void(const TlsProbeResult&)> done)
        : m_done(std::move(done))
    {
        m_socket.setSslConfiguration(QSslConfiguration::defaultConfiguration());
        // Record what the server presented; the certificate is still rejected.
        QObject::connect(&m_socket, &QSslSocket::sslErrors, &m_socket, [this](const QList<QSslError>&) {
            // This signal precedes the error that ends the handshake, so the certificate is
            // already in m_result when finish() copies it.
            if (!m_socket.peerCertificate().isNull())
                m_result.untrustedCertificate = m_socket.peerCertificate().toDer();
        });
        QObject::connect(&m_socket, &QSslSocket::encrypted, &m_socket, [this] {
            m_result.encrypted = true;
            finish();
        });
        QObject::connect(
            &m_socket, &QSslSocket::errorOccurred, &m_socket, [this](QAbstractSocket::SocketError e) {
                // Separates a server that was reached but failed the handshake from one that was
                // not reached: a refused connection leaves this false.
                m_result.handshakeFailed = e == QAbstractSocket::SslHandshakeFailedError;
                finish();
            });
        // Started last, when all handlers are in place.
        m_socket.connectToHostEncrypted(host, port);
    }

    ~QtTlsProbe() override
    {
        // Without this, the abort could still run finish() and call done during destruction.
        QObject::disconnect(&m_socket, nullptr, &m_socket, nullptr);
        m_socket.abort();
    }

    QtTlsProbe(const QtTlsProbe&) = delete;
    QtTlsProbe& operator=(const QtTlsProbe&) = delete;

private:
    void finish()
    {
        // The result is copied and the callback taken out of its member before the call. A later
        // signal, such as an error after encrypted, finds m_done empty and reports nothing.
        const TlsProbeResult result = m_result;
        if (std::function<void(const TlsProbeResult&)> done = std::exchange(m_done, {}))
            done(result);
    }

    QSslSocket m_socket;
    std::function<void(const TlsProbeResult&)> m_done;
    TlsProbeResult m_result;
};

class QtNetworkModule final : public Module {
public:
    // Each call makes a client with its own manager, so connections and TLS settings are not
    // shared between clients.
    std::unique_ptr<WireClient> wireClient(std::optional<TrustedRoots> roots) override
    {
        return std::make_unique<NetworkWireClient>(std::move(roots));
    }

    std::unique_ptr<LocalStream> localStream() override { return std::make_unique<QtLocalStream>(); }

    std::unique_ptr<TlsProbe> probeTls(
        const QString& host, quint16 port, std::function<void(const TlsProbeResult&)> done) override
    {
        return std::make_unique<QtTlsProbe>(host, port, std::move(done));
    }
};

} // namespace

} // namespace corvane::net

// C linkage keeps the name unmangled, so that the loader can look it up as a plain string.
extern "C" Q_DECL_EXPORT corvane::net::Module* corvane_net_module(int interfaceVersion)
{
    // The caller passes the version it was built with. On a mismatch it gets null instead of an
    // object whose virtual functions might be laid out differently, and the loader turns that into
    // an error message.
    if (interfaceVersion != corvane::net::kModuleInterfaceVersion)
        return nullptr;
    // One instance, made at the first matching call and returned to every later one. The module
    // keeps ownership, so callers must not delete it.
    static corvane::net::QtNetworkModule module;
    return &module;
}
