#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace corvane::host {

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the UI loop, so that the program ends
// through the application's teardown instead of dying with servers still running. The handler
// writes a byte to a pipe and the loop does the rest. Signals that arrive before the loop has
// taken the first are one request; a signal after that, sent because the teardown hangs, ends
// the process from the handler at once with 128 + its number, even when the loop is stuck.
class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalWatcher(QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

// "SIGTERM", "SIGINT" or "SIGHUP"; "signal N" for any other number.
[[nodiscard]] QString signalName(int signalNumber);

} // namespace corvane::host
