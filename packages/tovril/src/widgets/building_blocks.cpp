/*
 * Provides four independent helpers for widgets: focus tracking, a disabled state, theme-sized
 * gaps and content chosen by window width. The first two attach to an existing widget as event
 * filters and let the events they watch through; for the disabled state, a shield child laid over
 * the target swallows the pointer input. The gap and the responsive builder are widgets
 * themselves, and both look again at their surroundings when their parent changes, since the box
 * direction or the window may then differ.
 */
#include "packages/tovril/src/widgets/building_blocks.h"

#include "packages/tovril/src/widgets/theme.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLayout>

#include <cmath>

namespace tovril {

// ---- focus -----------------------------------------------------------------------------------

TovrilFocusable::TovrilFocusable(QWidget* focusWidget, bool canRequestFocus)
    : QObject(focusWidget)
    , m_widget(focusWidget)
    , m_focused(focusWidget->hasFocus())
{
    // The filter goes in before the policy is applied: if setCanRequestFocus clears an existing
    // focus, the resulting FocusOut must reach eventFilter to bring m_focused back to false.
    focusWidget->installEventFilter(this);
    setCanRequestFocus(canRequestFocus);
}

void TovrilFocusable::setCanRequestFocus(bool canRequestFocus)
{
    m_canRequestFocus = canRequestFocus;
    if (!m_widget)
        return;
    m_widget->setFocusPolicy(canRequestFocus ? Qt::StrongFocus : Qt::NoFocus);
    if (!canRequestFocus && m_widget->hasFocus())
        m_widget->clearFocus();
}

bool TovrilFocusable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        if (event->type() == QEvent::FocusIn)
            setFocused(true);
        else if (event->type() == QEvent::FocusOut)
            setFocused(false);
    }
    return false;
}

void TovrilFocusable::setFocused(bool focused)
{
    // Qt reports focus again on window activation changes; only real changes count.
    if (focused == m_focused)
        return;
    m_focused = focused;
    emit focusChanged(focused);
}

// ---- disabled --------------------------------------------------------------------------------

class TovrilDisabled::Shield final : public QWidget {
public:
    explicit Shield(QWidget* target)
        : QWidget(target)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_AcceptTouchEvents);
        // Mouse events the shield does not accept stop here too, rather than propagating to the
        // target, which is its parent widget.
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        setGeometry(target->rect());
    }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

TovrilDisabled::TovrilDisabled(
    QWidget* target, bool disabled, bool showForbiddenCursor, std::optional<double> opacity)
    : QObject(target)
    , m_target(target)
    , m_disabled(disabled)
    , m_showForbiddenCursor(showForbiddenCursor)
    , m_opacity(opacity)
{
    target->installEventFilter(this);
    apply();
}

TovrilDisabled::~TovrilDisabled() = default;

void TovrilDisabled::setDisabled(bool disabled)
{
    if (disabled == m_disabled)
        return;
    m_disabled = disabled;
    apply();
}

void TovrilDisabled::setShowForbiddenCursor(bool show)
{
    m_showForbiddenCursor = show;
    apply();
}

void TovrilDisabled::setOpacity(std::optional<double> opacity)
{
    m_opacity = opacity;
    apply();
}

double TovrilDisabled::effectiveOpacity() const
{
    if (!m_disabled)
        return 1.0;
    if (m_opacity)
        return *m_opacity;
    // Without an explicit opacity the theme's disabledOpacity applies, and 0.5 when there is no
    // theme.
    const TovrilThemeData* theme = m_target ? TovrilTheme::maybeOf(m_target, false) : nullptr;
    return theme ? theme->disabledOpacity() : 0.5;
}

void TovrilDisabled::apply()
{
    if (!m_target)
        return;
    if (m_disabled) {
        // The shield is made on first need and afterwards merely hidden or shown.
        if (!m_shield)
            m_shield = new Shield(m_target);
        m_shield->setGeometry(m_target->rect());
        if (m_showForbiddenCursor)
            m_shield->setCursor(Qt::ForbiddenCursor);
        else
            m_shield->unsetCursor();
        m_shield->raise();
        m_shield->show();
    } else if (m_shield) {
        m_shield->hide();
    }

    const double opacity = effectiveOpacity();
    // Enabled targets get 1.0 and so lose the effect. It is removed only while it is still the one
    // set here, so another graphics effect put on the target since then survives.
    if (opacity < 1.0) {
        if (!m_effect) {
            m_effect = new QGraphicsOpacityEffect();
            m_target->setGraphicsEffect(m_effect);
        }
        m_effect->setOpacity(opacity);
    } else if (m_effect && m_target->graphicsEffect() == m_effect) {
        // No offscreen rendering while fully opaque.
        m_target->setGraphicsEffect(nullptr);
    }
}

bool TovrilDisabled::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && m_shield) {
        // No layout places the shield, so it follows the target's size by hand; a newly added
        // child would stack above it, hence the raise.
        if (event->type() == QEvent::Resize)
            m_shield->setGeometry(m_target->rect());
        else if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child() != m_shield)
            m_shield->raise();
    }
    return false;
}

// ---- gap -------------------------------------------------------------------------------------

namespace {

// The direction of the row or column layout that holds `widget`, if any.
std::optional<QBoxLayout::Direction> boxDirection(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (!parent || !parent->layout())
        return std::nullopt;
    auto* box = qobject_cast<QBoxLayout*>(parent->layout());
    // indexOf finds direct items only, so a gap inside a nested layout reports no direction and
    // sizeHint makes it square.
    if (!box || box->indexOf(const_cast<QWidget*>(widget)) < 0)
        return std::nullopt;
    return box->direction();
}

} // namespace

TovrilGap::TovrilGap(double steps, QWidget* parent)
    : QWidget(parent)
    , m_steps(steps)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TovrilGap::setSteps(double steps)
{
    if (steps == m_steps)
        return;
    m_steps = steps;
    updateGeometry();
}

double TovrilGap::extent() const
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false);
    const double step = theme && theme->defaultVariant() ? theme->defaultVariant()->spacing().step : 4.0;
    return m_steps * step;
}

QSize TovrilGap::sizeHint() const
{
    // At a step of 4, 1.5 steps give 6 by 0 in a row, 0 by 6 in a column and 6 by 6 outside a box
    // layout.
    const int e = int(std::lround(extent()));
    const auto direction = boxDirection(this);
    if (!direction)
        return QSize(e, e);
    const bool horizontal = *direction == QBoxLayout::LeftToRight || *direction == QBoxLayout::RightToLeft;
    return horizontal ? QSize(e, 0) : QSize(0, e);
}

bool TovrilGap::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        updateGeometry();
    return QWidget::event(event);
}

void addGap(QBoxLayout* layout, double steps)
{
    // This spacing uses a fixed step of 4.0 and is set once, so it does not follow the theme as
    // TovrilGap does; 3 steps add 12 pixels.
    if (layout)
        layout->addSpacing(int(std::lround(steps * 4.0)));
}

// ---- responsive builder ----------------------------------------------------------------------

TovrilResponsiveBuilder::TovrilResponsiveBuilder(Builder builder, QWidget* parent)
    : QWidget(parent)
    , m_builder(std::move(builder))
{
    watchWindow();
    rebuild();
}

TovrilBreakpoint TovrilResponsiveBuilder::breakpointAt(const QWidget* context, const TovrilThemeData* theme)
{
    const TovrilBreakpoints breakpoints = theme ? theme->breakpoints() : TovrilBreakpoints {};
    const QWidget* window = context ? context->window() : nullptr;
    // The width is that of the whole window, not of the context widget; a null context counts as
    // width 0.
    return breakpoints.forWidth(window ? window->width() : 0);
}

QSize TovrilResponsiveBuilder::sizeHint() const { return m_content ? m_content->sizeHint() : QSize(0, 0); }

void TovrilResponsiveBuilder::watchWindow()
{
    QWidget* window = this->window();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // When the builder is its own window, resizeEvent covers the resize and no filter is needed.
    if (m_window && m_window != this)
        m_window->installEventFilter(this);
}

void TovrilResponsiveBuilder::rebuild()
{
    const TovrilBreakpoint chosen = breakpointAt(this, TovrilTheme::maybeOf(this));
    // The builder runs again only when the breakpoint changes or no content exists, so resizing
    // within one breakpoint keeps the content and its state. A builder that returned null is
    // therefore asked at each rebuild.
    if (m_breakpoint && *m_breakpoint == chosen && m_content)
        return;
    m_breakpoint = chosen;
    QWidget* next = m_builder ? m_builder(chosen) : nullptr;
    // A builder may return the same widget again, which must not be deleted; a replaced one goes
    // through deleteLater, since one of its own events may still be running.
    if (m_content && m_content != next)
        m_content->deleteLater();
    m_content = next;
    if (m_content) {
        m_content->setParent(this);
        m_content->setGeometry(rect());
        // setParent hides a widget, so it must be shown again.
        m_content->show();
    }
    updateGeometry();
}

bool TovrilResponsiveBuilder::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        watchWindow();
        rebuild();
    }
    return QWidget::event(event);
}

bool TovrilResponsiveBuilder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        rebuild();
    return false;
}

void TovrilResponsiveBuilder::resizeEvent(QResizeEvent*)
{
    if (m_content)
        m_content->setGeometry(rect());
    if (m_window == this)
        rebuild();
}

} // namespace tovril
