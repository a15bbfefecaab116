#include "packages/tovril/src/foundation/ticker.h"

#include <QAbstractAnimation>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace tovril {

Ticker* Ticker::s_override = nullptr;

struct Ticker::FrameEntry {
    FrameCallback callback;
    bool active = true;
};

class Ticker::FrameHandle final : public TickerHandle {
public:
    FrameHandle(Ticker* ticker, std::shared_ptr<FrameEntry> entry)
        : m_ticker(ticker)
        , m_alive(ticker->m_lifeToken)
        , m_entry(std::move(entry))
    {
    }
    ~FrameHandle() override
    {
        if (!m_alive.expired())
            m_ticker->removeFrameEntry(m_entry.get());
    }

private:
    Ticker* m_ticker;
    std::weak_ptr<int> m_alive;
    std::shared_ptr<FrameEntry> m_entry;
};

Ticker::~Ticker() = default;

std::unique_ptr<TickerHandle> Ticker::onFrame(FrameCallback callback)
{
    auto entry = std::make_shared<FrameEntry>();
    entry->callback = std::move(callback);
    const bool first = !hasFrameSubscribers();
    m_frameEntries.push_back(entry);
    if (first)
        framesWanted(true);
    return std::make_unique<FrameHandle>(this, std::move(entry));
}

void Ticker::removeFrameEntry(FrameEntry* entry)
{
    entry->active = false;
    const auto it = std::find_if(m_frameEntries.begin(), m_frameEntries.end(),
        [entry](const std::shared_ptr<FrameEntry>& e) { return e.get() == entry; });
    if (it == m_frameEntries.end())
        return;
    m_frameEntries.erase(it);
    if (m_frameEntries.empty())
        framesWanted(false);
}

bool Ticker::hasFrameSubscribers() const { return !m_frameEntries.empty(); }

void Ticker::dispatchFrame(Microseconds now)
{
    // A callback may drop its own or another subscription, or subscribe anew; iterate over a
    // snapshot and skip entries dropped meanwhile.
    const std::vector<std::shared_ptr<FrameEntry>> snapshot = m_frameEntries;
    for (const std::shared_ptr<FrameEntry>& entry : snapshot) {
        if (entry->active)
            entry->callback(now);
    }
}

Ticker& Ticker::instance()
{
    if (s_override)
        return *s_override;
    // Never destroyed: its frame pump must not outlive Qt's animation timer at exit.
    static SystemTicker* system = new SystemTicker;
    return *system;
}

// A never-ending animation whose only job is to be called on every tick of Qt's animation
// timer while the kit has something moving.
class SystemTicker::FramePump final : public QAbstractAnimation {
public:
    explicit FramePump(SystemTicker* ticker)
        : m_ticker(ticker)
    {
    }
    [[nodiscard]] int duration() const override { return -1; }

    // Starting an animation sets its time to zero at once, inside the caller. That is not a
    // frame: a subscriber made while a widget paints (a dialog watching what changes below it)
    // would otherwise run there, and render widgets that are still painting.
    void begin()
    {
        m_starting = true;
        start();
        m_starting = false;
    }

protected:
    void updateCurrentTime(int) override
    {
        if (!m_starting)
            m_ticker->dispatchFrame(m_ticker->now());
    }

private:
    SystemTicker* m_ticker;
    bool m_starting = false;
};

struct SystemTicker::State {
    QElapsedTimer elapsed;
    std::unique_ptr<FramePump> pump;
};

SystemTicker::SystemTicker()
    : m_state(std::make_unique<State>())
{
    m_state->elapsed.start();
}

SystemTicker::~SystemTicker() = default;

Microseconds SystemTicker::now() const { return Microseconds(m_state->elapsed.nsecsElapsed() / 1000); }

namespace {

class QtTimerHandle final : public TickerHandle {
public:
    explicit QtTimerHandle(QTimer* timer)
        : m_timer(timer)
    {
    }
    ~QtTimerHandle() override { delete m_timer.data(); }

private:
    QPointer<QTimer> m_timer;
};

} // namespace

std::unique_ptr<TickerHandle> SystemTicker::schedule(Microseconds delay, std::function<void()> callback)
{
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Round up: a timer must never fire before its delay has passed.
    const auto ms = std::max<qint64>(0, (delay.count() + 999) / 1000);
    QObject::connect(timer, &QTimer::timeout, timer, [callback = std::move(callback)] { callback(); });
    timer->start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    return std::make_unique<QtTimerHandle>(timer);
}

void SystemTicker::framesWanted(bool wanted)
{
    if (!m_state->pump)
        m_state->pump = std::make_unique<FramePump>(this);
    if (wanted)
        m_state->pump->begin();
    else
        m_state->pump->stop();
}

ScopedTicker::ScopedTicker(Ticker& ticker)
    : m_previous(Ticker::s_override)
{
    Ticker::s_override = &ticker;
}

ScopedTicker::~ScopedTicker() { Ticker::s_override = m_previous; }

} // namespace tovril
