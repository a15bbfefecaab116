/*
 * Measures how punctually the UI thread's event loop runs and what passes through it. A repeating
 * timer compares each firing with the one before and keeps the late ones, an optional
 * application-wide event filter tallies deliveries by second, and marks reach the running probe
 * through a static pointer. Everything gathers in memory without locking and becomes text once, at
 * quit or on destruction, whichever comes first.
 */
#include "app/util/ui_probe.h"

#include "app/util/atomic_file.h"
#include "app/util/debug_log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QTimerEvent>

#include <time.h>

#include <utility>

namespace corvane {

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

UiProbe* UiProbe::s_running = nullptr;

void UiProbe::mark(const char* what)
{
    if (!s_running)
        return;
    const qint64 now = monotonicNs();
    // The first mark of a name in a given second creates a zeroed entry. Seconds are cut off, not
    // rounded: 5'900'000'000 ns is filed under 5.
    Marks& marks = s_running->m_marks[{ now / 1'000'000'000, QByteArray(what) }];
    ++marks.count;
    marks.lastNs = now;
}

void UiProbe::startFromEnvironment(QObject* owner)
{
    const QString path = qEnvironmentVariable("CORVANE_UI_PROBE");
    if (path.isEmpty())
        return;
    const QString events = qEnvironmentVariable("CORVANE_UI_PROBE_EVENTS");
    auto* probe = new UiProbe(path, !events.isEmpty(), owner);
    // Counting alone: the probe's own timer would be most of what it counts.
    if (events == QStringLiteral("only"))
        probe->killTimer(std::exchange(probe->m_timer, 0));
}

UiProbe::UiProbe(QString path, bool countEvents, QObject* owner)
    : QObject(owner)
    , m_path(std::move(path))
{
    s_running = this;
    // Both start equal, so the first firing is measured from construction.
    m_startNs = m_lastNs = monotonicNs();
    m_timer = startTimer(interval, Qt::PreciseTimer);
    if (countEvents)
        QCoreApplication::instance()->installEventFilter(this);
    // The program may end without destroying its window's children.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &UiProbe::write);
}

UiProbe::~UiProbe()
{
    write();
    // A probe constructed later has taken over the pointer, and clearing it then would silence
    // that probe's marks.
    if (s_running == this)
        s_running = nullptr;
}

void UiProbe::noteFiring(qint64 previousNs, qint64 nowNs)
{
    ++m_firings;
    // Firings 10 ms apart are 6 ms late and kept as 6000 µs; 7 ms apart is 3 ms late, which is
    // counted but not kept.
    const qint64 latenessNs = nowNs - previousNs - std::chrono::nanoseconds(interval).count();
    if (latenessNs >= std::chrono::nanoseconds(keptLateness).count())
        m_stalls.push_back(Stall { nowNs, latenessNs / 1000 });
}

void UiProbe::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return;
    const qint64 now = monotonicNs();
    noteFiring(m_lastNs, now);
    // The next firing is measured from this actual one, so a single stall is not charged again to
    // the firings after it.
    m_lastNs = now;
}

bool UiProbe::eventFilter(QObject* watched, QEvent* event)
{
    // Leaves out the probe's own timer events, which would swamp the counts.
    if (watched == this)
        return false;
    QString what = QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type()));
    // Event types without an enum name, such as registered custom ones, are told apart by number.
    if (what.isEmpty())
        what = QString::number(int(event->type()));
    what += QLatin1Char(' ') + QString::fromLatin1(watched->metaObject()->className());
    if (!watched->objectName().isEmpty())
        what += QLatin1Char('#') + watched->objectName();
    // A QTimer or a socket notifier says little alone; who owns it says where it comes from.
    if (QObject* parent = watched->parent()) {
        what += QStringLiteral(" in ") + QString::fromLatin1(parent->metaObject()->className());
        if (!parent->objectName().isEmpty())
            what += QLatin1Char('#') + parent->objectName();
    }
    ++m_events[{ monotonicNs() / 1'000'000'000, what }];
    // Returning false lets the event go on to its receiver.
    return false;
}

QByteArray UiProbe::report() const
{
    QByteArray out;
    out += "probe " + QByteArray::number(m_startNs) + ' '
        + QByteArray::number(qint64(std::chrono::milliseconds(interval).count())) + '\n';
    for (const Stall& stall : m_stalls)
        out += "late " + QByteArray::number(stall.endNs) + ' ' + QByteArray::number(stall.latenessUs) + '\n';
    // The map's order gives lines sorted by second. The description comes last because it can
    // contain spaces.
    for (const auto& [key, count] : m_events)
        out += "events " + QByteArray::number(key.first) + ' ' + QByteArray::number(count) + ' '
            + key.second.toUtf8() + '\n';
    for (const auto& [key, marks] : m_marks)
        out += "mark " + QByteArray::number(key.first) + ' ' + key.second + ' '
            + QByteArray::number(marks.count) + ' ' + QByteArray::number(marks.lastNs) + '\n';
    out += "end " + QByteArray::number(monotonicNs()) + ' ' + QByteArray::number(m_firings) + '\n';
    return out;
}

void UiProbe::write()
{
    // The flag is set before writing, so the destructor does not repeat what the quit signal did,
    // even if that write failed.
    if (std::exchange(m_written, true))
        return;
    // The application object may already be gone when the destructor gets here.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    if (const std::optional<QString> error = writeFileAtomically(m_path, report()))
        debugLog(QStringLiteral("UI probe: ") + *error);
}

} // namespace corvane
