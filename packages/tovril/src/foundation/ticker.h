#pragma once

// The kit's one source of time: single-shot timers (the toaster's hide, the select's scroll
// delay) and display frames for animations. Production code uses the system ticker, whose
// frames come from Qt's animation timer; tests install a TestTicker and move time exactly.
// The kit does not depend on the application's clock; a test that needs both moves them
// together through TestTicker::setFollower.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tovril {

using Microseconds = std::chrono::microseconds;

// A pending timer or frame subscription; destroying it cancels it.
class TickerHandle {
public:
    virtual ~TickerHandle() = default;
};

class Ticker {
public:
    using FrameCallback = std::function<void(Microseconds now)>;

    virtual ~Ticker();

    // Monotonic time of this ticker.
    [[nodiscard]] virtual Microseconds now() const = 0;

    // Runs `callback` once, on the UI thread, after `delay`.
    [[nodiscard]] virtual std::unique_ptr<TickerHandle> schedule(
        Microseconds delay, std::function<void()> callback)
        = 0;

    // Calls `callback` with the frame time on every display frame until the handle is dropped.
    // Subscriptions made or dropped during a frame take effect from the next one.
    [[nodiscard]] std::unique_ptr<TickerHandle> onFrame(FrameCallback callback);

    // The ticker in use: the system ticker unless a ScopedTicker installed another.
    [[nodiscard]] static Ticker& instance();

protected:
    // Delivers one frame to every current subscriber.
    void dispatchFrame(Microseconds now);
    [[nodiscard]] bool hasFrameSubscribers() const;
    // Called when the first subscriber arrives (true) and when the last one leaves (false).
    virtual void framesWanted(bool wanted) = 0;

private:
    friend class ScopedTicker;
    struct FrameEntry;
    class FrameHandle;
    void removeFrameEntry(FrameEntry* entry);

    std::vector<std::shared_ptr<FrameEntry>> m_frameEntries;
    // Handles may outlive their ticker (a test ticker dropped before the widgets); they check
    // this token before touching it.
    std::shared_ptr<int> m_lifeToken = std::make_shared<int>(0);
    static Ticker* s_override;

protected:
    [[nodiscard]] std::weak_ptr<int> lifeToken() const { return m_lifeToken; }
};

// Real time; frames are ticks of Qt's unified animation timer (so a QAnimationDriver installed
// by the platform or a test paces them).
class SystemTicker final : public Ticker {
public:
    SystemTicker();
    ~SystemTicker() override;

    [[nodiscard]] Microseconds now() const override;
    [[nodiscard]] std::unique_ptr<TickerHandle> schedule(
        Microseconds delay, std::function<void()> callback) override;

protected:
    void framesWanted(bool wanted) override;

private:
    class FramePump;
    struct State;
    std::unique_ptr<State> m_state;
};

// Installs a ticker as Ticker::instance() for the lifetime of this object.
class ScopedTicker {
public:
    explicit ScopedTicker(Ticker& ticker);
    ~ScopedTicker();
    ScopedTicker(const ScopedTicker&) = delete;
    ScopedTicker& operator=(const ScopedTicker&) = delete;

private:
    Ticker* m_previous;
};

} // namespace tovril
