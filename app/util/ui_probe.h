#pragma once

// A measuring aid for the UI thread, off unless CORVANE_UI_PROBE names a file. A 4 ms timer on
// the UI thread notes every time it fires late, and with CORVANE_UI_PROBE_EVENTS set the probe
// counts what the event loop delivered (timers by the object that owns them, socket activity,
// posted events) so that wake-ups at rest can be traced to their source. Everything is written
// to the file when the program ends; a benchmark reads it against its own clock (the system's
// monotonic clock, in nanoseconds).

#include <QObject>
#include <QString>

#include <chrono>
#include <map>
#include <vector>

namespace corvane {

class UiProbe final : public QObject {
public:
    static constexpr std::chrono::milliseconds interval { 4 };
    // Lateness below this is the timer's own jitter and is not kept.
    static constexpr std::chrono::milliseconds keptLateness { 4 };

    // Starts the probe when the environment asks for it; it lives as long as `owner`.
    static void startFromEnvironment(QObject* owner);
    // Notes that `what` (a word) happened now; does nothing without a probe. Moments a benchmark
    // cannot see from outside: a runner event reaching the log, the log painted.
    static void mark(const char* what);

    UiProbe(QString path, bool countEvents, QObject* owner);
    ~UiProbe() override;

    // One late firing: when the timer fired (monotonic ns) and how late it was (µs).
    struct Stall {
        qint64 endNs = 0;
        qint64 latenessUs = 0;
    };
    [[nodiscard]] const std::vector<Stall>& stalls() const { return m_stalls; }
    // The probe's measurements as the file holds them.
    [[nodiscard]] QByteArray report() const;
    // Writes the report once; later calls do nothing.
    void write();

    // Lateness of a firing at `nowNs` after one at `previousNs`.
    void noteFiring(qint64 previousNs, qint64 nowNs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QString m_path;
    int m_timer = 0;
    qint64 m_startNs = 0;
    qint64 m_lastNs = 0;
    qint64 m_firings = 0;
    std::vector<Stall> m_stalls;
    bool m_written = false;
    // (monotonic second, what was delivered) → count.
    std::map<std::pair<qint64, QString>, qint64> m_events;
    struct Marks {
        qint64 count = 0;
        qint64 lastNs = 0;
    };
    // (monotonic second, mark) → how often, and the last time.
    std::map<std::pair<qint64, QByteArray>, Marks> m_marks;
    static UiProbe* s_running;
};

// The system's monotonic clock, which the benchmark reads too.
[[nodiscard]] qint64 monotonicNs();

} // namespace corvane
