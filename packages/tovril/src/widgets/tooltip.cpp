/*
 * Shows a box beside a child widget while the pointer is over it. The tooltip puts its own hover
 * hook into a theme scoped to the child, so hover reports from there reach handleHoverChange() and
 * then onHoverChange(). That opens the box, after an optional wait, through the popover
 * controller, whose change makes the portal show what buildContent() made. Leaving runs the
 * animation backwards, and its dismissed status closes the box. All tooltips share s_openTooltip,
 * which openNow() uses to close the previous one before the next appears.
 */
#include "packages/tovril/src/widgets/tooltip.h"

#include "packages/tovril/src/foundation/animate.h"
#include "packages/tovril/src/utils/mouse_area.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/shadow_underlay.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovril {
namespace {

// The tooltip that opened last and has not closed, for the whole application. It does not own the
// tooltip and turns null when that is destroyed.
QPointer<TovrilTooltip> s_openTooltip;

// The largest horizontal corner radius of a decoration's border.
double cornerRadiusOf(const TovrilDecoration& decoration, TextDirection direction)
{
    if (!decoration.border || !decoration.border->radius)
        return 0;
    // Start and end corners become left and right here, which is why the text direction is needed.
    const BorderRadius r = decoration.border->radius->resolve(direction);
    return std::max({ r.topLeft.x, r.topRight.x, r.bottomLeft.x, r.bottomRight.x });
}

class TooltipBox;

// The arrow lies partly outside the box, where Qt would clip it.
class ArrowUnderlay final : public OwnerUnderlay {
public:
    ArrowUnderlay(QWidget* owner, std::function<void(QPainter&)> paint, int reach)
        : OwnerUnderlay(owner, reach)
        , m_paint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The underlay extends beyond its owner by `reach` on each side. Moving the origin by that
        // amount lets the paint function work in the owner's coordinates.
        painter.translate(reach(), reach());
        m_paint(painter);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

// The tooltip's box: the decorated content with its arrow.
class TooltipBox final : public TovrilDecorator {
public:
    TooltipBox(bool showArrow, double arrowSize, double arrowRadius, Color arrowColor, double cornerRadius)
        : m_arrowSize(arrowSize)
        , m_arrowRadius(arrowRadius)
        , m_arrowColor(arrowColor)
        , m_cornerRadius(cornerRadius)
    {
        setObjectName(QStringLiteral("tovril-tooltip"));
        // The reach has to cover the part of the arrow outside the box. An arrow size of 10 gives
        // 11 px, while the tip of the turned square stands about 5 px out.
        if (showArrow)
            m_arrow = new ArrowUnderlay(
                this, [this](QPainter& painter) { paintArrow(painter); }, int(std::ceil(arrowSize)) + 1);
        readPlacement();
    }
    // The underlay is deleted explicitly with the box. The QPointer is already null if something
    // else destroyed it first, and deleting null does nothing.
    ~TooltipBox() override { delete m_arrow.data(); }

    void dependencyChanged() override
    {
        // The portal's placement can change while the box is shown, for instance when it flips to
        // the other side, so direction and shift are read again before the decorator reacts.
        readPlacement();
        TovrilDecorator::dependencyChanged();
    }

    [[nodiscard]] TooltipArrowDirection direction() const { return m_direction; }
    [[nodiscard]] QPointF arrowCentre() const
    {
        return tooltipArrowCentre(m_direction, QRectF(rect()), m_arrowSize, m_cornerRadius, m_shift);
    }
    [[nodiscard]] bool hasArrow() const { return m_arrow != nullptr; }

protected:
    bool event(QEvent* event) override
    {
        // When the box moves to another parent, the arrow has to move along with it.
        if (event->type() == QEvent::ParentChange && m_arrow)
            m_arrow->follow();
        return TovrilDecorator::event(event);
    }

private:
    void readPlacement()
    {
        // The preferred placement is taken to be above the child, with the arrow pointing down at
        // it; the fallback is below, with the arrow pointing up. A theme's own anchor needs the
        // same order for the arrow to point at the child.
        m_direction = TovrilPortalPlacement::usedFallbackOf(this) ? TooltipArrowDirection::up
                                                                  : TooltipArrowDirection::down;
        const Offset shift = TovrilPortalPlacement::shiftOf(this);
        m_shift = QPointF(shift.dx, shift.dy);
        if (m_arrow)
            m_arrow->update();
    }

    void paintArrow(QPainter& painter) const
    {
        const QPointF centre = arrowCentre();
        // Moving to the centre before turning makes the square rotate about its own middle, so one
        // corner becomes the arrow's tip.
        painter.translate(centre);
        painter.rotate(45);
        QPainterPath square;
        const double half = m_arrowSize / 2;
        square.addRoundedRect(QRectF(-half, -half, m_arrowSize, m_arrowSize), m_arrowRadius, m_arrowRadius);
        painter.fillPath(square, m_arrowColor.toQColor());
    }

    double m_arrowSize;
    double m_arrowRadius;
    Color m_arrowColor;
    double m_cornerRadius;
    TooltipArrowDirection m_direction = TooltipArrowDirection::down;
    QPointF m_shift;
    QPointer<ArrowUnderlay> m_arrow;
};

} // namespace

QPointF tooltipArrowCentre(TooltipArrowDirection direction, const QRectF& box, double size,
    double cornerRadius, const QPointF& shift)
{
    // The square's near edge lies 2 px inside the box's edge before rotating.
    const double d = 2 - size / 2;
    const bool horizontal
        = direction == TooltipArrowDirection::up || direction == TooltipArrowDirection::down;
    const double length = horizontal ? box.width() : box.height();
    // Keeps the turned square clear of the rounded corners; half its diagonal is size * sqrt(2) /
    // 2. A box 100 wide with radius 6 and size 10 gives 50 - (6 + 7.07), about 36.9. A box too
    // narrow for that gives 0, which pins the arrow to the middle and keeps the bounds of
    // std::clamp in order.
    const double limit = std::max(0.0, length / 2 - (cornerRadius + size * std::sqrt(2.0) / 2));
    // The arrow moves against the box's shift to stay aimed at the child: a box pushed 20 px right
    // has its arrow 20 px left of its middle. With the limit of 36.9, a shift of 50 stops at
    // -36.9.
    const double along = std::clamp(-(horizontal ? shift.x() : shift.y()), -limit, limit);
    switch (direction) {
    case TooltipArrowDirection::up:
        // The size cancels out: for 10, d is -3 and -3 + 5 puts the centre 2 px inside the edge,
        // as it does for every other size and side.
        return { box.center().x() + along, box.top() + d + size / 2 };
    case TooltipArrowDirection::down:
        return { box.center().x() + along, box.bottom() - d - size / 2 };
    case TooltipArrowDirection::left:
        return { box.left() + d + size / 2, box.center().y() + along };
    case TooltipArrowDirection::right:
        return { box.right() - d - size / 2, box.center().y() + along };
    }
    return box.center();
}

TovrilTooltip::TovrilTooltip(Builder builder, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_builder(std::move(builder))
    , m_controller(new TovrilPopoverController(this))
    , m_animation(new AnimationController(this))
    , m_childHost(new QWidget)
{
    // These durations hold until syncEffectiveTheme() finds a theme.
    m_animation->setDuration(Microseconds(300'000));
    m_animation->setReverseDuration(Microseconds(0));
    // The hook is passed on inside theme data, so it holds a guarded pointer and does nothing once
    // the tooltip is gone.
    QPointer<TovrilTooltip> self(this);
    m_hook = makeHoverHook([self](bool hovered) {
        if (self)
            self->handleHoverChange(hovered);
    });
    auto* childLayout = new QVBoxLayout(m_childHost);
    childLayout->setContentsMargins(0, 0, 0, 0);
    if (child)
        childLayout->addWidget(child);
    m_portal = new TovrilPortal(
        m_childHost, [this](QWidget* context) { return buildContent(context); }, TovrilAnchorAuto {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_portal);
    new TovrilMouseArea(m_childHost, QStringLiteral("tooltip"));
    // The portal follows the controller and not openNow(), so opening or closing through the
    // controller alone also shows or hides the box.
    connect(m_controller, &TovrilPopoverController::changed, this,
        [this] { m_portal->setContentVisible(m_controller->isOpen()); });
    connect(m_animation, &AnimationController::statusChanged, this, &TovrilTooltip::onAnimationStatusChanged);
    // A tooltip built without a parent may find no theme yet; the ParentChange event runs this
    // again.
    syncEffectiveTheme();
}

TovrilTooltip::~TovrilTooltip()
{
    if (s_openTooltip == this)
        s_openTooltip = nullptr;
}

TovrilTooltip* TovrilTooltip::openTooltip() { return s_openTooltip; }

QWidget* TovrilTooltip::content() const { return m_portal->content(); }

void TovrilTooltip::dependencyChanged() { syncEffectiveTheme(); }

bool TovrilTooltip::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        syncEffectiveTheme();
    return QWidget::event(event);
}

void TovrilTooltip::syncEffectiveTheme()
{
    // The lookup starts at the tooltip, above m_childHost where its own theme is attached.
    // Starting from the child would find m_hook as the outer hook, and handleHoverChange() would
    // then call itself.
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme)
        return;
    const TovrilTooltipTheme& tooltipTheme = theme->tooltipTheme();
    const TovrilHoverStrategies strategies = tooltipTheme.hoverStrategies.value_or(theme->hoverStrategies());
    // Kept before the child's theme replaces it with m_hook. Otherwise an enclosing tooltip would
    // no longer hear about hovers over this child.
    m_outerHook = strategies.onHoverChange;
    TovrilThemeData::Changes changes;
    changes.hoverStrategies = strategies.copyWith(tooltipTheme.longPressDuration, m_hook);
    TovrilThemeData childTheme = theme->copyWith(changes);
    // The scope is created once and then only given new values, so the child's widgets stay bound
    // to the same one.
    if (!m_childTheme)
        m_childTheme = new TovrilTheme(m_childHost, std::move(childTheme));
    else
        m_childTheme->setValue(std::move(childTheme));
    m_animation->setDuration(tooltipTheme.duration.value_or(Duration(300'000)));
    m_animation->setReverseDuration(tooltipTheme.reverseDuration.value_or(Duration(0)));
    // Without an anchor from the theme the box sits 4 px above the child, or 4 px below it as the
    // fallback.
    m_portal->setAnchor(tooltipTheme.anchor.value_or(TovrilAnchorBase(
        TovrilAnchorAuto { Offset { 0, -4 }, Alignment::topCenter(), Alignment::topCenter() }.withFallback(
            TovrilAnchorAuto { Offset { 0, 4 }, Alignment::bottomCenter(), Alignment::bottomCenter() }))));
}

void TovrilTooltip::handleHoverChange(bool hovered)
{
    // Inside another tooltip's child: that tooltip hears first.
    if (m_outerHook && *m_outerHook)
        (*m_outerHook)(hovered);
    onHoverChange(hovered);
}

void TovrilTooltip::onHoverChange(bool hovered)
{
    // Repeated reports are dropped, so they neither restart the wait nor begin a second closing
    // run.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false);
    if (hovered) {
        // Takes back a close that is still waiting for its animation, so that a dismissed status
        // arriving late no longer closes the box.
        m_hidePending = false;
        const Duration wait = theme ? theme->tooltipTheme().waitDuration.value_or(Duration(0)) : Duration(0);
        // Moving from one tooltip's child to another's shows the next one at once.
        const bool anotherOpen
            = s_openTooltip && s_openTooltip != this && s_openTooltip->m_controller->isOpen();
        // The wait is also skipped while this box is still open, as when the pointer returns
        // during the closing run.
        if (wait > Duration(0) && !anotherOpen && !m_controller->isOpen()) {
            QPointer<TovrilTooltip> self(this);
            m_waitTimer = Ticker::instance().schedule(wait, [self] {
                if (self && self->m_hovered)
                    self->openNow();
            });
        } else {
            openNow();
        }
        return;
    }
    // Dropped before the test below, so that leaving during the wait gives up the pending opening
    // although nothing is open yet.
    m_waitTimer.reset();
    m_showTimer.reset();
    if (!m_controller->isOpen())
        return;
    // Closes once the closing run is over, unless the pointer came back meanwhile.
    m_hidePending = true;
    // The pending flag is set before this call because the reverse duration is zero by default,
    // and the dismissed status may then arrive before reverse() returns.
    m_animation->reverse();
}

void TovrilTooltip::onAnimationStatusChanged(AnimationStatus status)
{
    // The animation can also be dismissed with no close pending; that is ignored.
    if (status == AnimationStatus::dismissed && m_hidePending) {
        m_hidePending = false;
        if (!m_hovered)
            closeNow();
    }
}

void TovrilTooltip::openNow()
{
    m_waitTimer.reset();
    // The other tooltip closes at once, without its closing run. This comes before the assignment
    // below, since closeNow() clears the shared pointer only while it still names the tooltip
    // being closed.
    if (s_openTooltip && s_openTooltip != this)
        s_openTooltip->closeNow();
    s_openTooltip = this;
    // Read before show(), which would hide the difference. A box that was already open may be part
    // way through closing and has to run forward again; a new one is started by the autoplay in
    // buildContent().
    const bool wasOpen = m_controller->isOpen();
    m_controller->show();
    if (wasOpen)
        m_animation->forward();
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false);
    const Duration showFor = theme ? theme->tooltipTheme().showDuration.value_or(Duration(0)) : Duration(0);
    // Zero, the default, means the box stays for as long as the pointer does. Otherwise each
    // opening starts the time afresh.
    if (showFor > Duration(0)) {
        QPointer<TovrilTooltip> self(this);
        m_showTimer = Ticker::instance().schedule(showFor, [self] {
            if (self)
                self->closeNow();
        });
    }
}

void TovrilTooltip::closeNow()
{
    m_waitTimer.reset();
    m_showTimer.reset();
    m_hidePending = false;
    // Hides without an animation. The normal path arrives here after the closing run, while
    // Escape, the show timer and a newly opened tooltip skip that run.
    m_controller->hide();
    if (s_openTooltip == this)
        s_openTooltip = nullptr;
}

void TovrilTooltip::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_controller->isOpen()) {
        // The pointer may still be over the child. Clearing the flag means its later leave report
        // counts as a repeat, and a new enter report is needed to open the box again.
        m_hovered = false;
        closeNow();
        // Accepting stops Escape here, so a surrounding dialog does not close together with the
        // tooltip.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* TovrilTooltip::buildContent(QWidget*)
{
    const TovrilThemeData& theme = TovrilTheme::of(this);
    const TovrilTooltipTheme& tooltipTheme = theme.tooltipTheme();
    const TovrilColorScheme& scheme = theme.colorScheme();
    const TextDirection direction = directionOf(this);

    const TovrilDecoration decoration = tooltipTheme.decoration.value_or(TovrilDecoration {});
    // The arrow takes the decoration's colour so that box and arrow read as one shape; without one
    // it uses the scheme's foreground.
    const Color fill = decoration.color.value_or(scheme.foreground);
    auto* box = new TooltipBox(tooltipTheme.showArrow.value_or(true), tooltipTheme.arrowSize.value_or(10),
        tooltipTheme.arrowRadius.value_or(2), fill, cornerRadiusOf(decoration, direction));
    setLogicalParent(box, m_portal);
    box->setDecoration(decoration);
    box->setMaximumWidth(int(tooltipTheme.maxWidth.value_or(320)));

    // Keys shown in a tooltip stand out against its inverted fill.
    TovrilThemeData::Changes changes;
    changes.kbdTheme = theme.kbdTheme().copyWith(TovrilKbdTheme {
        .color1 = scheme.background.withAlpha(theme.brightness() == Brightness::dark ? 0.1 : 0.2),
        .color2 = scheme.background,
    });
    // Attached to the box, so the changed key colours reach only the tooltip's content and not the
    // child.
    new TovrilTheme(box, theme.copyWith(changes));
    const TextStyle textStyle = tooltipTheme.textStyle.value_or(
        fallback(theme.textTheme().muted.copyWith(TextStyle { .fontSize = 12, .height = 16.0 / 12 }),
            scheme.background));
    new Scope<DefaultTextStyle>(box, DefaultTextStyle { textStyle });

    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(
        tooltipTheme.padding.value_or(Insets::zero()).toQMarginsF(direction).toMargins());
    box->setChild(holder);
    // With no builder, or one that returns null, the box is still shown, holding only its padding.
    if (QWidget* content = m_builder ? m_builder(this) : nullptr)
        layout->addWidget(content);

    std::vector<AnimationEffect> effects;
    // The list is copied out of the theme, so the move below empties the copy and not the theme's
    // own effects.
    if (tooltipTheme.effects)
        effects = **tooltipTheme.effects;
    // The effects run on m_animation, the controller that onHoverChange() reverses, so the same
    // effects play backwards on closing.
    if (!effects.empty())
        new TovrilAnimate(
            box, std::move(effects), TovrilAnimate::Options { .autoPlay = true, .controller = m_animation });
    new TovrilMouseArea(box, QStringLiteral("tooltip"));
    return box;
}

} // namespace tovril
