/*
 * Moves a value between 0 and 1 by the ticker's clock and reports value and status changes to
 * listeners. The public run methods work out a target and a duration, and start() records them and
 * subscribes to frames. Each frame computes the value afresh from the start time, so late or
 * missed frames add no error. A listener may delete the controller during a signal, so start(),
 * setValue() and onFrame() check a QPointer before they touch members again.
 */
#include "packages/tovril/src/foundation/animation_controller.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tovril {

AnimationController::AnimationController(QObject* parent, Ticker* ticker)
    : QObject(parent)
    , m_ticker(ticker ? ticker : &Ticker::instance())
{
}

AnimationController::~AnimationController() = default;

Microseconds AnimationController::shareOf(Microseconds full, double distance) const
{
    // A distance of 0.25 in a 200 ms duration gives 50 ms.
    return Microseconds(std::llround(double(full.count()) * std::clamp(distance, 0.0, 1.0)));
}

void AnimationController::forward(std::optional<double> from)
{
    // The jump comes first because the share below is measured from m_value.
    if (from)
        publishValue(std::clamp(*from, 0.0, 1.0));
    start(1.0, shareOf(m_duration, 1.0 - m_value), Mode::once);
}

void AnimationController::reverse(std::optional<double> from)
{
    if (from)
        publishValue(std::clamp(*from, 0.0, 1.0));
    start(0.0, shareOf(m_reverseDuration.value_or(m_duration), m_value), Mode::once);
}

void AnimationController::animateTo(double target, std::optional<Microseconds> duration)
{
    target = std::clamp(target, 0.0, 1.0);
    // The direction picks the duration: from 0.7 to 0.2 with a reverse duration of 400 ms takes
    // 200 ms. A duration given by the caller is used whole, not scaled by distance.
    const Microseconds full = target < m_value ? m_reverseDuration.value_or(m_duration) : m_duration;
    start(target, duration.value_or(shareOf(full, std::abs(target - m_value))), Mode::once);
}

void AnimationController::repeat(bool reverse)
{
    const Mode mode = reverse ? Mode::repeatReverse : Mode::repeat;
    // A lap of zero length would also keep the catch-up loop in onFrame() from ending.
    if (m_duration <= Microseconds(0)) {
        // A repeating run without duration cannot move; stay put rather than spin.
        stop();
        return;
    }
    start(1.0, shareOf(m_duration, 1.0 - m_value), mode);
}

void AnimationController::stop() { m_frames.reset(); }

void AnimationController::setValue(double value)
{
    stop();
    QPointer<AnimationController> self(this);
    publishValue(std::clamp(value, 0.0, 1.0));
    if (!self)
        return;
    if (m_value == 0)
        setStatus(AnimationStatus::dismissed);
    else if (m_value == 1)
        setStatus(AnimationStatus::completed);
    else
        setStatus(AnimationStatus::forward);
}

void AnimationController::start(double target, Microseconds runDuration, Mode mode)
{
    stop();
    m_mode = mode;
    m_from = m_value;
    m_target = target;
    m_runDuration = runDuration;
    m_startedAt = m_ticker->now();

    QPointer<AnimationController> self(this);
    // A target equal to the current value counts as forward, except at 0, where it counts as
    // reverse.
    setStatus(target >= m_value && !(target == m_value && target == 0) ? AnimationStatus::forward
                                                                       : AnimationStatus::reverse);
    if (!self)
        return;
    if (m_runDuration <= Microseconds(0) || m_from == m_target) {
        // Nothing to animate: arrive at once, as a zero-length run would on its first frame.
        publishValue(m_target);
        if (!self)
            return;
        // A target between the ends has no resting status, so forward or reverse stays.
        if (mode == Mode::once)
            setStatus(m_target == 1.0 ? AnimationStatus::completed
                    : m_target == 0.0 ? AnimationStatus::dismissed
                                      : m_status);
        return;
    }
    m_frames = m_ticker->onFrame([this](Microseconds now) { onFrame(now); });
}

void AnimationController::onFrame(Microseconds now)
{
    QPointer<AnimationController> self(this);
    const double progress = m_runDuration.count() > 0
        ? std::clamp(double((now - m_startedAt).count()) / double(m_runDuration.count()), 0.0, 1.0)
        : 1.0;
    if (progress < 1.0) {
        publishValue(m_from + (m_target - m_from) * progress);
        return;
    }
    switch (m_mode) {
    case Mode::once:
        // Dropping the handle first lets listeners of the final value see isAnimating() as false.
        m_frames.reset();
        publishValue(m_target);
        if (!self)
            return;
        setStatus(m_target == 1.0 ? AnimationStatus::completed
                : m_target == 0.0 ? AnimationStatus::dismissed
                                  : m_status);
        return;
    case Mode::repeat:
    case Mode::repeatReverse: {
        // Carry the time past the end into the next lap so laps do not drift.
        const Microseconds lap = m_duration;
        // With 200 ms laps started at 0 and a frame at 450 ms, 250 ms are over. The loop takes off
        // one lap, which leaves 50 ms in a lap begun at 400 ms, so the value becomes 0.25. With
        // reverse, the skipped lap ran downwards, and each one passed flips the end to start from.
        Microseconds over = now - m_startedAt - m_runDuration;
        double from = m_target;
        double target = m_target;
        Microseconds lapStart = m_startedAt + m_runDuration;
        while (over >= lap) {
            over -= lap;
            lapStart += lap;
            if (m_mode == Mode::repeatReverse)
                from = 1.0 - from;
        }
        if (m_mode == Mode::repeat) {
            from = 0.0;
            target = 1.0;
        } else {
            target = 1.0 - from;
        }
        m_from = from;
        m_target = target;
        m_startedAt = lapStart;
        m_runDuration = lap;
        if (m_mode == Mode::repeatReverse)
            setStatus(target == 1.0 ? AnimationStatus::forward : AnimationStatus::reverse);
        if (!self)
            return;
        // Less than one lap is left over now, so this call publishes a value within the new lap
        // and goes no deeper.
        onFrame(now);
        return;
    }
    }
}

void AnimationController::setStatus(AnimationStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
}

void AnimationController::publishValue(double value)
{
    // An unchanged value stays silent, so a restart from the same value does not notify listeners
    // until it moves.
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged(value);
}

} // namespace tovril
