/*
 * Keeps the row of a two-state control in step with one flag, m_on. A tap, a key press on the box
 * and an accessibility action all end in activate(), which the subclass implements; the new state
 * then comes back through setOn() or setOnAtOnce(), which move the fade, resolve the look again
 * and announce the change. resolve() asks the subclass for a Look and hands its sizes, paddings
 * and styles to the parts. The constructor cannot do this, because look() is still pure virtual
 * there, so a subclass has to call resolve() itself.
 */
#include "packages/tovril/src/widgets/toggle_control.h"

#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/slot.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace tovril {

// What accessibility tools see: a check box or radio button named by its label, checked or not,
// focusable also while it does not react.
class TovrilToggleAccessible final : public QAccessibleWidget {
public:
    explicit TovrilToggleAccessible(TovrilToggleControl* control)
        : QAccessibleWidget(control, control->isRadio() ? QAccessible::RadioButton : QAccessible::CheckBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // An accessible name set on the control wins. Otherwise the label's text serves as the
        // name, but only when the label is a TovrilText; any other label widget leaves the answer
        // to Qt.
        if (t == QAccessible::Name && control()->accessibleName().isEmpty()) {
            if (auto* label = qobject_cast<TovrilText*>(control()->labelSlot()->child()))
                return label->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = control()->isOn();
        // Replaces what the base class derived from the control's widget: enabled is the control's
        // own flag, and the focus sits on the inner box.
        s.disabled = !control()->isControlEnabled();
        s.focusable = true;
        s.focused = control()->box()->hasFocus();
        return s;
    }

    QStringList actionNames() const override
    {
        return control()->isControlEnabled() ? QStringList { toggleAction() } : QStringList {};
    }

    void doAction(const QString& action) override
    {
        // The enabled state is tested here because activate() is called without further checks;
        // the tap handler and the key filter do the same before they call it.
        if (action == toggleAction() && control()->isControlEnabled())
            control()->activate();
    }

private:
    // The cast holds because the factory creates this interface only for objects that passed its
    // qobject_cast.
    [[nodiscard]] TovrilToggleControl* control() const { return static_cast<TovrilToggleControl*>(widget()); }
};

namespace {

QAccessibleInterface* toggleAccessibleFactory(const QString&, QObject* object)
{
    // The class name Qt passes is ignored; the cast also matches every subclass, so checkbox and
    // radio share this interface.
    if (auto* control = qobject_cast<TovrilToggleControl*>(object))
        return new TovrilToggleAccessible(control);
    return nullptr;
}

void installToggleAccessible()
{
    // A function-local static is initialised once, so the factory is registered a single time
    // however many controls are built.
    static const bool installed = [] {
        QAccessible::installFactory(toggleAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// The indicator, painted by its control at the fade's opacity.
class TovrilToggleControl::Indicator final : public QWidget {
public:
    explicit Indicator(TovrilToggleControl* control)
        : m_control(control)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The indicator covers part of the box, so it lets pointer events through to what lies
        // beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    [[nodiscard]] QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double opacity = m_control->indicatorOpacity();
        const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false);
        if (opacity <= 0 || !theme)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setOpacity(opacity);
        m_control->paintIndicator(painter, QRectF(rect()), *theme);
    }

private:
    TovrilToggleControl* m_control;
};

TovrilToggleControl::TovrilToggleControl(
    QWidget* label, QWidget* sublabel, bool on, bool enabled, QWidget* parent)
    : QWidget(parent)
    , m_on(on)
    , m_enabled(enabled)
{
    installToggleAccessible();
    setAttribute(Qt::WA_TranslucentBackground);
    // The row may shrink but does not grow past its size hint, so spare width beside it does not
    // become part of the tap area.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    m_box = new QWidget;
    m_box->setAttribute(Qt::WA_TranslucentBackground);
    m_box->setCursor(Qt::PointingHandCursor);
    m_decorator = new TovrilDecorator(m_box);
    m_indicator = new Indicator(this);
    m_decorator->setChild(m_indicator);
    // Key presses and resizes arrive at the box, not at this widget, and are handled in
    // eventFilter().
    m_box->installEventFilter(this);
    m_focus = new TovrilFocusable(m_box, true);
    // Keyboard focus only: a click activates the control without taking the focus.
    m_box->setFocusPolicy(Qt::TabFocus);
    connect(m_focus, &TovrilFocusable::focusChanged, m_decorator, &TovrilDecorator::setFocused);
    m_boxDisabled = new TovrilDisabled(m_box, !enabled, true);
    m_boxSlot = new ScopedSlot(m_box);

    m_labelColumn = new QWidget;
    auto* column = new QVBoxLayout(m_labelColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_label = new ScopedSlot(label);
    column->addWidget(m_label, 0, Qt::AlignLeft);
    if (sublabel) {
        m_sublabel = new ScopedSlot(sublabel);
        column->addWidget(m_sublabel, 0, Qt::AlignLeft);
    }
    m_labelColumnSlot = new ScopedSlot(m_labelColumn);
    m_labelColumnSlot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // Beside two lines the box lines up with the first; beside one it is centred on it.
    const Qt::Alignment cross = sublabel ? Qt::AlignTop : Qt::AlignVCenter;
    m_row->addWidget(m_boxSlot, 0, cross);
    m_row->addWidget(m_labelColumnSlot, 1, cross);

    // A second wrapper for the whole row, apart from the one that dims the box, so that the label
    // is not dimmed along with it. setControlEnabledState() has to switch both.
    m_rowDisabled = new TovrilDisabled(this, !enabled, true, 1.0);
    // A tap anywhere on the row: box, label or the room between them.
    TovrilGestureOptions gestures;
    gestures.behavior = HitTestBehavior::opaque;
    gestures.onTap = [this] {
        if (m_enabled)
            activate();
    };
    m_gestures = new TovrilGestureDetector(this, std::move(gestures));

    m_fade = new AnimationController(this);
    // Set directly instead of run, so a control created on shows its indicator from the first
    // paint.
    m_fade->setValue(on ? 1.0 : 0.0);
    connect(m_fade, &AnimationController::valueChanged, m_indicator, qOverload<>(&QWidget::update));
    // The concrete control resolves its look once it is complete.
}

TovrilToggleControl::~TovrilToggleControl() = default;

QWidget* TovrilToggleControl::indicator() const { return m_indicator; }

double TovrilToggleControl::indicatorOpacity() const { return m_fade->value(); }

void TovrilToggleControl::setOn(bool on)
{
    // Setting the state it already has neither restarts the fade nor sends an announcement.
    if (on == m_on)
        return;
    m_on = on;
    if (on)
        m_fade->forward();
    else
        m_fade->reverse();
    // Fill and border change at once; only the indicator fades.
    resolve();
    announceState();
}

void TovrilToggleControl::setOnAtOnce(bool on)
{
    // There is no test for an equal value here: the same state set again still cuts a running fade
    // short at its end value.
    m_on = on;
    m_fade->setValue(on ? 1.0 : 0.0);
    resolve();
    announceState();
}

void TovrilToggleControl::announceState()
{
    if (!QAccessible::isActive())
        return;
    // In this event the flags say which states changed, not their new values, so checked is set
    // for switching off too. Tools then read the value from state().
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TovrilToggleControl::setControlEnabledState(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_boxDisabled->setDisabled(!enabled);
    m_rowDisabled->setDisabled(!enabled);
}

void TovrilToggleControl::releaseOtherFocus()
{
    if (m_box->hasFocus())
        return;
    // Focus held in another window of the application is left alone.
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() == window())
        focused->clearFocus();
}

void TovrilToggleControl::resolve()
{
    // Without a theme above it the control keeps its present look; dependencyChanged() comes back
    // here.
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme)
        return;
    const Look l = look(*theme);
    m_fade->setDuration(l.fadeDuration);
    m_decorator->setDecoration(l.decoration);
    // The order matters from here: the indicator is sized first, the decorator's hint follows from
    // its child, and the box takes that hint. A side of 16.5 rounds to 17.
    const int side = int(std::lround(l.side));
    m_indicator->setFixedSize(side, side);
    m_box->setFixedSize(m_decorator->sizeHint());
    // No layout manages the decorator inside the box, so its geometry is set by hand, here and on
    // each resize of the box.
    m_decorator->setGeometry(m_box->rect());
    m_boxSlot->setPadding(l.boxPadding);
    m_labelColumnSlot->setPadding(l.labelPadding);
    m_label->setTextStyle(l.labelStyle);
    if (m_sublabel)
        m_sublabel->setTextStyle(l.sublabelStyle);
    m_indicator->update();
    updateGeometry();
}

bool TovrilToggleControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool activates
            = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the number pad carries the keypad modifier, which is masked out. With Ctrl,
        // Shift or Alt held the key is not taken and goes on to the box.
        if (activates && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (m_enabled)
                activate();
            // Swallowed even while disabled, so that Enter does not travel on to a parent such as
            // a dialog with a default button.
            return true;
        }
    }
    if (watched == m_box && event->type() == QEvent::Resize)
        m_decorator->setGeometry(m_box->rect());
    return false;
}

} // namespace tovril
