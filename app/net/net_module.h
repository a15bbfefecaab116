#pragma once

// The network code lives in a module of its own (libcorvane_net.so beside the application
// library), loaded the first time something needs the network: Qt's network library and what it
// pulls in (proxy lookup, Kerberos, the resolver) take about half of the application library's
// load, and nothing before the first painted page needs them.
//
// The application talks to the module only through the interfaces below. They use Qt Core types
// and standard ones: the module links Qt Core and Qt Network and nothing of the application, so
// it serves the program (whose application library exports nothing) and the tests alike. Events
// come back as plain callbacks run on the thread that made the object; a callback may destroy
// the object that runs it.

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace corvane::net {

// Raised with every change to the classes below; a module built for another version is refused.
inline constexpr int kModuleInterfaceVersion = 3;
inline constexpr const char* kModuleEntryName = "corvane_net_module";

// The root certificates a client trusts in place of the process's default ones.
struct TrustedRoots {
    // The system's roots read again now (the defaults are read once per process).
    [[nodiscard]] static TrustedRoots systemNow()
    {
        TrustedRoots roots;
        roots.systemRoots = true;
        return roots;
    }
    // Exactly these certificates, each in PEM.
    [[nodiscard]] static TrustedRoots only(QList<QByteArray> certificates)
    {
        TrustedRoots roots;
        roots.certificates = std::move(certificates);
        return roots;
    }

    bool systemRoots = false;
    QList<QByteArray> certificates;
};

struct WireRequest {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int maxRedirects = 5;
    // What the reply holds unread before the transfer waits for the reader.
    qint64 readBufferBytes = 0;
};

enum class WireError {
    none,
    tlsHandshake,
    cancelled,
    other, // any other failure of the transport; an HTTP error status is a response, not this
};

// Called when headers or body bytes arrive, when the exchange finished (well or not), and when
// the reply went away with its client.
struct WireEvents {
    std::function<void()> progressed;
    std::function<void()> finished;
    std::function<void()> gone;
};

// One request on the wire. Destroying it stops the transfer.
class WireReply {
public:
    virtual ~WireReply() = default;

    // The reply is gone when its client was closed; nothing else answers then.
    [[nodiscard]] virtual bool isGone() const = 0;
    // The status of the latest response's headers, none before any came.
    [[nodiscard]] virtual std::optional<int> status() const = 0;
    [[nodiscard]] virtual QUrl url() const = 0;
    [[nodiscard]] virtual QList<std::pair<QByteArray, QByteArray>> headers() const = 0;
    [[nodiscard]] virtual std::optional<qint64> contentLength() const = 0;
    [[nodiscard]] virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maxBytes) = 0;
    [[nodiscard]] virtual WireError error() const = 0;
    [[nodiscard]] virtual QString errorString() const = 0;
    virtual void abort() = 0;
};

// Connections and TLS settings shared by its requests; destroying it ends every reply it made.
class WireClient {
public:
    virtual ~WireClient() = default;
    // Redirects are followed, never from https to http.
    virtual std::unique_ptr<WireReply> send(const WireRequest& request, WireEvents events) = 0;
};

enum class StreamState { unconnected, connecting, connected, closing };

struct StreamEvents {
    std::function<void()> connected;
    std::function<void()> readyRead;
    std::function<void()> disconnected;
    std::function<void(StreamState)> stateChanged;
    // The text describes the error; the connection may still be there.
    std::function<void(const QString&)> errorOccurred;
};

// A stream over a local (Unix-domain) socket.
class LocalStream {
public:
    virtual ~LocalStream() = default;

    // Replaces the callbacks; none stops them.
    virtual void setEvents(StreamEvents events) = 0;
    virtual void connectToServer(const QString& path) = 0;
    [[nodiscard]] virtual StreamState state() const = 0;
    // The connected socket's descriptor, -1 when there is none.
    [[nodiscard]] virtual qintptr descriptor() const = 0;
    // Reading and writing; bytesToWrite counts what the peer has not taken yet.
    [[nodiscard]] virtual QIODevice& device() = 0;
    // How much the stream takes in from the system before it is read (0: no limit, the default);
    // past it the peer waits.
    virtual void setReadBufferSize(qint64 bytes) = 0;
    // Drops the connection at once, unsent bytes included.
    virtual void abort() = 0;
};

struct TlsProbeResult {
    bool encrypted = false;
    // The first error was the TLS handshake's.
    bool handshakeFailed = false;
    // The certificate the server presented, DER, when it presented one that was not trusted.
    QByteArray untrustedCertificate;
};

// A TLS connection attempt; destroying it drops the connection.
class TlsProbe {
public:
    virtual ~TlsProbe() = default;
};

class Module {
public:
    virtual ~Module() = default;

    [[nodiscard]] virtual std::unique_ptr<WireClient> wireClient(std::optional<TrustedRoots> roots) = 0;
    [[nodiscard]] virtual std::unique_ptr<LocalStream> localStream() = 0;
    // Connects with the default TLS settings; `done` runs once, with the handshake's outcome or
    // the first error.
    [[nodiscard]] virtual std::unique_ptr<TlsProbe> probeTls(
        const QString& host, quint16 port, std::function<void(const TlsProbeResult&)> done)
        = 0;
};

// The module's entry: its one instance, or null when it was built for another interface version.
using ModuleEntry = Module* (*)(int interfaceVersion);

} // namespace corvane::net
