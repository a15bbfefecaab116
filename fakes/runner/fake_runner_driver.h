#pragma once

// Starts the fake development runner as a child process and drives it over its control channel.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>

namespace fake {

class FakeRunnerProcess {
public:
    using Json = nlohmann::ordered_json;

    // `environment` is added over the test's own environment.
    explicit FakeRunnerProcess(
        QString serverDir, Json scenario = Json::object(), QMap<QString, QString> environment = {});
    ~FakeRunnerProcess();
    FakeRunnerProcess(const FakeRunnerProcess&) = delete;
    FakeRunnerProcess& operator=(const FakeRunnerProcess&) = delete;

    // How long the waits below give the runner before they call it a hang: generous, since only
    // a hang reaches it and a busy machine can stall a process for tens of seconds.
    static constexpr int kHangMs = 60'000;

    // Launches `vellmarch runner start --directory <server>` and waits until the runner has
    // registered (or, with `waitForRegistration` false, until its control channel listens).
    bool start(bool waitForRegistration = true, int timeoutMs = kHangMs);

    // Sends one control command and returns its answer ({"ok":false,...} when there is none).
    Json control(const Json& command, int timeoutMs = kHangMs);
    bool emitEvent(const Json& params)
    {
        return control(Json { { "cmd", "emit" }, { "params", params } })["ok"] == true;
    }
    // The same for a runner started by the code under test with FAKE_RUNNER_CONTROL = `socketPath`.
    static Json controlAt(const QString& socketPath, const Json& command, int timeoutMs = kHangMs);
    // The JSON-RPC messages the runner has received, in order.
    Json requests() { return control(Json { { "cmd", "requests" } })["requests"]; }

    [[nodiscard]] qint64 pid() const;
    [[nodiscard]] QString socketPath();
    [[nodiscard]] const QString& serverDir() const { return m_serverDir; }
    // Waits for the process to end; its exit code, or -1 when it is still running.
    int waitForExit(int timeoutMs = kHangMs);
    [[nodiscard]] QByteArray output();

    // The folder that holds only a `vellmarch` command, for a PATH.
    [[nodiscard]] static QString pathDirectory();
    [[nodiscard]] static QString program();

private:
    QString m_serverDir;
    Json m_scenario;
    QMap<QString, QString> m_environment;
    QTemporaryDir m_work;
    std::unique_ptr<QProcess> m_process;
};

} // namespace fake
