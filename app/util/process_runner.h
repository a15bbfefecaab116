#pragma once

#include "app/util/env_map.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane {

struct ProcessSpec {
    QString program;
    QStringList arguments;
    // The child's whole environment; none inherits ours.
    std::optional<EnvMap> environment;
    QString workingDirectory;
    // After this the child (its whole group when it has one) is killed.
    std::optional<std::chrono::milliseconds> timeout;
    // Starts the child in a session and process group of its own, so that stopping it reaches
    // everything it started.
    bool ownProcessGroup = false;
    QByteArray standardInput;
};

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    // Why the program could not be started, naming it.
    QString errorText;

    [[nodiscard]] bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
};

// Runs a program to its end on the UI loop, capturing its output. Never throws: a program that
// cannot start gives started = false with the reason.
QCoro::Task<ProcessResult> runProcess(ProcessSpec spec);

// The replaceable launcher that controllers hold, so tests can answer for outside programs.
using ProcessLauncher = std::function<QCoro::Task<ProcessResult>(ProcessSpec)>;
[[nodiscard]] ProcessLauncher defaultProcessLauncher();

// The command line as a person would type it, for error sentences.
[[nodiscard]] QString describeCommand(const QString& program, const QStringList& arguments);

} // namespace corvane
