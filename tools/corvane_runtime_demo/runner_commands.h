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

// Reads "hot-restart", "restart", "migrate", "migrate force", "stop" and "help", one a line, from
// standard input and runs them on the controller. "stop" stops the runner and ends the program.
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
