#pragma once

#include "app/cloud/cloud_project.h"
#include "app/cloud/pty_process.h"
#include "app/process/process_identity.h"
#include "app/terminal/terminal_model.h"
#include "app/util/change_notifier.h"
#include "app/util/clock.h"
#include "app/util/completer.h"
#include "app/util/env_map.h"
#include "app/util/failure.h"
#include "app/util/utf8_stream_decoder.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// Publishing cannot start; the message is the sentence the user reads.
class CloudPublishUnavailable : public Failure {
public:
    using Failure::Failure;
};

enum class CloudPublishPhase { running, cancelling, succeeded, failed, cancelled };

// "CloudPublishPhase.running" and so on.
[[nodiscard]] QString toString(CloudPublishPhase phase);

// What a publishing run starts: the framework tool's cloud command in the server package.
struct CloudPublishCommand {
    QString executable;
    QStringList arguments;
    QString workingDirectory;
    EnvMap environment;
};

using CloudCommandSource = std::function<QCoro::Task<CloudPublishCommand>()>;

// One publishing run: the command in a pseudo-terminal whose screen the publish dialog shows,
// its phase, and after a success the project's addresses. Retry starts it again in a fresh
// terminal.
class CloudPublishRun : public ChangeNotifier {
public:
    static constexpr std::chrono::milliseconds kCancelGrace { 3000 };
    static inline const QString kLabel = QStringLiteral("vellmarch cloud launch");

    explicit CloudPublishRun(CloudCommandSource commandSource, PtyStarter spawn = startNativePty);
    ~CloudPublishRun() override;

    // Time between the interrupt and the kill when cancelling.
    std::chrono::milliseconds cancelGrace = kCancelGrace;
    // Ends a process the program started outside its own process group (a helper in a session
    // of its own), which neither the terminal's kill nor its hang-up reaches; called for each
    // such process right after the run killed the program, or once a program that was
    // interrupted has ended.
    std::function<void(std::int64_t pid)> stopProcessTree = defaultStopProcessTree;
    static void defaultStopProcessTree(std::int64_t pid);

    [[nodiscard]] const QString& label() const { return kLabel; }
    [[nodiscard]] CloudPublishPhase phase() const { return m_phase; }
    // Replaced by a fresh one on retry; views identify themselves by it.
    [[nodiscard]] const std::shared_ptr<TerminalModel>& terminal() const { return m_terminal; }
    [[nodiscard]] std::optional<int> exitCode() const { return m_exitCode; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    [[nodiscard]] const std::optional<CloudProjectLinks>& links() const { return m_links; }
    // Completes when the current attempt ends or the run is disposed.
    [[nodiscard]] Completer<> completion() const { return m_completion; }
    // The running program, if any.
    [[nodiscard]] PtyProcess* process() const { return m_process.get(); }

    // Begins the first attempt without waiting for it.
    void start();
    // Running: interrupts the program and kills it after the grace unless it ended; the run
    // ends as cancelled. Completes when the attempt has ended.
    QCoro::Task<> cancel();
    // Kills the program now; the run ends as cancelled.
    QCoro::Task<> stop();
    // After an ended attempt: a fresh terminal and a new attempt.
    void retry();
    void dispose() override;

private:
    QCoro::Task<> runAttempt();
    QCoro::Task<> release(PtyProcess* process);
    void attach(PtyProcess& process, const std::shared_ptr<TerminalModel>& terminal, QSize spawnedSize);
    void kill(PtyProcess& process);
    // Stops `outsiders` and those seen when the program was interrupted, each only while it is
    // still the process that was seen.
    void stopOutsiders(std::vector<ProcessIdentity> outsiders);
    void end(CloudPublishPhase phase);
    [[nodiscard]] bool superseded(int epoch) const { return isDisposed() || epoch != m_epoch; }
    [[nodiscard]] bool isLive() const;

    CloudCommandSource m_commandSource;
    PtyStarter m_spawn;
    CloudPublishPhase m_phase = CloudPublishPhase::running;
    std::shared_ptr<TerminalModel> m_terminal;
    // The terminal whose hooks feed the running process.
    std::shared_ptr<TerminalModel> m_hookedTerminal;
    std::optional<int> m_exitCode;
    std::optional<QString> m_errorMessage;
    std::optional<CloudProjectLinks> m_links;
    std::unique_ptr<PtyProcess> m_process;
    std::unique_ptr<TimerHandle> m_killTimer;
    // What the program had started outside its group when cancel interrupted it.
    std::vector<ProcessIdentity> m_interruptedOutsiders;
    Utf8StreamDecoder m_decoder;
    bool m_cancelRequested = false;
    int m_epoch = 0;
    Completer<> m_completion;
};

} // namespace corvane
