#pragma once

// What a checkbox and a radio share: a small decorated box that takes keyboard focus (also
// while disabled), with an indicator that cross-fades in and out; a label column beside it; a
// tap anywhere on the row, or Enter or Space on the focused box, activates the control. While
// disabled the box is dimmed and the whole row refuses the pointer with the forbidden cursor,
// the label keeping its full opacity.

#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/data.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;

namespace tovril {

class ScopedSlot;
class TovrilDecorator;
class TovrilDisabled;
class TovrilFocusable;
class TovrilGestureDetector;

class TovrilToggleControl : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    ~TovrilToggleControl() override;

    // Checked (checkbox) or selected (radio).
    [[nodiscard]] bool isOn() const { return m_on; }
    // A control that is not enabled ignores the pointer, Enter and Space, but keeps taking focus.
    [[nodiscard]] bool isControlEnabled() const { return m_enabled; }

    // The focusable box and what is drawn in it.
    [[nodiscard]] QWidget* box() const { return m_box; }
    [[nodiscard]] TovrilDecorator* decorator() const { return m_decorator; }
    [[nodiscard]] QWidget* indicator() const;
    [[nodiscard]] ScopedSlot* boxSlot() const { return m_boxSlot; }
    [[nodiscard]] QWidget* labelColumn() const { return m_labelColumn; }
    [[nodiscard]] ScopedSlot* labelSlot() const { return m_label; }
    [[nodiscard]] ScopedSlot* sublabelSlot() const { return m_sublabel; }
    // The indicator's opacity over time: 1 when on.
    [[nodiscard]] AnimationController* fade() const { return m_fade; }
    [[nodiscard]] double indicatorOpacity() const;

    void dependencyChanged() override { resolve(); }

protected:
    TovrilToggleControl(QWidget* label, QWidget* sublabel, bool on, bool enabled, QWidget* parent);

    // What the concrete control draws and how it is spaced, for the theme in force.
    struct Look {
        double side = 16;
        Duration fadeDuration { 100'000 };
        std::optional<TovrilDecoration> decoration;
        Insets boxPadding;
        Insets labelPadding;
        TextStyle labelStyle;
        TextStyle sublabelStyle;
    };
    [[nodiscard]] virtual Look look(const TovrilThemeData& theme) const = 0;
    // Paints the indicator (fully on) in a square of `side`.
    virtual void paintIndicator(
        QPainter& painter, const QRectF& square, const TovrilThemeData& theme) const = 0;
    // Called for a tap on the row, or Enter or Space on the box, while enabled.
    virtual void activate() = 0;
    // What accessibility tools call the control (a check box, a radio button).
    [[nodiscard]] virtual bool isRadio() const { return false; }

    friend class TovrilToggleAccessible;

    // A new state, cross-fading the indicator (or at once, at creation).
    void setOn(bool on);
    // A new state shown at once, without a fade.
    void setOnAtOnce(bool on);
    // Tells accessibility tools that the checked state changed.
    void announceState();
    void setControlEnabledState(bool enabled);
    // After a pointer activation, the box keeps the focus if it had it; any other focused
    // control of the window loses it.
    void releaseOtherFocus();
    void resolve();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Indicator;

    bool m_on;
    bool m_enabled;
    QWidget* m_box;
    TovrilDecorator* m_decorator;
    Indicator* m_indicator;
    ScopedSlot* m_boxSlot;
    ScopedSlot* m_labelColumnSlot;
    QWidget* m_labelColumn;
    ScopedSlot* m_label;
    ScopedSlot* m_sublabel = nullptr;
    QBoxLayout* m_row;
    TovrilFocusable* m_focus;
    TovrilDisabled* m_boxDisabled;
    TovrilDisabled* m_rowDisabled;
    AnimationController* m_fade;
    TovrilGestureDetector* m_gestures;
};

} // namespace tovril
