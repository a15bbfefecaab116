#pragma once

#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/effect_layer.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/utils/curves.h"

#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tovril {

// Runs effects over a widget on one controller. Effects start together (at their delay); the
// run lasts as long as the longest. The widget is painted through an EffectLayer only while the
// effects change its look; at rest in its natural look no effect stays installed.
class TovrilAnimate final : public QObject {
    Q_OBJECT
public:
    struct Entry {
        AnimationEffect effect;
        Microseconds start { 0 };
        Microseconds duration { 0 };
        Curve curve;
    };
    struct Options {
        bool autoPlay = true;
        // A caller's controller (never deleted here); none makes one of its own.
        AnimationController* controller = nullptr;
        std::function<void(AnimationController*)> onPlay {};
        Ticker* ticker = nullptr;
    };

    static constexpr Microseconds defaultDuration { 300'000 };

    // Applies `effects` to `target` (which owns this object) and, with autoPlay, starts at once.
    TovrilAnimate(QWidget* target, std::vector<AnimationEffect> effects, Options options);
    TovrilAnimate(QWidget* target, std::vector<AnimationEffect> effects);
    ~TovrilAnimate() override;

    // Appends an effect; duration and curve inherit from the last entry.
    void addEffect(const AnimationEffect& effect);
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }
    [[nodiscard]] Microseconds totalDuration() const { return m_total; }
    [[nodiscard]] AnimationController* controller() const { return m_controller; }

    // Replaces the effects; the run restarts when the total duration changed.
    void setEffects(std::vector<AnimationEffect> effects);
    // Uses another controller (none: an own one); the run restarts when it changed.
    void setController(AnimationController* controller);
    // Runs forward from 0 when autoPlay is set, then calls onPlay.
    void play();

    // The look at controller value `value`.
    [[nodiscard]] EffectState stateAt(double value) const;

private:
    void initController();
    void apply();

    QPointer<QWidget> m_target;
    std::vector<Entry> m_entries;
    Microseconds m_total { 0 };
    Options m_options;
    QPointer<AnimationController> m_controller;
    bool m_ownsController = false;
    QMetaObject::Connection m_valueConnection;
    QPointer<EffectLayer> m_layer;
};

} // namespace tovril
