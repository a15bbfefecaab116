/*
 * Keeps one side of a JSON-RPC conversation, with a writer for outgoing messages and handleLine
 * for incoming ones. A request gets a numeric id and waits in m_pending until a response with that
 * id settles its Completer. Incoming notifications go to the handler registered for their method,
 * while incoming requests are answered with an error. Closing fails whatever still waits; from
 * then on new requests fail at once and incoming lines are ignored.
 */
#include "app/runner/json_rpc_peer.h"

#include "app/util/debug_log.h"

namespace corvane {

JsonRpcError::JsonRpcError(qint64 code, QString message, Json data)
    : Failure(std::move(message))
    , m_code(code)
    , m_data(std::move(data))
{
}

JsonRpcPeer::JsonRpcPeer(Writer writer)
    : m_writer(std::move(writer))
{
}

void JsonRpcPeer::registerNotification(std::string method, NotificationHandler handler)
{
    // Registering a method again replaces its earlier handler.
    m_notifications[std::move(method)] = std::move(handler);
}

Completer<Json> JsonRpcPeer::request(std::string_view method, Json params)
{
    Completer<Json> outcome;
    if (m_closed) {
        outcome.fail(std::make_exception_ptr(JsonRpcClosedException(m_closeReason)));
        return outcome;
    }
    const qint64 id = m_nextId++;
    // Stored before the message is written, so that a reply arriving during the write already
    // finds its entry. The stored copy and the returned one stand for the same outcome.
    m_pending.emplace(id, outcome);
    Json message = Json::object();
    message["jsonrpc"] = "2.0";
    message["method"] = method;
    message["params"] = std::move(params);
    message["id"] = id;
    m_writer(jsonBytes(message, -1));
    return outcome;
}

void JsonRpcPeer::sendError(const Json& id, int code, const char* message)
{
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    reply["error"] = Json { { "code", code }, { "message", message } };
    reply["id"] = id;
    m_writer(jsonBytes(reply, -1));
}

void JsonRpcPeer::handleResponse(const Json& message)
{
    const Json& id = message["id"];
    // The ids given out here are integers, so any other kind cannot belong to a waiting request.
    if (!id.is_number_integer())
        return;
    const auto found = m_pending.find(id.get<qint64>());
    if (found == m_pending.end())
        return; // late or unknown: the request already gave up
    // Taken out of the map before it is settled: code resumed by the outcome may send new
    // requests, and a second response with the same id finds nothing.
    Completer<Json> outcome = found->second;
    m_pending.erase(found);
    if (const Json* error = jsonMember(message, "error")) {
        const Json* code = jsonMember(*error, "code");
        const Json* text = jsonMember(*error, "message");
        const Json* data = jsonMember(*error, "data");
        // A malformed error still fails the request, with code 0 and an empty message in place of
        // unusable members.
        outcome.fail(
            std::make_exception_ptr(JsonRpcError(code && code->is_number_integer() ? code->get<qint64>() : 0,
                text && text->is_string() ? fromJsonString(*text) : QString(), data ? *data : Json())));
        return;
    }
    outcome.complete(message["result"]);
}

void JsonRpcPeer::handleLine(std::string_view line)
{
    if (m_closed)
        return;
    std::optional<Json> parsed = parseJson(line);
    if (!parsed) {
        // No id can be read from text that does not parse, so the reply carries null.
        sendError(nullptr, -32700, "Parse error");
        return;
    }
    Json message = std::move(*parsed);
    if (!message.is_object()) {
        // Batches are not part of this protocol; a lone value is not a message.
        if (!message.is_array())
            sendError(nullptr, -32600, "Invalid Request");
        return;
    }
    const Json* method = jsonMember(message, "method");
    const Json* id = jsonMember(message, "id");
    if (!method) {
        if (id && (message.contains("result") || message.contains("error")))
            handleResponse(message);
        return;
    }
    // An id is what separates a request from a notification. A message with method "ping" and id 4
    // gets "Method not found" with id 4; without the id it would get no reply.
    if (id) {
        // The other side asks something of us; this side serves no methods.
        if (!method->is_string())
            sendError(*id, -32600, "Invalid Request");
        else
            sendError(*id, -32601, "Method not found");
        return;
    }
    if (!method->is_string())
        return;
    const auto handler = m_notifications.find(method->get_ref<const std::string&>());
    if (handler == m_notifications.end())
        return;
    static const Json noParams = Json::object();
    const Json* params = jsonMember(message, "params");
    // A failing handler is never answered: notifications have no reply.
    try {
        // Runs a copy, so a handler that registers its own method anew does not destroy the
        // function being executed.
        NotificationHandler run = handler->second;
        run(params ? *params : noParams);
    } catch (const std::exception& e) {
        debugLog(
            QStringLiteral("JsonRpcPeer: a notification handler failed: ") + QString::fromUtf8(e.what()));
    }
}

void JsonRpcPeer::close(const QString& reason)
{
    if (m_closed)
        return;
    m_closed = true;
    m_closeReason = reason;
    // The closed flag is already set and the map emptied before any outcome fails, so a request
    // made in reaction is refused and cannot alter the map being walked.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& [id, outcome] : pending)
        outcome.fail(std::make_exception_ptr(JsonRpcClosedException(reason)));
}

} // namespace corvane
