/*
 * Supplies the default gesture sets and the copying, hashing and text form of hover strategies.
 */
#include "packages/tovril/src/theme/hover_strategies.h"

namespace tovril {

TovrilHoverStrategies TovrilHoverStrategies::defaults()
{
    using S = TovrilHoverStrategy;
    return {
        .hover = { S::onTapDown, S::onLongPressDown, S::onLongPressStart },
        .unhover = { S::onTapUp, S::onTapOutside, S::onTapCancel, S::onLongPressUp, S::onLongPressEnd,
            S::onLongPressCancel },
        .longPressDuration = std::chrono::milliseconds(500),
    };
}

TovrilHoverStrategies TovrilHoverStrategies::copyWith(
    std::optional<Duration> newLongPressDuration, std::optional<TovrilHoverHook> newOnHoverChange) const
{
    TovrilHoverStrategies result = *this;
    if (newLongPressDuration)
        result.longPressDuration = *newLongPressDuration;
    // Emptiness has two levels here: nullopt keeps the current hook, while an optional that holds
    // a null pointer removes it.
    if (newOnHoverChange)
        result.onHoverChange = *newOnHoverChange;
    return result;
}

std::size_t TovrilHoverStrategies::hash() const
{
    // Hashes the members of each set, not the set objects, so equal strategies hash alike.
    return hashAll(hover, unhover, longPressDuration, onHoverChange);
}

QString TovrilHoverStrategies::toString() const
{
    // The count is in microseconds, so 500'000 prints as 500ms and 1'500 as 1.5ms; the two gesture
    // sets are left out of the text.
    return QStringLiteral("TovrilHoverStrategies(longPressDuration: %1ms, hook: %2)")
        .arg(double(longPressDuration.count()) / 1000.0)
        .arg(onHoverChange ? QStringLiteral("set") : QStringLiteral("none"));
}

} // namespace tovril
