#pragma once
// The demo's interactive side: the status line as the status bar would show it, and the runner
// commands typed on standard input.

#include "app/process/vellmarch_process_controller.h"

#include <QObject>

#include <memory>

namespace corvane::demo {

// One line on standard output, flushed at once so a pipe reader sees it as it happens.
void say(const QString& text);

// Prints the preview phase and the server status whenever either changes, including the changes
// that come with time alone (an operation old enough to show).
class StatusPrinter : public QObject {
public:
    explicit StatusPrinter(VellmarchProcessController& controller, QObject* parent = nullptr);

private:
    void reread();

    VellmarchProcessController& m_controller;
    ListenerRegistration m_listening;
    std::unique_ptr<TimerHandle> m_recheck;
    QString m_last;
};

// Prints every line of the server log once, as it is added: the application's own lines and the
// runner's records and operations. It goes by the counts of appended items, so the cost of a
// change is the new items alone, however long the runner lives.
class LogPrinter : public QObject {
public:
    explicit LogPrinter(RunnerLog& log, QObject* parent = nullptr);

private:
    void printNew();

    RunnerLog& m_log;
    quint64 m_localSeen = 0;
    quint64 m_runnerSeen = 0;
};

// Reads "hot-restart", "restart", "migrate", "migrate force", "stop" and "help", one a line, from
// standard input and runs them on the controller. "stop", and the end of the input, stop the
// runner and end the program.
class CommandReader : public QObject {
public:
    explicit CommandReader(VellmarchProcessController& controller, QObject* parent = nullptr);

private:
    void readAvailable();
    void run(const QString& command);

    VellmarchProcessController& m_controller;
    QByteArray m_pending;
};

} // namespace corvane::demo
