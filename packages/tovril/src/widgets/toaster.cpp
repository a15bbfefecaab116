/*
 * Shows one toast at a time over a child widget, slides or fades it in, waits, and takes it out
 * again. The toast measures and places its own title, description, action and close button, and
 * reports hovering. The toaster decides where the box rests, runs one animation controller for
 * both entrance and exit, and counts down to the hide, pausing while the toast is hovered. The
 * hide is a coroutine that waits for an exit run; a later show or hide ends that run as
 * interrupted, so only the latest call decides what becomes of the toast.
 */
#include "packages/tovril/src/widgets/toaster.h"

#include "packages/tovril/src/foundation/effect_layer.h"
#include "packages/tovril/src/painting/box_painting.h"
#include "packages/tovril/src/utils/geometry.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/styled_text.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QCoro/QCoroSignal>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tovril {
namespace {

int heightFor(const QWidget* widget, int width)
{
    // A missing or hidden part takes no height, so callers can pass an absent description without
    // a check.
    if (!widget || widget->isHidden())
        return 0;
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

} // namespace

const TovrilToastTheme& toastThemeFor(const TovrilThemeData& theme, TovrilToastVariant variant)
{
    return variant == TovrilToastVariant::destructive ? theme.destructiveToastTheme()
                                                      : theme.primaryToastTheme();
}

// ---- toast -------------------------------------------------------------------------------------

TovrilToast::TovrilToast(TovrilToastArgs args, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("tovril-toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    m_title = new TovrilText(m_args.title, std::nullopt, this);
    m_title->setWrap(true);
    if (m_args.description) {
        m_description = new TovrilText(*m_args.description, std::nullopt, this);
        m_description->setWrap(true);
    }
    m_action = m_args.action;
    // From here on only m_action refers to the button; no second, raw pointer stays behind in the
    // arguments.
    m_args.action = nullptr;
    if (m_action)
        m_action->setParent(this);
    restyle();
}

TovrilToast::~TovrilToast() = default;

void TovrilToast::dependencyChanged() { restyle(); }

Insets TovrilToast::padding() const
{
    // The insets are resolved on each call, so start and end follow the direction in force at that
    // moment.
    return m_theme.padding.value_or(Insets::zero()).resolve(directionOf(this));
}

void TovrilToast::restyle()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    // A toast can be built before it sits below a theme. Nothing is styled then, and no close
    // button exists until a later call finds a theme, which is why the code below checks m_close.
    if (!theme)
        return;
    m_theme = toastThemeFor(*theme, m_args.variant);
    m_radius = theme->radius();
    // The shadows fall outside the box, so the widget is larger than the box by this margin on
    // each side; rounding up keeps a fractional extent from being cut off. The shadows are doubly
    // optional: unset and set to no list both count as an empty list.
    m_margin = int(std::ceil(
        shadowExtent(m_theme.shadows && *m_theme.shadows ? **m_theme.shadows : std::vector<BoxShadow> {})));
    const TovrilColorScheme& scheme = theme->colorScheme();
    const Color variantColor = m_args.variant == TovrilToastVariant::destructive
        ? scheme.destructiveForeground
        : scheme.foreground;
    m_title->setStyle(m_theme.titleStyle);
    if (m_description)
        m_description->setStyle(m_theme.descriptionStyle);

    // The close button: the theme's own, else a small ghost button in the variant's colour.
    const bool custom = m_theme.closeIcon && m_theme.closeIcon->build;
    if (m_close && custom != m_customClose) {
        delete m_close.data();
        m_close = nullptr;
    }
    if (!m_close) {
        m_customClose = custom;
        if (custom) {
            m_close = (*m_theme.closeIcon->build)(this);
            if (m_close)
                m_close->setParent(this);
        } else {
            const IconGlyph glyph = m_theme.closeIconData.value_or(glyphs::close);
            auto* button = new TovrilIconButton(
                TovrilIconButtonArgs {
                    .variant = TovrilButtonVariant::ghost,
                    .onPressed =
                        [this] {
                            // The toaster is looked up when the button is pressed, not when it is
                            // made, because a toast gets the toaster as its parent only in show.
                            if (TovrilToaster* toaster = TovrilToaster::maybeOf(this))
                                toaster->hide();
                        },
                    .width = 20,
                    .height = 20,
                    .padding = Insets::zero(),
                    .hoverBackgroundColor = Color::transparent(),
                    .foregroundColor = variantColor.withAlpha(0.5),
                    .hoverForegroundColor = variantColor,
                    .pressedForegroundColor = variantColor,
                },
                new TovrilIcon(char32_t(glyph.codePoint), 16), this);
            button->setObjectName(QStringLiteral("tovril-toast-close"));
            m_close = button;
        }
    }
    if (m_close)
        m_close->setVisible(!m_theme.showCloseIconOnlyWhenHovered.value_or(false) || m_hovered);
    layoutParts();
    updateGeometry();
    update();
}

void TovrilToast::setContentOpacity(double opacity)
{
    m_contentOpacity = opacity;
    // The opacity goes to each part through its own effect, so the box, border and shadow drawn in
    // paintEvent keep their full strength.
    for (QWidget* part : { static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_description),
             m_action.data(), m_close.data() }) {
        if (!part)
            continue;
        if (auto* effect = syncGraphicsEffect<QGraphicsOpacityEffect>(part, opacity < 1.0))
            effect->setOpacity(std::max(0.0, opacity));
    }
}

QRect TovrilToast::boxRect() const { return rect().adjusted(m_margin, m_margin, -m_margin, -m_margin); }

int TovrilToast::boxHeightForWidth(int boxWidth) const
{
    // This must take off the same insets and action width as layoutParts, or the text is measured
    // at one width and placed at another. With a box of 420, padding of 24 on both sides and an
    // action taking 96 with its padding, the texts get 420 - 48 - 96 = 276.
    const Insets p = padding();
    int textWidth = boxWidth - px(p.left) - px(p.right);
    int actionHeight = 0;
    if (m_action) {
        const Insets ap = m_theme.actionPadding.value_or(Insets::zero()).resolve(directionOf(this));
        textWidth -= m_action->sizeHint().width() + px(ap.left) + px(ap.right);
        actionHeight = m_action->sizeHint().height() + px(ap.top) + px(ap.bottom);
    }
    // In a very narrow box the subtraction can reach zero or less; the texts are still asked for
    // their height at a width of at least 1.
    textWidth = std::max(1, textWidth);
    const int texts = heightFor(m_title, textWidth) + heightFor(m_description, textWidth);
    // Texts and action stand side by side, so the taller of the two sets the height.
    return std::max(texts, actionHeight) + px(p.top) + px(p.bottom);
}

int TovrilToast::heightForWidth(int width) const
{
    // Widths and heights of the widget include the shadow margin, those of the box don't. With a
    // margin of 10, a width of 440 measures a box of 420, and 20 is added to its height.
    return boxHeightForWidth(width - 2 * m_margin) + 2 * m_margin;
}

QSize TovrilToast::sizeHint() const
{
    const int width = 420 + 2 * m_margin;
    return QSize(width, heightForWidth(width));
}

void TovrilToast::layoutParts()
{
    const QRect box = boxRect();
    const Insets p = padding();
    const QRect inner = box.adjusted(px(p.left), px(p.top), -px(p.right), -px(p.bottom));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect texts = inner;
    if (m_action) {
        const Insets ap = m_theme.actionPadding.value_or(Insets::zero()).resolve(directionOf(this));
        const QSize size = m_action->sizeHint();
        // QRect::right() is the last pixel inside, hence the + 1. With an inner rectangle from 0
        // to 299, an action 80 wide and a right padding of 10, x is 210 and the action ends 10
        // before the edge.
        const int x = rtl ? inner.left() + px(ap.right) : inner.right() + 1 - size.width() - px(ap.right);
        m_action->setGeometry(
            x, inner.top() + (inner.height() - size.height()) / 2, size.width(), size.height());
        const int taken = size.width() + px(ap.left) + px(ap.right);
        texts = rtl ? texts.adjusted(taken, 0, 0, 0) : texts.adjusted(0, 0, -taken, 0);
    }
    // The column of title and description, centred in the row.
    const int titleHeight = heightFor(m_title, texts.width());
    const int descriptionHeight = heightFor(m_description, texts.width());
    // Half of the spare height goes above the title: 60 of height with two texts of 20 leaves 20,
    // so the title starts 10 down. When the action is the taller side, this is what keeps the
    // texts level with its middle.
    int y = texts.top() + (texts.height() - titleHeight - descriptionHeight) / 2;
    m_title->setGeometry(texts.left(), y, texts.width(), titleHeight);
    if (m_description)
        m_description->setGeometry(texts.left(), y + titleHeight, texts.width(), descriptionHeight);
    if (m_close) {
        // The close button is placed against the whole box, not the padded inner rectangle. A left
        // offset wins over a right one when both are set.
        const TovrilPosition position
            = m_theme.closeIconPosition.value_or(TovrilPosition::directional(directionOf(this)));
        const QSize size = m_close->sizeHint();
        int x = box.right() + 1 - size.width() - px(position.right.value_or(0));
        if (position.left)
            x = box.left() + px(*position.left);
        m_close->setGeometry(x, box.top() + px(position.top.value_or(0)), size.width(), size.height());
        // The button may overlap the texts or the action, so it is kept on top to stay visible and
        // clickable.
        m_close->raise();
    }
}

void TovrilToast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::optional<TovrilBoxBorder> border
        = m_theme.border ? std::optional<TovrilBoxBorder>(m_theme.border->toBorder()) : std::nullopt;
    // Painting uses the box without its margin; the margin around it is where the shadow lands.
    TovrilShadowDecoration::box(
        border, m_radius, m_theme.backgroundColor, m_theme.shadows.value_or(ShadowList {}))
        .paint(painter, QRectF(boxRect()), directionOf(this));
}

void TovrilToast::resizeEvent(QResizeEvent*) { layoutParts(); }

void TovrilToast::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (m_close)
        m_close->setVisible(!m_theme.showCloseIconOnlyWhenHovered.value_or(false) || m_hovered);
    emit hoveredChanged(hovered);
}

void TovrilToast::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void TovrilToast::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

// Accepting the press stops it here. QWidget's default would ignore it and let it travel on to the
// toaster.
void TovrilToast::mousePressEvent(QMouseEvent* event) { event->accept(); }

// ---- toaster -----------------------------------------------------------------------------------

// One exit run that a hide waits for; it ends completed, or interrupted by a later show or hide
// (or the toaster going away).
class TovrilToaster::ExitRun final : public QObject {
    Q_OBJECT
public:
    void end(bool completed)
    {
        if (m_ended)
            return;
        // Set before the signal goes out, so a listener that comes back into end finds the run
        // already over.
        m_ended = true;
        emit ended(completed);
    }

signals:
    void ended(bool completed);

private:
    bool m_ended = false;
};

TovrilToaster::TovrilToaster(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_controller(new AnimationController(this))
{
    setObjectName(QStringLiteral("tovril-toaster"));
    setAttribute(Qt::WA_TranslucentBackground);
    publishObject(this, this);
    m_controller->setDuration(effectDuration);
    connect(m_controller, &AnimationController::valueChanged, this, [this] { applyEffects(); });
    connect(m_controller, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        // The controller also completes after an entrance. That does no harm: show has ended any
        // exit run by then, and endExitRun does nothing without one.
        if (status == AnimationStatus::completed)
            endExitRun(true);
    });
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
}

TovrilToaster::~TovrilToaster()
{
    cancelTimer();
    // Wakes a hide that is still waiting, as interrupted; it then returns without touching the
    // toaster's members.
    endExitRun(false);
}

TovrilToaster* TovrilToaster::maybeOf(const QWidget* context)
{
    return publishedObject<TovrilToaster>(context);
}

TovrilToaster& TovrilToaster::of(const QWidget* context)
{
    if (TovrilToaster* toaster = maybeOf(context))
        return *toaster;
    throw MissingAncestor(
        QStringLiteral("Could not find TovrilToaster InheritedWidget in the ancestor widget tree."));
}

const TovrilToastTheme* TovrilToaster::currentTheme() const
{
    // Read at the toaster, above the sonner's adjusted theme.
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme)
        return nullptr;
    // With no toast on show, the primary variant's theme stands in.
    return &toastThemeFor(*theme, m_toast ? m_toast->variant() : TovrilToastVariant::primary);
}

void TovrilToaster::show(TovrilToast* toast)
{
    cancelTimer();
    // A hide still waiting for its exit is told to give up first; otherwise it could go on to
    // clear the toast being shown now.
    endExitRun(false);
    m_visible = true;
    // The former toast goes at once, without an exit. Passing the toast that is already shown
    // keeps it and only restarts its entrance and its time.
    if (m_toast && m_toast != toast)
        delete m_toast.data();
    m_toast = toast;
    if (toast) {
        toast->setParent(this);
        connect(toast, &TovrilToast::hoveredChanged, this, [this, toast](bool hovered) {
            // Ignores a toast that has been replaced, and one on its way out: leaving it with the
            // pointer must not start a new countdown.
            if (toast != m_toast || !m_visible)
                return;
            // The timer waits while the pointer is over the toast and resumes with what was left.
            if (hovered && m_timer) {
                // A toast due in 5 seconds and hovered after 2 keeps 3; if the due moment has
                // already passed, the rest is zero, not negative.
                m_paused = std::max(Microseconds(0), m_timerDue - Ticker::instance().now());
                cancelTimer();
            } else if (!hovered && m_paused) {
                const Microseconds left = *m_paused;
                m_paused.reset();
                startTimer(left);
            }
        });
    }
    // Placed before it is shown: shown first, it would lie at its default place for a moment
    // (the window's top left), and a pointer resting there would count as over it until it
    // moved, keeping the close button up and the timer waiting.
    placeToast();
    if (toast) {
        toast->show();
        toast->raise();
    }
    m_controller->forward(0.0);
    const TovrilToastTheme* theme = currentTheme();
    const Microseconds duration = theme && theme->duration ? *theme->duration : defaultDuration;
    // A toast already under the pointer sends no new hover signal, so its whole duration is stored
    // as paused and starts to run when the pointer leaves.
    if (toast && toast->isHovered())
        m_paused = duration;
    else
        startTimer(duration);
}

QCoro::Task<> TovrilToaster::hide(bool animate)
{
    cancelTimer();
    m_paused.reset();
    endExitRun(false);
    // Switches applyEffects to the exit formulas, so it has to be set before the effects are
    // applied again.
    m_visible = false;
    if (animate) {
        // The run has no parent on purpose: it must outlive the toaster, whose destructor ends it,
        // and is released after the wait.
        auto* run = new ExitRun;
        m_exitRun = run;
        placeToast();
        // The exit runs from 0 to 1 like the entrance; the direction lies in the formulas, not in
        // the controller.
        m_controller->forward(0.0);
        const bool completed = co_await qCoro(run, &ExitRun::ended);
        run->deleteLater();
        // Interrupted: a later show or hide owns the toast now (or the toaster is gone).
        if (!completed)
            co_return;
    }
    clearToast();
}

void TovrilToaster::endExitRun(bool completed)
{
    if (ExitRun* run = m_exitRun) {
        // The member is cleared before the run ends, so code woken by the signal finds no current
        // run and can start one of its own.
        m_exitRun = nullptr;
        run->end(completed);
    }
}

void TovrilToaster::clearToast()
{
    // Deleted later, not at once: the hide may come from the toast's own close button, whose click
    // handler is still running.
    if (m_toast)
        m_toast->deleteLater();
    m_toast = nullptr;
}

void TovrilToaster::startTimer(Microseconds delay)
{
    m_timerDue = Ticker::instance().now() + delay;
    // The callback holds a guarded pointer, so firing after the toaster is gone does nothing.
    QPointer<TovrilToaster> self(this);
    m_timer = Ticker::instance().schedule(delay, [self] {
        if (!self)
            return;
        self->m_timer.reset();
        self->hide();
    });
}

void TovrilToaster::cancelTimer() { m_timer.reset(); }

std::optional<Microseconds> TovrilToaster::remainingTime() const
{
    // A running countdown is read from its due moment, a paused one from what was stored; with
    // neither the result is empty.
    if (m_timer)
        return m_timerDue - Ticker::instance().now();
    return m_paused;
}

QRect TovrilToaster::restingBoxRect() const
{
    const TovrilToastTheme* theme = currentTheme();
    if (!m_toast || !theme)
        return {};
    // A theme is certain to be found here, since currentTheme has just read one from the same
    // widget; this read doesn't subscribe again.
    const TovrilThemeData& data = TovrilTheme::of(this, false);
    // Insets of 16 around the toast (plus the safe area, none on a desktop window).
    const QRect area = rect().adjusted(16, 16, -16, -16);
    const bool wide
        = TovrilResponsiveBuilder::breakpointAt(this, &data).sizeClass >= TovrilBreakpointClass::md;
    const int boxWidth = wide ? std::min(420, area.width()) : area.width();
    const int boxHeight = m_toast->boxHeightForWidth(boxWidth);
    // The free rectangle holds the possible top left corners of the box, not the box itself. In a
    // wide toaster of 1000 by 800 the area is 968 by 768; a box of 420 by 100 leaves 548 by 668,
    // so the bottom right corner puts it at (564, 684), ending 16 from both edges.
    const QRectF free(area.topLeft(), QSizeF(area.width() - boxWidth, area.height() - boxHeight));
    const QPointF topLeft
        = theme->alignment.value_or(Alignment::bottomRight()).withinRect(free, directionOf(this));
    return QRect(QPoint(px(topLeft.x()), px(topLeft.y())), QSize(boxWidth, boxHeight));
}

void TovrilToaster::placeToast()
{
    if (!m_toast)
        return;
    const QRect box = restingBoxRect();
    const int m = m_toast->shadowMargin();
    // Grown by the shadow margin, so that the box inside the widget, not the widget's edge, lands
    // on the resting place.
    m_toast->setGeometry(box.adjusted(-m, -m, m, m));
    applyEffects();
}

void TovrilToaster::applyEffects()
{
    if (!m_toast)
        return;
    const TovrilToastTheme* theme = currentTheme();
    const Alignment a
        = (theme ? theme->alignment.value_or(Alignment::bottomRight()) : Alignment::bottomRight())
              .resolve(directionOf(this));
    const double t = m_controller->value();
    EffectState state;
    // True for a toast at the top or bottom. With a = (1, 1) and t = 0.25, an entering toast is
    // offset by (0, 0.75) and a leaving one by (0.25, 0).
    const bool horizontalEdge = a.y != 0;
    if (a.x == 0 && a.y == 0) {
        // Centred: fade together with a slight scale.
        const double shown = m_visible ? t : 1 - t;
        state.opacity = shown;
        state.scaleX = state.scaleY = 0.95 + 0.05 * shown;
    } else if (m_visible) {
        // Enter from the edge it sits at: from below or above, or from the side when centred
        // vertically.
        if (horizontalEdge)
            state.slide = QPointF(0, a.y * (1 - t));
        else
            state.slide = QPointF(a.x * (1 - t), 0);
    } else {
        // Leave sideways towards its side; a centred column leaves through its edge.
        if (a.x != 0)
            state.slide = QPointF(a.x * t, 0);
        else
            state.slide = QPointF(0, a.y * t);
    }
    // At rest the effect is taken off, so the toast is painted directly. Qt deletes an effect that
    // is removed, which is why a later animation has to make a new one.
    if (state.isIdentity()) {
        if (m_effect && m_toast->graphicsEffect() == m_effect)
            m_toast->setGraphicsEffect(nullptr);
        return;
    }
    // The comparison with the toast's current effect also catches a new toast, which doesn't carry
    // the effect made for the one before. The toast takes ownership of what is set on it.
    if (!m_effect || m_toast->graphicsEffect() != m_effect) {
        m_effect = new EffectLayer;
        m_toast->setGraphicsEffect(m_effect);
    }
    m_effect->setState(state);
}

void TovrilToaster::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
    // Moves the toast to its new resting place and applies the effects at the current progress; a
    // running animation is not restarted.
    placeToast();
}

} // namespace tovril

#include "toaster.moc"
