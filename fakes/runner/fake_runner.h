#pragma once

// The fake development runner: what `vellmarch runner start --directory <server>` runs. Written
// apart from the application's runner code so that a parser fault is never shared by the code
// under test and its peer.

#include "fakes/runner/fake_client_page.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <vector>

namespace fake {

using Json = nlohmann::ordered_json;

class FakeRunner : public QObject {
public:
    FakeRunner(QString serverDir, Json scenario);
    ~FakeRunner() override;
    // Prints the start-up lines, listens and registers; returns an exit code when the scenario
    // ends the process before registering.
    int start();
    void onSigterm();

private:
    struct Client {
        QLocalSocket* socket;
        QByteArray buffer;
    };
    struct Held {
        QLocalSocket* socket;
        Json id;
        Json reply;
    };

    // Start-up and manifest.
    QString socketPath() const;
    void listen();
    void registerRunner();
    void writeManifest();
    void setStage(const std::string& stage, const Json& exitCode, bool broadcast);
    void finish(int code, const std::string& manifestMode, const Json& exitCode);

    // The runner protocol.
    void acceptClient();
    void readClient(QLocalSocket* socket);
    void handleMessage(QLocalSocket* socket, const QByteArray& line);
    void handleRequest(QLocalSocket* socket, const Json& id, const std::string& method, const Json& params);
    void runDefault(QLocalSocket* socket, const Json& id, const std::string& method, const Json& params);
    void reply(QLocalSocket* socket, const Json& id, const Json& reply);
    void sendResult(QLocalSocket* socket, const Json& id, const Json& result);
    void sendError(QLocalSocket* socket, const Json& id, int code, const std::string& message);
    void broadcastEvent(const Json& params);
    void broadcastRaw(const QByteArray& bytes);
    void dropClients();
    Json snapshot() const;
    // Launches a client app as the runner does: state and line events, then its page is served
    // and its address reported.
    void launchApp(const Json& appId);
    // A runner started by hand (no test driving it) launches the apps configured to launch
    // themselves once it runs; a scenario can say either way.
    void autoLaunchApps();

    // Streaming many log events without buffering them all at once.
    void pumpFlood();

    // The control channel.
    void acceptControl();
    void readControl(QLocalSocket* socket);
    Json handleControl(const Json& command);

    QString m_serverDir;
    Json m_scenario;
    QLocalServer m_server;
    QLocalServer m_control;
    QString m_socketPath;
    std::vector<Client> m_clients;
    std::map<QLocalSocket*, QByteArray> m_controlBuffers;
    std::string m_stage = "starting";
    Json m_exitCode = nullptr;
    bool m_registered = false;
    Json m_snapshotOverride;
    std::map<std::string, Json> m_handlers;
    std::map<std::string, std::vector<Held>> m_held;
    Json m_requests = Json::array();
    qint64 m_floodRemaining = 0;
    qint64 m_floodSequence = 0;
    QByteArray m_floodPrefix;
    QByteArray m_floodSuffix;
    // Made at the first launch: a runner that serves no app opens no port.
    std::unique_ptr<ClientPageServer> m_pages;
    Json m_runningApps = Json::array();
    Json m_appUrls = Json::object();
};

} // namespace fake
