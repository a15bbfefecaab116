#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace corvane::test {

// A scripted HTTP server on 127.0.0.1 for one test. Each route gets the connected socket once
// the request's headers have arrived and answers however the test wants: at once, in pieces,
// never, or by hanging up. With a certificate it speaks TLS.
class LoopbackServer final : public QTcpServer {
public:
    using Route = std::function<void(QTcpSocket* socket, const QByteArray& requestHead)>;

    LoopbackServer() { listen(QHostAddress::LocalHost); }
    ~LoopbackServer() override
    {
        for (const QPointer<QTcpSocket>& socket : m_sockets) {
            if (socket)
                socket->abort();
        }
    }

    void setTls(const QSslCertificate& certificate, const QSslKey& key)
    {
        m_certificate = certificate;
        m_key = key;
    }

    void route(const QByteArray& path, Route route) { m_routes.insert(path, std::move(route)); }

    // A complete response with a length.
    static void reply(
        QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& extraHeaders = {})
    {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body);
    }

    [[nodiscard]] QByteArray url(const QByteArray& path, const char* host = "127.0.0.1") const
    {
        return QByteArray(m_certificate.isNull() ? "http://" : "https://") + host + ":"
            + QByteArray::number(serverPort()) + path;
    }

    // What arrived on `socket` after the last request head: the start of a request body.
    [[nodiscard]] QByteArray received(QTcpSocket* socket) const
    {
        const auto found = m_buffers.constFind(socket);
        return found == m_buffers.constEnd() ? QByteArray() : **found;
    }

    QList<QByteArray> requests; // the request heads, in arrival order
    int handshakes = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (m_certificate.isNull()) {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        } else {
            auto* tls = new QSslSocket(this);
            tls->setSocketDescriptor(descriptor);
            tls->setLocalCertificate(m_certificate);
            tls->setPrivateKey(m_key);
            QObject::connect(tls, &QSslSocket::encrypted, this, [this] { ++handshakes; });
            tls->startServerEncryption();
            socket = tls;
        }
        m_sockets.append(socket);
        auto head = std::make_shared<QByteArray>();
        m_buffers.insert(socket, head);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
            head->append(socket->readAll());
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray request = head->left(end);
            head->remove(0, end + 4);
            requests.append(request);
            const QByteArray path = request.split(' ').value(1);
            const auto found = m_routes.constFind(path);
            if (found != m_routes.constEnd())
                (*found)(socket, request);
            else
                reply(socket, 404, "no route");
        });
    }

private:
    QHash<QByteArray, Route> m_routes;
    QHash<const QTcpSocket*, std::shared_ptr<QByteArray>> m_buffers;
    QList<QPointer<QTcpSocket>> m_sockets;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace corvane::test
