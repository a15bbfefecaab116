#pragma once

#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/utils/curves.h"

#include <functional>
#include <memory>

namespace tovril {

// An inherited value that moves to each new target over time instead of jumping: every frame
// publishes lerp(begin, end, curve(t)) through its Scope<T>, so dependents hear of each frame
// whose value differs. A new target restarts from the value shown at that moment. Attached to
// (and owned by) its host widget, like the scope it feeds.
template <class T> class AnimatedScope : public QObject {
public:
    using Lerp = std::function<T(const T& begin, const T& end, double t)>;

    AnimatedScope(QWidget* host, T initial, Lerp lerp, Microseconds duration, Curve curve = Curve::linear(),
        Ticker* ticker = nullptr)
        : QObject(host)
        , m_lerp(std::move(lerp))
        , m_curve(curve)
        , m_begin(initial)
        , m_end(initial)
        , m_controller(new AnimationController(this, ticker))
    {
        m_scope = new Scope<T>(host, std::move(initial));
        m_controller->setDuration(duration);
        QObject::connect(m_controller, &AnimationController::valueChanged, this,
            [this](double value) { m_scope->setValue(m_lerp(m_begin, m_end, m_curve.transform(value))); });
    }

    // Moves towards `target`; nothing happens when it already is the target.
    void setTarget(T target)
    {
        if (target == m_end)
            return;
        m_begin = m_scope->value();
        m_end = std::move(target);
        if (m_controller->duration() <= Microseconds(0)) {
            m_controller->stop();
            m_scope->setValue(m_end);
            return;
        }
        m_controller->forward(0.0);
    }

    [[nodiscard]] const T& target() const { return m_end; }
    [[nodiscard]] const T& current() const { return m_scope->value(); }
    [[nodiscard]] Scope<T>* scope() const { return m_scope; }
    [[nodiscard]] AnimationController* controller() const { return m_controller; }
    void setDuration(Microseconds duration) { m_controller->setDuration(duration); }
    void setCurve(Curve curve) { m_curve = curve; }

private:
    Lerp m_lerp;
    Curve m_curve;
    T m_begin;
    T m_end;
    AnimationController* m_controller;
    Scope<T>* m_scope = nullptr;
};

} // namespace tovril
