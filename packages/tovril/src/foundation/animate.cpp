/*
 * Turns one controller value from 0 to 1 into the combined look of several overlapping effects and
 * shows it on a widget. The effects are entries on a shared timeline, and its length becomes the
 * controller's duration. A change of value runs apply(), which takes the look from stateAt() and
 * hands it to the layer. Entries must be added before initController(), which passes their total
 * on, and play() comes after it.
 */
#include "packages/tovril/src/foundation/animate.h"

#include <QWidget>

#include <algorithm>

namespace tovril {

TovrilAnimate::TovrilAnimate(QWidget* target, std::vector<AnimationEffect> effects)
    : TovrilAnimate(target, std::move(effects), Options {})
{
}

TovrilAnimate::TovrilAnimate(QWidget* target, std::vector<AnimationEffect> effects, Options options)
    : QObject(target)
    , m_target(target)
    , m_options(std::move(options))
{
    for (const AnimationEffect& effect : effects)
        addEffect(effect);
    initController();
    // The run's forward(0.0) emits nothing when the value is already 0, so the starting look is
    // set here.
    apply();
    play();
}

TovrilAnimate::~TovrilAnimate()
{
    // An own controller is made without a parent, so it has to be deleted by hand.
    if (m_ownsController)
        delete m_controller.data();
}

void TovrilAnimate::addEffect(const AnimationEffect& effect)
{
    const Entry* last = m_entries.empty() ? nullptr : &m_entries.back();
    Entry entry;
    entry.effect = effect;
    // Delays count from the beginning of the run, not from the previous entry's end: delays of 0
    // and 200 ms at 300 ms each overlap for 100 ms and total 500 ms.
    entry.start = effect.delay.value_or(Microseconds(0));
    entry.duration = effect.duration ? *effect.duration : last ? last->duration : defaultDuration;
    entry.curve = effect.curve ? *effect.curve : last ? last->curve : Curve::linear();
    m_total = std::max(m_total, entry.start + entry.duration);
    m_entries.push_back(std::move(entry));
}

void TovrilAnimate::setEffects(std::vector<AnimationEffect> effects)
{
    const Microseconds before = m_total;
    m_entries.clear();
    m_total = Microseconds(0);
    for (const AnimationEffect& effect : effects)
        addEffect(effect);
    // With an equal total the run goes on, and the new effects take over at the current value.
    if (m_total != before) {
        initController();
        play();
    }
    apply();
}

void TovrilAnimate::setController(AnimationController* controller)
{
    if (controller == m_options.controller)
        return;
    m_options.controller = controller;
    initController();
    play();
    apply();
}

void TovrilAnimate::initController()
{
    AnimationController* chosen = m_options.controller;
    if (chosen) {
        if (m_ownsController) {
            delete m_controller.data();
            m_ownsController = false;
        }
    } else if (m_ownsController) {
        chosen = m_controller;
    } else {
        chosen = new AnimationController(nullptr, m_options.ticker);
        m_ownsController = true;
    }
    if (chosen != m_controller) {
        QObject::disconnect(m_valueConnection);
        m_controller = chosen;
        m_valueConnection
            = connect(m_controller, &AnimationController::valueChanged, this, &TovrilAnimate::apply);
    }
    // This overwrites the duration of a caller's controller too, because stateAt() reads the value
    // as a fraction of the total.
    m_controller->setDuration(m_total);
}

void TovrilAnimate::play()
{
    if (!m_options.autoPlay || !m_controller)
        return;
    m_controller->forward(0.0);
    if (m_options.onPlay)
        m_options.onPlay(m_controller);
}

EffectState TovrilAnimate::stateAt(double value) const
{
    EffectState state;
    // In a 600 ms run, value 0.5 is 300 ms; an entry starting at 200 ms and lasting 400 ms is then
    // at 0.25.
    const double time = value * double(m_total.count());
    for (const Entry& entry : m_entries) {
        double local;
        // Without a duration the entry jumps to its end at its start time, which also avoids
        // dividing by zero.
        if (entry.duration.count() <= 0)
            local = time >= double(entry.start.count()) ? 1.0 : 0.0;
        else
            local
                = std::clamp((time - double(entry.start.count())) / double(entry.duration.count()), 0.0, 1.0);
        const double t = entry.curve.transform(local);
        const AnimationEffect& e = entry.effect;
        const double x = e.begin.dx + (e.end.dx - e.begin.dx) * t;
        const double y = e.begin.dy + (e.end.dy - e.begin.dy) * t;
        switch (e.kind) {
        case EffectKind::fade:
            state.opacity *= std::clamp(x, 0.0, 1.0);
            break;
        case EffectKind::scale:
            state.scaleX *= x;
            state.scaleY *= y;
            break;
        case EffectKind::move:
            state.move += QPointF(x, y);
            break;
        case EffectKind::slide:
            state.slide += QPointF(x, y);
            break;
        case EffectKind::rotate:
            state.turns += x;
            break;
        }
    }
    return state;
}

void TovrilAnimate::apply()
{
    if (!m_target || !m_controller)
        return;
    const EffectState state = stateAt(m_controller->value());
    if (state.isIdentity()) {
        // Every effect renders its widget off screen; at rest the widget paints directly.
        if (m_layer && m_target->graphicsEffect() == m_layer)
            m_target->setGraphicsEffect(nullptr);
        return;
    }
    // Removing the effect from the widget deletes the layer and clears this QPointer, so leaving
    // the identity look again needs a new one.
    if (!m_layer) {
        m_layer = new EffectLayer();
        m_target->setGraphicsEffect(m_layer);
    }
    m_layer->setState(state);
}

} // namespace tovril
