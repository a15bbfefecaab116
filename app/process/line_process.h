#pragma once
// An outside program whose output is read line by line while it runs: standard output and
// standard error, each decoded as strict UTF-8, merged into one stream of lines. The program
// may outlive this handle (a development runner does): dropping the handle neither kills nor
// waits for it.

#include "app/util/completer.h"
#include "app/util/env_map.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace corvane {

struct LineProcessSpec {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    // The child's whole environment; none inherits ours.
    std::optional<EnvMap> environment;
    // A session and process group of its own, so a terminal's Ctrl+C on the application does not
    // reach the child, and stopping the group reaches what the child started.
    bool ownProcessGroup = false;
};

// Starts the program as a QProcess that belongs to nobody (deleting a running QProcess would kill
// it), standard input from the null device. Returns none with the system's reason in `error`
// when it could not start.
[[nodiscard]] QProcess* startUnownedProcess(const LineProcessSpec& spec, QString* error);

// The merged output of a running program. Lines that arrive before a listener is set are kept
// and handed over when it is set.
class LineProcess {
public:
    using LineListener = std::function<void(const QString& line)>;
    // Called once when both streams have ended; `decodingFailed` tells that a stream carried
    // bytes that are not UTF-8 (the rest of that stream is dropped).
    using EndListener = std::function<void(bool decodingFailed)>;

    // Starts the program. Throws PlainException naming the program when it cannot start.
    [[nodiscard]] static std::shared_ptr<LineProcess> start(const LineProcessSpec& spec);

    virtual ~LineProcess() = default;

    virtual void listen(LineListener onLine, EndListener onEnd = {}) = 0;
    // Hands over at once the whole lines the program has already written and the event loop
    // has not read yet, so that a caller who learns by another way that the program moved on
    // has everything it printed before that.
    virtual void readWrittenOutput() = 0;
    // Completes with the exit code once the program has ended; a program ended by a signal
    // gives the signal's number negated (-9 for SIGKILL).
    [[nodiscard]] virtual Completer<int> exitCode() const = 0;
    // Completes once both output streams have ended.
    [[nodiscard]] virtual Completer<> outputEnded() const = 0;
    [[nodiscard]] virtual qint64 pid() const = 0;
    // Sends `signal` to the program alone while it runs; false when it has ended.
    virtual bool signal(int signal) = 0;
};

} // namespace corvane
