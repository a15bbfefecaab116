#pragma once

#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/effect_layer.h"
#include "packages/tovril/src/utils/curves.h"

#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tovril {

// One animation effect over a widget, from `begin` to `end`: fade (opacity in x), scale (x and y
// about `alignment`, fractions of the size), move (pixels) or slide (fractions of the size).
// Duration and curve, when absent, come from the effect added before (else 300 ms, linear).
struct EffectSpec {
    enum class Kind { fade, scale, move, slide, custom };

    Kind kind = Kind::fade;
    QPointF begin;
    QPointF end;
    QPointF alignment { 0.5, 0.5 };
    std::optional<Microseconds> delay {};
    std::optional<Microseconds> duration {};
    std::optional<Curve> curve {};
    // For custom effects: applies the effect's eased progress to the state.
    std::function<void(EffectState& state, double progress)> custom {};

    [[nodiscard]] static EffectSpec fade(double from = 0, double to = 1);
    [[nodiscard]] static EffectSpec scale(QPointF from = { 0, 0 }, QPointF to = { 1, 1 });
    [[nodiscard]] static EffectSpec move(QPointF from, QPointF to = { 0, 0 });
    [[nodiscard]] static EffectSpec slide(QPointF from, QPointF to = { 0, 0 });
    [[nodiscard]] EffectSpec withDuration(Microseconds d) const;
    [[nodiscard]] EffectSpec withCurve(Curve c) const;
    [[nodiscard]] EffectSpec withDelay(Microseconds d) const;
};

// Runs effects over a widget on one controller. Effects start together (at their delay); the
// run lasts as long as the longest. The widget is painted through an EffectLayer only while the
// effects change its look; at rest in its natural look no effect stays installed.
class TovrilAnimate final : public QObject {
    Q_OBJECT
public:
    struct Entry {
        EffectSpec effect;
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
    TovrilAnimate(QWidget* target, std::vector<EffectSpec> effects, Options options);
    TovrilAnimate(QWidget* target, std::vector<EffectSpec> effects);
    ~TovrilAnimate() override;

    // Appends an effect; duration and curve inherit from the last entry.
    void addEffect(const EffectSpec& effect);
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }
    [[nodiscard]] Microseconds totalDuration() const { return m_total; }
    [[nodiscard]] AnimationController* controller() const { return m_controller; }

    // Replaces the effects; the run restarts when the total duration changed.
    void setEffects(std::vector<EffectSpec> effects);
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
