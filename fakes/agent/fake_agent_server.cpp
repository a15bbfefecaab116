// A stand-in for the coding-agent server's `serve` mode, scriptable through a JSON scenario.
// See README.md beside this file.

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using Json = nlohmann::ordered_json;

namespace {

Json g_scenario = Json::object();
QString g_logPath;
QByteArray g_password;
QByteArray g_user = "opencode";

// A key set to null counts as absent. The value comes back with whatever type the scenario gave
// it, so a caller's get<>() throws when that type does not fit.
Json option(const char* key, Json fallback)
{
    const auto found = g_scenario.find(key);
    return found == g_scenario.end() || found->is_null() ? fallback : *found;
}

// Appends one JSON object per line; dump() escapes line breaks inside a body, so an entry never
// spans two lines. The file is opened and closed for each entry, which leaves the entry readable
// by other processes at once and complete even if the process exits next.
void logLine(const Json& line)
{
    if (g_logPath.isEmpty())
        return;
    QFile file(g_logPath);
    if (file.open(QIODevice::Append))
        file.write(QByteArray::fromStdString(line.dump()) + '\n');
}

QByteArray env(const char* name) { return qgetenv(name); }

Json defaultProviders()
{
    return Json::parse(
        R"({"all":[{"id":"opencode","name":"OpenCode Zen","models":{"big-pickle":{"name":"Big Pickle"}}}],
        "default":{"opencode":"big-pickle"},"connected":["opencode"]})");
}

Json defaultConfigProviders()
{
    return Json::parse(R"({"providers":[{"id":"opencode","name":"OpenCode Zen","models":{
        "glm-free":{"name":"GLM Free"},"big-pickle":{"name":"Big Pickle"}}}],"default":{"opencode":"big-pickle"}})");
}

// Starts `sleep` as a helper the server leaves behind unless its whole tree is stopped.
qint64 startHelper(const std::string& kind)
{
    // The child turns into `sleep 600`. With kind "session" it first enters a session of its own,
    // so a signal sent to the server's process group misses it; with another kind it stays in that
    // group.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (kind == "session")
            ::setsid();
        ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Speaks as much HTTP/1.1 as the scenarios need. incomingConnection() cuts each connection's bytes
// into requests and handle() answers them in order. A GET on /event leaves its response open and
// puts the socket in m_streams, where the /__fake/ control requests, arriving on other
// connections, can write to it or end it.
class Server final : public QTcpServer {
public:
    Server()
        : m_started(QDateTime::currentMSecsSinceEpoch())
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        // A request can arrive in pieces, so bytes gather here between readyRead signals. The
        // lambda shares ownership, which keeps the buffer alive as long as the connection to the
        // signal.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // One read may hold several requests, so this goes on until the rest is incomplete.
            // With the blank line at offset 50 and a content length of 10, a request takes 50 + 4
            // + 10 = 64 bytes; with fewer, the loop waits for the next read.
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                qsizetype length = 0;
                // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes before the
                // number is read. Without the header the length stays 0 and the body is empty.
                for (const QByteArray& line : head.split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                if (buffer->size() < end + 4 + length)
                    return;
                const QByteArray body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                handle(socket, head, body);
            }
        });
        // Deleting the socket also clears the QPointer to it in m_streams, which is how a client
        // that hung up drops out.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    static void reply(
        QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& type = "application/json")
    {
        // The socket stays open after a reply, so the client depends on Content-Length to find the
        // end of the body.
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Fake\r\nContent-Type: " + type
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    static void replyJson(QTcpSocket* socket, int status, const Json& body)
    {
        reply(socket, status, QByteArray::fromStdString(body.dump()));
    }

    static void chunk(QTcpSocket* socket, const QByteArray& bytes)
    {
        // An empty chunk would be written as "0\r\n\r\n", the mark that ends a chunked body, and
        // would finish the stream by accident.
        if (bytes.isEmpty())
            return;
        // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
        socket->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    }

    void closeStreams()
    {
        // The list is emptied before the loop, so no later emit can write to a stream after its
        // end mark.
        for (const QPointer<QTcpSocket>& stream : std::exchange(m_streams, {})) {
            if (!stream)
                continue;
            // The zero chunk lets the client see a complete response rather than a cut one;
            // disconnectFromHost() still sends what is pending before it closes.
            stream->write("0\r\n\r\n");
            stream->disconnectFromHost();
        }
    }

    [[nodiscard]] static bool authorized(const QByteArray& head)
    {
        // Without a password every request is let in. Otherwise the header's name matches in any
        // case, but its value must equal the expected one exactly, "Basic" included.
        if (g_password.isEmpty())
            return true;
        const QByteArray expected = "Basic " + (g_user + ':' + g_password).toBase64();
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("authorization:") && line.mid(14).trimmed() == expected)
                return true;
        }
        return false;
    }

    void handle(QTcpSocket* socket, const QByteArray& head, const QByteArray& body)
    {
        const QList<QByteArray> words = head.left(head.indexOf('\r')).split(' ');
        const QByteArray method = words.value(0);
        const QByteArray path = words.value(1);
        const bool allowed = authorized(head);
        // Logged before routing, so refused and unknown requests appear too.
        logLine({ { "method", method.toStdString() }, { "path", path.toStdString() },
            { "authorized", allowed }, { "body", body.toStdString() } });

        // The control paths come before the authorization check and accept any method, so a test
        // can steer the server without credentials. The body goes out unchanged as one chunk; it
        // must carry the blank line that ends an event itself.
        if (path == "/__fake/emit") {
            for (const QPointer<QTcpSocket>& stream : m_streams) {
                if (stream)
                    chunk(stream, body);
            }
            reply(socket, 200, "{}");
            return;
        }
        if (path == "/__fake/close-streams") {
            closeStreams();
            reply(socket, 200, "{}");
            return;
        }
        if (path == "/__fake/exit") {
            reply(socket, 200, "{}");
            // std::exit() does not return to the event loop, which would otherwise send the reply.
            // A body that is not a number gives exit code 0.
            socket->flush();
            std::exit(body.toInt());
        }
        if (path == "/__fake/streams") {
            // Other loops merely skip cleared pointers; here they have to go, or the count would
            // include clients that have left.
            m_streams.removeIf([](const QPointer<QTcpSocket>& s) { return !s; });
            reply(socket, 200, QByteArray::number(m_streams.size()));
            return;
        }
        if (!allowed) {
            reply(socket, 401, "Unauthorized", "text/plain");
            return;
        }
        if (method == "GET" && path == "/global/health") {
            // Counted from the construction of the server. With healthyAfterMs at 500, a request
            // after 300 ms gets 503 and one after 500 ms gets the health body.
            const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_started;
            if (elapsed < option("healthyAfterMs", 0).get<qint64>()) {
                reply(socket, 503, "starting", "text/plain");
                return;
            }
            const Json health
                = option("healthBody", Json { { "healthy", true }, { "version", "0.0.0-fake" } });
            // A string is sent as it stands, without JSON quotes, so a scenario can answer with
            // text that is not JSON at all.
            reply(socket, option("healthStatus", 200).get<int>(),
                health.is_string() ? QByteArray::fromStdString(health.get<std::string>())
                                   : QByteArray::fromStdString(health.dump()));
            return;
        }
        if (method == "GET" && path == "/provider") {
            replyJson(socket, 200, option("provider", defaultProviders()));
            return;
        }
        if (method == "GET" && path == "/config/providers") {
            replyJson(socket, 200, option("configProviders", defaultConfigProviders()));
            return;
        }
        if (method == "PATCH" && path == "/config") {
            reply(socket, option("patchStatus", 200).get<int>(), body);
            // The zero timer fires once control is back in the event loop, so the reply to the
            // PATCH is written before the event streams end.
            if (option("closeStreamsOnPatch", true).get<bool>())
                QTimer::singleShot(0, this, [this] { closeStreams(); });
            return;
        }
        if (method == "GET" && path == "/event") {
            // There is no Content-Length because the response has no known end: chunk() extends it
            // and closeStreams() finishes it.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n");
            const Json events = option("eventsOnConnect",
                Json::array({ "data: {\"type\":\"server.connected\",\"properties\":{}}\n\n" }));
            for (const Json& event : events)
                chunk(socket, QByteArray::fromStdString(event.get<std::string>()));
            // Added after the opening events, so a client receives those ahead of anything
            // emitted.
            m_streams.append(socket);
            return;
        }
        reply(socket, 404, "Not Found", "text/plain");
    }

    qint64 m_started;
    QList<QPointer<QTcpSocket>> m_streams;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QStringLiteral("--version")) {
        std::puts("0.0.0-fake");
        return 0;
    }
    const qsizetype hostAt = args.indexOf(QStringLiteral("--hostname"));
    const qsizetype portAt = args.indexOf(QStringLiteral("--port"));
    if (args.value(0) != QStringLiteral("serve") || hostAt < 0 || portAt < 0) {
        std::fputs("usage: opencode serve --hostname HOST --port PORT\n", stderr);
        return 2;
    }
    // Parsing with exceptions turned off gives a discarded value for malformed text. That is not
    // an object, so a bad file falls back to an empty scenario and the defaults apply.
    if (const QByteArray path = env("FAKE_AGENT_SCENARIO"); !path.isEmpty()) {
        QFile file(QString::fromLocal8Bit(path));
        if (file.open(QIODevice::ReadOnly))
            g_scenario = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!g_scenario.is_object())
            g_scenario = Json::object();
    }
    g_logPath = QString::fromLocal8Bit(env("FAKE_AGENT_LOG"));
    g_password = env("OPENCODE_SERVER_PASSWORD");
    if (const QByteArray user = env("OPENCODE_SERVER_USERNAME"); !user.isEmpty())
        g_user = user;
    // Set before the helper starts, because an ignored signal stays ignored across fork and exec:
    // the helper then ignores SIGTERM as well.
    if (option("onSigterm", "exit").get<std::string>() == "ignore")
        std::signal(SIGTERM, SIG_IGN);

    Json helper = nullptr;
    if (const Json kind = option("helper", nullptr); kind.is_string())
        helper = startHelper(kind.get<std::string>());
    Json argList = Json::array();
    for (const QString& arg : args)
        argList.push_back(arg.toStdString());
    // The first entry of a run records how the process was started, with the pids a test needs to
    // check that the server and its helper are gone.
    logLine({ { "args", argList }, { "cwd", QDir::currentPath().toStdString() },
        { "password", g_password.toStdString() }, { "user", env("OPENCODE_SERVER_USERNAME").toStdString() },
        { "helper", helper }, { "pid", ::getpid() } });

    // The timer runs only inside app.exec(), and whether or not the server listens. With "listen"
    // set to false as well, the process dies without ever having been reachable.
    if (const Json exitAfter = option("exitAfterMs", nullptr); exitAfter.is_number()) {
        QTimer::singleShot(exitAfter.get<int>(), &app, [] {
            const std::string text = option("stderr", "").get<std::string>();
            std::fputs(text.c_str(), stderr);
            std::fflush(stderr);
            std::exit(option("exitCode", 3).get<int>());
        });
    }

    Server server;
    // When this is false the process stays alive but prints no address and accepts nothing, like a
    // server stuck in its start.
    if (option("listen", true).get<bool>()) {
        const QString host = args.value(hostAt + 1);
        const quint16 port = args.value(portAt + 1).toUShort();
        if (!server.listen(QHostAddress(host), port)) {
            std::fprintf(stderr, "Failed to start server on port %u\n", unsigned(port));
            return 1;
        }
        // Printed only once the port is open, so a reader of this line can connect at once. Output
        // to a pipe is buffered, and without the flush the line would stay in the process while
        // the event loop runs.
        std::printf("opencode server listening on http://%s:%u\n", qPrintable(host), unsigned(port));
        std::fflush(stdout);
    }
    return app.exec();
}
