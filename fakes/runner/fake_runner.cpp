/*
 * Plays a runner process that announces itself on standard output, publishes a manifest file and
 * answers JSON-RPC requests, one per line, on a local socket. A scenario object sets the starting
 * behaviour, and an optional control socket changes it while the process runs. start() schedules
 * registerRunner(), which opens the socket, writes the manifest and later moves the stage on.
 * Client bytes pass through readClient(), handleMessage() and handleRequest() to a configured
 * reply or to runDefault(). Control commands act on the same handlers, stage, snapshot and client
 * list. The work after start() hangs on timers and socket signals, so a Qt event loop must be
 * running.
 */
#include "fakes/runner/fake_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace fake {

namespace {

// getenv() gives a null pointer for an unset variable, which std::string must not be built from.
// Callers see unset and empty as the same.
std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// dump() without an indent escapes line breaks inside strings, so the added newline is the sole
// one and marks the end of the message.
QByteArray line(const Json& message) { return QByteArray::fromStdString(message.dump()) + '\n'; }

Json notification(const Json& params)
{
    return Json { { "jsonrpc", "2.0" }, { "method", "event" }, { "params", params } };
}

// The fallback covers a missing key or a value that is not an object. A key that is present with
// null comes back as null, which writeManifest() relies on to leave out protocolVersion.
Json member(const Json& object, const char* key, Json fallback = nullptr)
{
    if (object.is_object() && object.contains(key))
        return object.at(key);
    return fallback;
}

// The file is opened and closed for each message, so a reader can see a request as soon as it has
// been logged.
void appendLog(const Json& message)
{
    const std::string path = env("FAKE_RUNNER_LOG");
    if (path.empty())
        return;
    QFile log(QString::fromStdString(path));
    if (log.open(QIODevice::Append))
        log.write(line(message));
}

} // namespace

// The folder is made absolute once, so a later change of working directory does not move the
// socket or the manifest. The method configurations are copied into m_handlers because the control
// command "onMethod" replaces entries there while the scenario stays as it was.
FakeRunner::FakeRunner(QString serverDir, Json scenario)
    : m_serverDir(QDir::cleanPath(QDir(serverDir).absolutePath()))
    , m_scenario(scenario.is_object() ? std::move(scenario) : Json::object())
{
    if (m_scenario.contains("methods") && m_scenario["methods"].is_object()) {
        for (const auto& [method, config] : m_scenario["methods"].items())
            m_handlers[method] = config;
    }
    m_snapshotOverride = member(m_scenario, "snapshot");
    QObject::connect(&m_server, &QLocalServer::newConnection, this, [this] { acceptClient(); });
    QObject::connect(&m_control, &QLocalServer::newConnection, this, [this] { acceptControl(); });
}

FakeRunner::~FakeRunner()
{
    // The servers delete their sockets as they go, and those must not call back into members
    // that are already gone.
    for (QLocalSocket* socket : m_control.findChildren<QLocalSocket*>())
        socket->disconnect(this);
    // Sockets from nextPendingConnection() are children of their server, so this search also
    // reaches those no longer listed in m_clients.
    for (QLocalSocket* socket : m_server.findChildren<QLocalSocket*>())
        socket->disconnect(this);
}

// Returns an exit code when the process should end at once, or -1 when the caller should go on to
// the event loop.
int FakeRunner::start()
{
    std::printf("Starting Vellmarch runner (pid %d)\n", int(::getpid()));
    std::printf("\x1b[32mBuilding the server\x1b[0m\n");
    std::printf("Server build finished\r\n");
    for (const Json& extra : member(m_scenario, "preRegisterLines", Json::array()))
        std::printf("%s\n", extra.is_string() ? extra.get<std::string>().c_str() : extra.dump().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "runner: watching %s\n", m_serverDir.toUtf8().constData());
    std::fflush(stderr);

    const Json exitEarly = member(m_scenario, "exitBeforeRegister");
    // The type decides, not the value: 0 is an integer and ends the run successfully, while a
    // missing key or null lets it go on.
    if (exitEarly.is_number_integer())
        return exitEarly.get<int>();
    const Json signalEarly = member(m_scenario, "signalBeforeRegister");
    if (signalEarly.is_number_integer()) {
        // With the default action restored, the process ends as from an unhandled signal instead
        // of entering a handler.
        std::signal(signalEarly.get<int>(), SIG_DFL);
        ::raise(signalEarly.get<int>());
    }

    const std::string control = env("FAKE_RUNNER_CONTROL");
    if (!control.empty()) {
        // A socket file left by an earlier process would make listen() fail. The control socket
        // opens before registration, so commands can already arrive while the runner is still
        // unregistered.
        QLocalServer::removeServer(QString::fromStdString(control));
        if (!m_control.listen(QString::fromStdString(control))) {
            std::fprintf(stderr, "runner: cannot listen on control %s\n", control.c_str());
            return 70;
        }
    }
    // No timer is started in this case, but the control command "register" can still register the
    // runner.
    if (member(m_scenario, "neverRegister", false).get<bool>())
        return -1;
    const int delay = member(m_scenario, "registerDelayMs", 0).get<int>();
    // Even a delay of 0 waits for the event loop, so registration happens after start() has
    // returned.
    QTimer::singleShot(delay, this, [this] { registerRunner(); });
    return -1;
}

// A Unix socket address on Linux holds 108 bytes including the ending null. The fixed suffix takes
// 30, so a server folder of 77 bytes still fits (77 + 30 + 1 = 108), and one of 78 moves the
// socket to the registry folder. The size is taken in UTF-8, since accented letters need more than
// one byte.
QString FakeRunner::socketPath() const
{
    const QString canonical = m_serverDir + QStringLiteral("/.dart_tool/vellmarch/tui.sock");
    const bool forceRegistry = member(m_scenario, "forceRegistry", false).get<bool>();
    if (!forceRegistry && canonical.toUtf8().size() + 1 <= 108)
        return canonical;
    QString registry = QString::fromStdString(env("VELLMARCH_RUNNER_REGISTRY_DIR"));
    if (registry.isEmpty())
        registry = QString::fromStdString(env("HOME")) + QStringLiteral("/.vellmarch/runners");
    const std::string projectId = member(m_scenario, "projectId", "fake-1").get<std::string>();
    return registry + QLatin1Char('/') + QString::fromStdString(projectId) + QStringLiteral("/tui.sock");
}

// Clears a leftover socket file before listening. On failure exit() merely asks the event loop to
// end, so the caller's next steps still run; it has an effect only while the loop is running.
void FakeRunner::listen()
{
    m_socketPath = socketPath();
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    QLocalServer::removeServer(m_socketPath);
    if (!m_server.listen(m_socketPath)) {
        std::fprintf(stderr, "runner: cannot listen on %s: %s\n", m_socketPath.toUtf8().constData(),
            m_server.errorString().toUtf8().constData());
        QCoreApplication::exit(71);
    }
}

void FakeRunner::registerRunner()
{
    // The timer and the control command "register" can both lead here; the flag makes the second
    // call do nothing.
    if (m_registered)
        return;
    m_registered = true;
    // In the usual order the socket accepts connections before the manifest announces the runner.
    // With manifestFirst a reader can find the manifest while there is no socket yet.
    if (member(m_scenario, "manifestFirst", false).get<bool>()) {
        writeManifest();
        listen();
    } else {
        listen();
        writeManifest();
    }
    const int runningAfter = member(m_scenario, "runningAfterMs", 0).get<int>();
    // A negative value leaves the stage alone until a command or request changes it.
    // autoLaunchApps() must follow setStage(), because it does nothing unless the stage is
    // "running".
    if (runningAfter >= 0) {
        QTimer::singleShot(runningAfter, this, [this] {
            setStage(member(m_scenario, "runningStage", "running").get<std::string>(), nullptr, true);
            autoLaunchApps();
        });
    }
}

void FakeRunner::writeManifest()
{
    Json manifest = Json::object();
    manifest["pid"] = member(m_scenario, "manifestPid", int(::getpid()));
    manifest["projectId"] = member(m_scenario, "projectId", "fake-1");
    manifest["stage"] = m_stage;
    manifest["exitCode"] = m_exitCode;
    // An explicit null in the scenario leaves the key out of the manifest, while a missing entry
    // gives 1.
    const Json version = member(m_scenario, "protocolVersion", 1);
    if (!version.is_null())
        manifest["protocolVersion"] = version;
    manifest["cliVersion"] = member(m_scenario, "cliVersion", "9.9.9");

    // The manifest stays under the server folder even when socketPath() has chosen the registry.
    const QString dir = m_serverDir + QStringLiteral("/.dart_tool/vellmarch");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/runner.json");
    // The temporary file sits in the same folder because rename() replaces a file in one step only
    // within one file system. The pid keeps two processes from sharing it.
    const QString temporary = path + QStringLiteral(".tmp-%1").arg(::getpid());
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    out.write(QByteArray::fromStdString(manifest.dump(2)));
    // No fsync: the rename alone keeps readers from seeing half a manifest, a stand-in need not
    // survive a power cut, and on a busy disk a flush has held the runner up for many seconds.
    out.close();
    // A reader sees the old manifest or the new one, never half of it.
    std::rename(temporary.toUtf8().constData(), path.toUtf8().constData());
}

// The manifest is written before the event goes out, so a client that reads the file on receiving
// the event finds the new stage there.
void FakeRunner::setStage(const std::string& stage, const Json& exitCode, bool broadcast)
{
    m_stage = stage;
    m_exitCode = exitCode;
    writeManifest();
    if (broadcast)
        broadcastEvent(Json { { "event", "stage" }, { "stage", stage }, { "exitCode", exitCode } });
}

// "finished" records the stopping stage with an exit code, 0 if none is given, and "delete"
// removes the manifest. Other modes, such as "keep", leave the last one in place, as a runner that
// died would.
void FakeRunner::finish(int code, const std::string& manifestMode, const Json& exitCode)
{
    if (manifestMode == "finished") {
        m_stage = "stopping";
        m_exitCode = exitCode.is_null() ? Json(0) : exitCode;
        writeManifest();
    } else if (manifestMode == "delete") {
        QFile::remove(m_serverDir + QStringLiteral("/.dart_tool/vellmarch/runner.json"));
    }
    // A runner that ends stops listening before its clients see the end, so a client that looks
    // again at once finds no runner.
    m_server.close();
    // The path is empty until listen() has run, which covers a runner told to end before it
    // registered.
    if (!m_socketPath.isEmpty())
        QFile::remove(m_socketPath);
    for (Client& client : m_clients)
        client.socket->flush();
    dropClients();
    // This asks the loop to end and returns, so callers continue after finish() and must not
    // expect clients to be there.
    QCoreApplication::exit(code);
}

void FakeRunner::onSigterm()
{
    const std::string mode = member(m_scenario, "onSigterm", "clean").get<std::string>();
    if (mode == "ignore")
        return;
    // 143 is 128 + 15, the status a shell reports for a process ended by SIGTERM. No event is sent
    // and the manifest keeps its last stage. Modes other than "ignore" and "crash" take the
    // orderly path below.
    if (mode == "crash") {
        m_server.close();
        QCoreApplication::exit(143);
        return;
    }
    broadcastEvent(Json { { "event", "stage" }, { "stage", "stopping" }, { "exitCode", 0 } });
    finish(0, "finished", 0);
}

void FakeRunner::acceptClient()
{
    // One newConnection signal may stand for several waiting connections, so the loop takes them
    // until none is left.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // A deep kernel buffer lets a flood run ahead of the reader instead of stepping in
        // lock-step with it.
        const int sendBuffer = 4 << 20;
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        m_clients.push_back(Client { socket, {} });
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readClient(socket); });
        // pumpFlood() returns when a client's queue is too full; this signal starts it again once
        // bytes have left.
        QObject::connect(socket, &QLocalSocket::bytesWritten, this, [this] { pumpFlood(); });
        QObject::connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            std::erase_if(m_clients, [socket](const Client& c) { return c.socket == socket; });
            // Held requests of a closed socket are forgotten, so a later "release" does not answer
            // them. deleteLater() is needed because the socket is still sending this signal.
            for (auto& [method, held] : m_held)
                std::erase_if(held, [socket](const Held& h) { return h.socket == socket; });
            socket->deleteLater();
        });
    }
}

void FakeRunner::readClient(QLocalSocket* socket)
{
    auto client = std::find_if(
        m_clients.begin(), m_clients.end(), [socket](const Client& c) { return c.socket == socket; });
    if (client == m_clients.end())
        return;
    client->buffer.append(socket->readAll());
    // The complete lines are collected before any is handled, since a request such as "stop"
    // empties m_clients and leaves the iterator invalid. An unfinished line waits in the buffer:
    // after {"a":1}, a newline and {"b", one line is handled and {"b" stays.
    QList<QByteArray> lines;
    qsizetype newline;
    while ((newline = client->buffer.indexOf('\n')) >= 0) {
        QByteArray text = client->buffer.left(newline);
        client->buffer.remove(0, newline + 1);
        if (text.endsWith('\r'))
            text.chop(1);
        lines.append(text);
    }
    for (const QByteArray& text : lines)
        handleMessage(socket, text);
}

void FakeRunner::handleMessage(QLocalSocket* socket, const QByteArray& text)
{
    // With exceptions off, bad input gives a discarded value instead of a throw. It is kept under
    // "unparsed" for the "requests" command but does not reach the log file.
    const Json message = Json::parse(text.toStdString(), nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        m_requests.push_back(Json { { "unparsed", text.toStdString() } });
        return;
    }
    appendLog(message);
    const Json id = member(message, "id");
    const Json method = member(message, "method");
    m_requests.push_back(Json { { "id", id }, { "method", method }, { "params", member(message, "params") },
        { "result", member(message, "result") }, { "error", member(message, "error") } });
    // The test is for the key, not its value, so a request with a null id is still answered.
    if (!method.is_string() || !message.contains("id"))
        return; // a response to one of our own requests, or a notification
    handleRequest(socket, id, method.get<std::string>(), member(message, "params", Json::object()));
}

// The order is eventsBefore, the answer, eventsAfter, then thenExit. The configuration is copied
// when the request arrives, so changing the handler during a delay does not affect this request.
void FakeRunner::handleRequest(
    QLocalSocket* socket, const Json& id, const std::string& method, const Json& params)
{
    const Json config = m_handlers.count(method) ? m_handlers[method] : Json::object();
    // The pointer turns null when the socket is deleted, which can happen while a delayed answer
    // waits.
    QPointer<QLocalSocket> target(socket);
    auto respond = [this, target, id, method, params, config] {
        if (!target)
            return;
        for (const Json& event : member(config, "eventsBefore", Json::array()))
            broadcastEvent(event);
        // Holding returns early, so eventsAfter and thenExit are skipped as well, and the request
        // waits for "release".
        if (member(config, "hold", false).get<bool>()) {
            m_held[method].push_back(Held { target, id, config });
            return;
        }
        // A configuration with none of these keys still gets the default answer: {"delayMs":50}
        // merely makes it come later.
        if (config.contains("result") || config.contains("error") || config.contains("raw")
            || config.contains("noReply")) {
            reply(target, id, config);
        } else {
            runDefault(target, id, method, params);
        }
        for (const Json& event : member(config, "eventsAfter", Json::array()))
            broadcastEvent(event);
        if (config.contains("thenExit"))
            finish(config["thenExit"].get<int>(), "keep", nullptr);
    };
    // Without a delay the answer is written within this call. A delayed one does not block the
    // socket, so later requests can be answered before it.
    const int delay = member(config, "delayMs", 0).get<int>();
    if (delay > 0)
        QTimer::singleShot(delay, this, respond);
    else
        respond();
}

// The first match wins: noReply, raw, error, then result. Raw text goes out without an id or an
// added newline, so it can be part of a message or several. An empty error object gives code
// -32000 and an empty message.
void FakeRunner::reply(QLocalSocket* socket, const Json& id, const Json& config)
{
    if (member(config, "noReply", false).get<bool>())
        return;
    if (config.contains("raw")) {
        socket->write(QByteArray::fromStdString(config["raw"].get<std::string>()));
        return;
    }
    if (config.contains("error")) {
        const Json error = config["error"];
        sendError(socket, id, member(error, "code", -32000).get<int>(),
            member(error, "message", "").get<std::string>());
        return;
    }
    sendResult(socket, id, config["result"]);
}

void FakeRunner::runDefault(
    QLocalSocket* socket, const Json& id, const std::string& method, const Json& params)
{
    if (method == "snapshot") {
        sendResult(socket, id, snapshot());
    } else if (method == "stop") {
        sendResult(socket, id, Json::object());
        // The answer is flushed ahead of the stage event and the shutdown, so the client that
        // asked sees its request succeed before the connection closes.
        socket->flush();
        broadcastEvent(Json { { "event", "stage" }, { "stage", "stopping" }, { "exitCode", 0 } });
        finish(0, "finished", 0);
    } else if (method == "hotRestart") {
        broadcastEvent(Json { { "event", "operationStarted" }, { "id", "hot-1" }, { "label", "Hot restart" },
            { "startedAt", "2024-01-31T12:00:00.000Z" } });
        broadcastEvent(
            Json { { "event", "operationCompleted" }, { "operationId", "hot-1" }, { "label", "Hot restart" },
                { "success", true }, { "durationMs", 120 }, { "completedAt", "2024-01-31T12:00:00.120Z" } });
        sendResult(socket, id, nullptr);
    } else if (method == "retryStart") {
        // The answer goes first, then two stage changes in a row. Each rewrites the manifest,
        // which ends at "running".
        sendResult(socket, id, nullptr);
        setStage("starting", nullptr, true);
        setStage("running", nullptr, true);
    } else if (method == "launchFlutterApp") {
        sendResult(socket, id, nullptr);
        launchApp(member(params, "appId", ""));
    } else if (method == "createMigration" || method == "createRepairMigration") {
        // Only the JSON value true counts as forced; a missing key, 1 or "true" gets the refusal.
        // That refusal is an ordinary result with isError set, not a JSON-RPC error.
        if (member(params, "force", false) == Json(true))
            sendResult(socket, id, Json { { "message", "Created migration m1" }, { "created", true } });
        else
            sendResult(socket, id,
                Json { { "message", "Destructive change: a column would be dropped." }, { "isError", true },
                    { "abortedForWarnings", true }, { "created", false } });
    } else if (method == "applyMigrations") {
        sendResult(socket, id, nullptr);
    } else {
        sendError(socket, id, -32601, "Method not found");
    }
}

void FakeRunner::sendResult(QLocalSocket* socket, const Json& id, const Json& result)
{
    socket->write(line(Json { { "jsonrpc", "2.0" }, { "result", result }, { "id", id } }));
}

void FakeRunner::sendError(QLocalSocket* socket, const Json& id, int code, const std::string& message)
{
    socket->write(line(Json {
        { "jsonrpc", "2.0" }, { "error", { { "code", code }, { "message", message } } }, { "id", id } }));
}

void FakeRunner::broadcastEvent(const Json& params) { broadcastRaw(line(notification(params))); }

// The bytes go out unchanged, so they need not be valid JSON or end with a newline.
void FakeRunner::broadcastRaw(const QByteArray& bytes)
{
    for (Client& client : m_clients) {
        client.socket->write(bytes);
        client.socket->flush();
    }
}

void FakeRunner::dropClients()
{
    // The list is emptied before the sockets close, and the loop runs over a copy. Cutting the
    // signals to this object means the disconnected handler does not run, so deletion has to be
    // arranged here.
    const std::vector<Client> clients = m_clients;
    m_clients.clear();
    m_held.clear();
    for (const Client& client : clients) {
        client.socket->disconnect(this);
        client.socket->flush();
        client.socket->disconnectFromServer();
        client.socket->deleteLater();
    }
}

Json FakeRunner::snapshot() const
{
    // An override replaces the whole answer, so apps launched later do not show up in it. Setting
    // it to null brings the built one back.
    if (!m_snapshotOverride.is_null())
        return m_snapshotOverride;
    return Json {
        { "stage", m_stage },
        { "exitCode", m_exitCode },
        { "canLaunchFlutterApps", true },
        { "serverEntries",
            Json::array({
                Json { { "type", "log" }, { "message", "Server listening on port 8080" }, { "level", "info" },
                    { "scope", { { "label", "server" }, { "id", "s1" } } },
                    { "time", "2024-01-31T12:00:00.000Z" } },
                Json { { "type", "operation" }, { "label", "Build server" }, { "success", true },
                    { "durationMs", 950 }, { "completedAt", "2024-01-31T12:00:01.000Z" } },
            }) },
        { "activeOperations", Json::array() },
        { "flutterApps",
            Json::array({ Json { { "id", "web" }, { "name", "Shop" }, { "autoLaunch", true },
                { "device", "web-server" } } }) },
        { "flutterLines", Json::object() },
        { "runningFlutterApps", m_runningApps },
        { "launchingFlutterApps", Json::array() },
        { "flutterAppUrls", m_appUrls },
    };
}

// Sends the launching state, two output lines and the running state, in that order. The display
// name comes from snapshot(), so an override can supply it; an unknown id serves as its own name.
void FakeRunner::launchApp(const Json& appId)
{
    std::string name = appId.is_string() ? appId.get<std::string>() : "app";
    for (const Json& app : member(snapshot(), "flutterApps", Json::array())) {
        if (member(app, "id") == appId && member(app, "name").is_string())
            name = app["name"].get<std::string>();
    }
    broadcastEvent(Json { { "event", "flutterAppState" }, { "appId", appId }, { "running", false },
        { "launching", true }, { "launchStage", "Compiling" } });
    // The page server is created at the first launch and shared by later ones.
    if (!m_pages)
        m_pages = std::make_unique<ClientPageServer>();
    const std::string url = m_pages->serve(QString::fromStdString(name)).toStdString();
    broadcastEvent(
        Json { { "event", "flutterLine" }, { "appId", appId }, { "line", "Launching lib/main.dart" } });
    broadcastEvent(Json { { "event", "flutterLine" }, { "appId", appId }, { "line", "Serving at " + url } });
    // An id that is not a string still gets its events but is not recorded. Launching an app again
    // replaces its address without listing it twice.
    if (appId.is_string()) {
        if (std::find(m_runningApps.begin(), m_runningApps.end(), appId) == m_runningApps.end())
            m_runningApps.push_back(appId);
        m_appUrls[appId.get<std::string>()] = url;
    }
    broadcastEvent(Json { { "event", "flutterAppState" }, { "appId", appId }, { "running", true },
        { "launching", false }, { "url", url } });
}

void FakeRunner::autoLaunchApps()
{
    const Json wanted = member(m_scenario, "autoLaunchApps");
    // A boolean in the scenario decides. Otherwise apps start by themselves only when no control
    // socket is configured.
    const bool launch = wanted.is_boolean() ? wanted.get<bool>() : env("FAKE_RUNNER_CONTROL").empty();
    if (!launch || m_stage != "running")
        return;
    for (const Json& app : member(snapshot(), "flutterApps", Json::array())) {
        if (member(app, "autoLaunch", false) == Json(true) && member(app, "id").is_string()
            && std::find(m_runningApps.begin(), m_runningApps.end(), app["id"]) == m_runningApps.end())
            launchApp(app["id"]);
    }
}

// Writes batches until the flood is used up or any client has more than 4 MiB queued, so the
// slowest client sets the pace. With no clients the remaining count is kept for a later call.
void FakeRunner::pumpFlood()
{
    // Keeps a few megabytes in flight per client so that a long stream never sits in memory.
    while (m_floodRemaining > 0) {
        for (const Client& client : m_clients) {
            if (client.socket->bytesToWrite() > (4 << 20))
                return;
        }
        if (m_clients.empty())
            return;
        QByteArray batch;
        batch.reserve(4096 * (m_floodPrefix.size() + m_floodSuffix.size() + 12));
        char digits[24];
        // A batch holds at most 4096 lines: a flood of 10000 goes out as 4096, 4096 and 1808. The
        // sequence number runs on across batches, and 24 characters are enough for a 64-bit number
        // with sign and ending null.
        for (int i = 0; i < 4096 && m_floodRemaining > 0; ++i, --m_floodRemaining) {
            batch.append(m_floodPrefix);
            const int length
                = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(m_floodSequence++));
            batch.append(digits, length);
            batch.append(m_floodSuffix);
        }
        for (const Client& client : m_clients)
            client.socket->write(batch);
    }
}

void FakeRunner::acceptControl()
{
    while (QLocalSocket* socket = m_control.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readControl(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_controlBuffers.erase(socket);
            socket->deleteLater();
        });
    }
}

void FakeRunner::readControl(QLocalSocket* socket)
{
    // Each connection has its own buffer, created on first use and erased on disconnect, so half a
    // command from one cannot mix with another's.
    QByteArray& buffer = m_controlBuffers[socket];
    buffer.append(socket->readAll());
    qsizetype newline;
    while ((newline = buffer.indexOf('\n')) >= 0) {
        const QByteArray text = buffer.left(newline);
        buffer.remove(0, newline + 1);
        const Json command = Json::parse(text.toStdString(), nullptr, false);
        Json answer = command.is_discarded() ? Json { { "ok", false }, { "error", "not JSON" } }
                                             : handleControl(command);
        socket->write(line(answer));
        socket->flush();
        // handleControl() merely confirms "exit"; the work happens here so that the answer is
        // flushed before the process shuts down. Commands after it in the buffer are not run.
        if (command.is_object() && command.value("cmd", "") == "exit") {
            finish(command.value("code", 0), command.value("manifest", "keep"), member(command, "exitCode"));
            return;
        }
    }
}

// Runs one command and returns its answer. "status" and "requests" return data, an unknown name
// returns ok false, and the others fall through to a plain ok.
Json FakeRunner::handleControl(const Json& command)
{
    const std::string cmd = command.value("cmd", "");
    if (cmd == "status") {
        return Json { { "ok", true }, { "pid", int(::getpid()) }, { "stage", m_stage },
            { "clients", m_clients.size() }, { "registered", m_registered },
            { "socket", m_socketPath.toStdString() } };
    }
    if (cmd == "emit") {
        // A list under "events" is sent in order; without one, the single "params" object is sent
        // as one event.
        for (const Json& params : member(command, "events", Json::array({ member(command, "params") })))
            broadcastEvent(params);
    } else if (cmd == "raw") {
        const std::string text = command.value("base64", "");
        broadcastRaw(QByteArray::fromBase64(QByteArray::fromStdString(text)));
    } else if (cmd == "flood") {
        Json params = member(command, "params",
            Json { { "event", "log" }, { "level", "info" },
                { "scope", { { "label", "server" }, { "id", "s1" } } },
                { "time", "2024-01-31T12:00:00.000Z" } });
        params["message"] = "@@";
        const QByteArray text = line(notification(params));
        const qsizetype at = text.indexOf("@@");
        m_floodPrefix = text.left(at) + "line ";
        m_floodSuffix = text.mid(at + 2);
        m_floodRemaining = command.value("count", 0);
        m_floodSequence = 0;
        pumpFlood();
    } else if (cmd == "setStage") {
        setStage(command.value("stage", "running"), member(command, "exitCode"), command.value("emit", true));
    } else if (cmd == "setSnapshot") {
        m_snapshotOverride = member(command, "snapshot");
    } else if (cmd == "onMethod") {
        // The command itself, without "cmd", becomes the method's configuration and replaces the
        // earlier one entirely instead of merging with it.
        Json config = command;
        config.erase("cmd");
        m_handlers[command.value("method", "")] = config;
    } else if (cmd == "release") {
        // The list is moved out first because answering can change m_held: a released "stop" ends
        // in dropClients(), which clears it during the loop.
        auto held = std::move(m_held[command.value("method", "")]);
        for (const Held& entry : held) {
            Json config = entry.reply;
            config.erase("hold");
            if (config.contains("result") || config.contains("error") || config.contains("raw"))
                reply(entry.socket, entry.id, config);
            else
                runDefault(entry.socket, entry.id, command.value("method", ""), Json::object());
        }
    } else if (cmd == "register") {
        registerRunner();
    } else if (cmd == "dropClients") {
        dropClients();
    } else if (cmd == "closeListener") {
        // Closing the listener stops new connections, while clients already connected stay
        // connected.
        m_server.close();
        if (command.value("removeSocket", true))
            QFile::remove(m_socketPath);
    } else if (cmd == "requests") {
        return Json { { "ok", true }, { "requests", m_requests } };
    } else if (cmd != "exit") {
        return Json { { "ok", false }, { "error", "unknown command " + cmd } };
    }
    return Json { { "ok", true } };
}

} // namespace fake
