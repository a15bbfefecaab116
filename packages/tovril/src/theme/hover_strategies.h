#pragma once

#include "packages/tovril/src/utils/value_support.h"

#include <functional>
#include <initializer_list>
#include <memory>

namespace tovril {

// Gesture events that can set or clear a control's hovered state.
enum class TovrilHoverStrategy {
    onTap,
    onTapDown,
    onTapUp,
    onTapCancel,
    onTapOutside,
    onDoubleTapDown,
    onDoubleTapCancel,
    onLongPressDown,
    onLongPressStart,
    onLongPressEnd,
    onLongPressUp,
    onLongPressCancel,
};

// A set of hover strategies; only membership matters.
class TovrilHoverStrategySet {
public:
    TovrilHoverStrategySet() = default;
    TovrilHoverStrategySet(std::initializer_list<TovrilHoverStrategy> strategies)
    {
        for (TovrilHoverStrategy s : strategies)
            m_bits |= bit(s);
    }
    [[nodiscard]] bool contains(TovrilHoverStrategy s) const { return (m_bits & bit(s)) != 0; }
    [[nodiscard]] bool isEmpty() const { return m_bits == 0; }
    friend bool operator==(const TovrilHoverStrategySet&, const TovrilHoverStrategySet&) = default;
    // Depends only on the members, never on the order they were given in.
    [[nodiscard]] std::size_t hash() const { return mixHash(m_bits); }

private:
    static constexpr unsigned bit(TovrilHoverStrategy s) { return 1U << unsigned(s); }
    unsigned m_bits = 0;
};

// Told when the hovered state changes. Held by a shared pointer created once per owner and
// compared by identity, so copies of a theme stay equal.
using TovrilHoverHook = std::shared_ptr<const std::function<void(bool)>>;

[[nodiscard]] inline TovrilHoverHook makeHoverHook(std::function<void(bool)> hook)
{
    return std::make_shared<const std::function<void(bool)>>(std::move(hook));
}

// Which gesture events set and clear the hovered state of a control that no pointer hovers
// (touch), the long-press time and an optional hook. Component records switch it at t = 0.5.
struct TovrilHoverStrategies {
    TovrilHoverStrategySet hover {};
    TovrilHoverStrategySet unhover {};
    Duration longPressDuration { 500'000 };
    TovrilHoverHook onHoverChange {};

    // The theme's default: hover on tap-down and long-press down/start; unhover on tap-up,
    // tap-outside, tap-cancel and the ends of a long press; 500 ms; no hook.
    [[nodiscard]] static TovrilHoverStrategies defaults();

    // The sets are carried over; a given duration or hook replaces the stored one.
    [[nodiscard]] TovrilHoverStrategies copyWith(std::optional<Duration> longPressDuration,
        std::optional<TovrilHoverHook> onHoverChange = std::nullopt) const;

    friend bool operator==(const TovrilHoverStrategies&, const TovrilHoverStrategies&) = default;
    [[nodiscard]] std::size_t hash() const;
    [[nodiscard]] QString toString() const;
};

} // namespace tovril
