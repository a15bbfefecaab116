#pragma once

#include "app/util/completer.h"
#include "app/util/failure.h"
#include "app/util/json.h"

#include <QByteArray>
#include <QHash>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane {

// An error reply of the other side: its code, message and optional data.
class JsonRpcError : public Failure {
public:
    JsonRpcError(qint64 code, QString message, Json data = nullptr);
    [[nodiscard]] qint64 code() const { return m_code; }
    [[nodiscard]] const Json& data() const { return m_data; }

private:
    qint64 m_code;
    Json m_data;
};

// A request that can no longer be answered because the peer was closed.
class JsonRpcClosedException : public Failure {
public:
    using Failure::Failure;
};

// A JSON-RPC 2.0 peer over a channel of text lines, one message per line. It sends requests with
// ids counting from 0, hands notifications to registered handlers, and answers every request of
// the other side with "method not found" (-32601): this side serves no methods.
class JsonRpcPeer {
public:
    // Writes one message; the peer adds no terminator.
    using Writer = std::function<void(const QByteArray& message)>;
    using NotificationHandler = std::function<void(const Json& params)>;

    explicit JsonRpcPeer(Writer writer);
    JsonRpcPeer(const JsonRpcPeer&) = delete;
    JsonRpcPeer& operator=(const JsonRpcPeer&) = delete;

    void registerNotification(std::string method, NotificationHandler handler);

    // Sends a request at once and gives its outcome: the "result" value, or a JsonRpcError, or a
    // JsonRpcClosedException once the peer closes (also when it already is).
    [[nodiscard]] Completer<Json> request(std::string_view method, Json params);

    // Handles one incoming line. A notification handler runs last, so the handler may destroy
    // this peer.
    void handleLine(std::string_view line);

    // Fails every pending request; later requests fail at once. Idempotent.
    void close(const QString& reason);
    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] qsizetype pendingCount() const { return static_cast<qsizetype>(m_pending.size()); }

private:
    void sendError(const Json& id, int code, const char* message);
    void handleResponse(const Json& message);

    Writer m_writer;
    std::unordered_map<std::string, NotificationHandler> m_notifications;
    std::unordered_map<qint64, Completer<Json>> m_pending;
    qint64 m_nextId = 0;
    bool m_closed = false;
    QString m_closeReason;
};

} // namespace corvane
