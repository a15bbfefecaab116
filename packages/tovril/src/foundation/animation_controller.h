#pragma once

#include "packages/tovril/src/foundation/ticker.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace tovril {

enum class AnimationStatus {
    dismissed, // at 0, not moving
    forward, // moving towards 1
    reverse, // moving towards 0
    completed, // at 1, not moving
};

// A value from 0 to 1 that runs over time on the kit's ticker (Qt's animation timer in the
// running app, the TestTicker in tests). Its value is computed from the ticker's time at every
// frame, so a test that advances time by 50 ms of a 200 ms run reads exactly 0.25.
//
// forward() and reverse() start from the current value and take the share of the duration that
// the remaining distance needs, so a run that turns around midway takes as long back as it has
// travelled. Listeners may destroy the controller from inside valueChanged or statusChanged.
class AnimationController : public QObject {
    Q_OBJECT
public:
    explicit AnimationController(QObject* parent = nullptr, Ticker* ticker = nullptr);
    ~AnimationController() override;

    [[nodiscard]] double value() const { return m_value; }
    [[nodiscard]] AnimationStatus status() const { return m_status; }
    [[nodiscard]] bool isAnimating() const { return m_frames != nullptr; }
    [[nodiscard]] bool isCompleted() const { return m_status == AnimationStatus::completed; }
    [[nodiscard]] bool isDismissed() const { return m_status == AnimationStatus::dismissed; }

    [[nodiscard]] Microseconds duration() const { return m_duration; }
    void setDuration(Microseconds duration) { m_duration = duration; }
    // The duration of reverse runs; the forward duration when not set.
    [[nodiscard]] std::optional<Microseconds> reverseDuration() const { return m_reverseDuration; }
    void setReverseDuration(std::optional<Microseconds> duration) { m_reverseDuration = duration; }

    // Runs to 1 (from `from` when given).
    void forward(std::optional<double> from = std::nullopt);
    // Runs to 0 (from `from` when given).
    void reverse(std::optional<double> from = std::nullopt);
    // Runs to `target` over `duration` (the share of the duration the distance needs when not
    // given); the status says forward or reverse by direction.
    void animateTo(double target, std::optional<Microseconds> duration = std::nullopt);
    // Runs 0→1 over and over (0→1→0 with `reverse`), starting from the current value.
    void repeat(bool reverse = false);
    // Stops where it is; the status stays as it was (forward or reverse).
    void stop();
    // Jumps to `value` (clamped) and stops; the status becomes dismissed or completed at the
    // ends, else forward.
    void setValue(double value);
    // setValue(0).
    void reset() { setValue(0); }

signals:
    void valueChanged(double value);
    void statusChanged(tovril::AnimationStatus status);

private:
    enum class Mode { once, repeat, repeatReverse };
    void start(double target, Microseconds runDuration, Mode mode);
    void onFrame(Microseconds now);
    void setStatus(AnimationStatus status);
    void publishValue(double value);
    [[nodiscard]] Microseconds shareOf(Microseconds full, double distance) const;

    Ticker* m_ticker;
    Microseconds m_duration { 0 };
    std::optional<Microseconds> m_reverseDuration;
    double m_value = 0;
    AnimationStatus m_status = AnimationStatus::dismissed;

    // The current run.
    std::unique_ptr<TickerHandle> m_frames;
    Mode m_mode = Mode::once;
    double m_from = 0;
    double m_target = 0;
    Microseconds m_startedAt { 0 };
    Microseconds m_runDuration { 0 };
};

} // namespace tovril

Q_DECLARE_METATYPE(tovril::AnimationStatus)
