#include "packages/tovril/src/widgets/popover.h"

#include "packages/tovril/src/foundation/animate.h"
#include "packages/tovril/src/utils/mouse_area.h"
#include "packages/tovril/src/utils/tap_region.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tovril {
namespace {

bool isInside(const QWidget* widget, const QWidget* ancestor)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

} // namespace

// ---- controller ---------------------------------------------------------------------------------

TovrilPopoverController::TovrilPopoverController(QObject* parent, bool open)
    : QObject(parent)
    , m_open(open)
{
}

void TovrilPopoverController::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    emit changed();
}

// ---- panel --------------------------------------------------------------------------------------

TovrilPopoverPanel::TovrilPopoverPanel(TovrilPopoverController* controller, QWidget* content)
    : m_controller(controller)
    , m_content(content)
{
    setObjectName(QStringLiteral("tovril-popover-panel"));
    // Focus lands here when the panel opens, but Tab never stops on the panel itself.
    setFocusPolicy(Qt::ClickFocus);
    setChild(content);
}

QList<QWidget*> TovrilPopoverPanel::focusables() const
{
    QList<QWidget*> result;
    for (QWidget* w : findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
            result.append(w);
    }
    return result;
}

bool TovrilPopoverPanel::moveFocus(bool next)
{
    const QList<QWidget*> list = focusables();
    if (list.isEmpty())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    qsizetype current = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (isInside(focus, list[i]))
            current = i;
    }
    qsizetype target;
    if (current < 0)
        target = next ? 0 : list.size() - 1;
    else
        target = (current + (next ? 1 : list.size() - 1)) % list.size();
    QWidget* chosen = list[target];
    chosen->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A control in a scrolled list is brought into view.
    for (QWidget* w = chosen->parentWidget(); w && w != this; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(chosen, 0, 0);
            break;
        }
    }
    return true;
}

bool TovrilPopoverPanel::focusNextPrevChild(bool next)
{
    if (moveFocus(next))
        return true;
    return TovrilDecorator::focusNextPrevChild(next);
}

void TovrilPopoverPanel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_controller)
            m_controller->hide();
        event->accept();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            moveFocus(event->key() == Qt::Key_Down);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    // The panel is not a Qt child of the widget that opened it: hand what it leaves to its
    // owner, as if the panel lay inside it.
    event->ignore();
    if (QWidget* owner = logicalParent(this); owner && owner != parentWidget()) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
            ushort(event->count()));
        QCoreApplication::sendEvent(owner, &copy);
        event->setAccepted(copy.isAccepted());
    }
}

void TovrilPopoverPanel::mousePressEvent(QMouseEvent* event)
{
    // The panel takes every press on its area; nothing beneath it sees them.
    event->accept();
}

// ---- popover ------------------------------------------------------------------------------------

TovrilPopover::TovrilPopover(
    QWidget* child, ContentBuilder contentBuilder, TovrilPopoverController* controller, QWidget* parent)
    : TovrilPopover(child, std::move(contentBuilder), controller, Options {}, parent)
{
}

TovrilPopover::TovrilPopover(QWidget* child, ContentBuilder contentBuilder,
    TovrilPopoverController* controller, Options options, QWidget* parent)
    : QWidget(parent)
    , m_contentBuilder(std::move(contentBuilder))
    , m_options(std::move(options))
    , m_animation(new AnimationController(this))
    , m_defaultGroupId(groupIdFor(this))
{
    // The first opening starts before the panel exists, so it runs this long; the panel's
    // effects set the length of later ones.
    m_animation->setDuration(Microseconds(300'000));
    connect(m_animation, &AnimationController::statusChanged, this, &TovrilPopover::onAnimationStatusChanged);
    m_portal = new TovrilPortal(
        child, [this](QWidget* context) { return buildPanel(context); },
        m_options.anchor.value_or(TovrilAnchorBase(TovrilAnchorAuto {})), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_portal);
    syncChildTapRegion();
    setController(controller);
}

TovrilPopover::~TovrilPopover()
{
    disconnect(m_controllerConnection);
    // The panel goes with the portal. The focus it held goes back once the deletion is over:
    // the popover often goes because something around it goes, and the widget that had the
    // focus before (its own trigger, or a control beside it) may be part of that, with its
    // handlers reaching neighbours already gone.
    if (!m_panel || !isInside(QApplication::focusWidget(), m_panel))
        return;
    m_panel->clearFocus();
    if (QWidget* before = m_focusBeforeOpening) {
        QMetaObject::invokeMethod(
            before,
            [target = QPointer<QWidget>(before)] {
                if (target && target->isVisible() && !QApplication::focusWidget())
                    target->setFocus(Qt::PopupFocusReason);
            },
            Qt::QueuedConnection);
    }
}

QWidget* TovrilPopover::child() const { return m_portal->child(); }

TovrilPopoverPanel* TovrilPopover::panel() const { return m_panel; }

TovrilGroupId TovrilPopover::groupId() const
{
    return m_options.groupId.isValid() ? m_options.groupId : m_defaultGroupId;
}

void TovrilPopover::setController(TovrilPopoverController* controller)
{
    if (controller == m_controller && m_controllerConnection)
        return;
    disconnect(m_controllerConnection);
    m_controller = controller;
    if (controller) {
        m_controllerConnection
            = connect(controller, &TovrilPopoverController::changed, this, &TovrilPopover::onPopoverToggle);
        // An already open controller opens the popover at once.
        if (controller->isOpen() || m_shown)
            onPopoverToggle();
    }
}

void TovrilPopover::setOptions(Options options)
{
    const bool groupsChanged = options.groupId != m_options.groupId
        || options.includeChildInTapRegion != m_options.includeChildInTapRegion;
    m_options = std::move(options);
    if (groupsChanged)
        syncChildTapRegion();
    syncReverseDuration();
    if (m_options.anchor)
        m_portal->setAnchor(*m_options.anchor);
}

void TovrilPopover::syncChildTapRegion()
{
    delete m_childTapRegion.data();
    if (m_options.includeChildInTapRegion)
        m_childTapRegion = new TovrilTapRegion(this, {}, groupId());
}

void TovrilPopover::syncReverseDuration()
{
    std::optional<Duration> duration = m_options.reverseDuration;
    if (!duration) {
        if (const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false))
            duration = theme->popoverTheme().reverseDuration;
    }
    m_animation->setReverseDuration(duration.value_or(Duration(0)));
}

void TovrilPopover::onPopoverToggle()
{
    if (m_controller && m_controller->isOpen()) {
        syncReverseDuration();
        std::optional<TovrilAnchorBase> anchor = m_options.anchor;
        if (!anchor) {
            if (const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false))
                anchor = theme->popoverTheme().anchor;
        }
        if (anchor)
            m_portal->setAnchor(*anchor);
        QWidget* focus = QApplication::focusWidget();
        if (!m_panel || !isInside(focus, m_panel))
            m_focusBeforeOpening = focus;
        m_animation->forward(0.0);
        if (m_panel && m_options.takesFocus)
            m_panel->setFocus(Qt::PopupFocusReason);
    } else {
        m_animation->reverse();
    }
}

void TovrilPopover::onAnimationStatusChanged(AnimationStatus status)
{
    const bool shown = status != AnimationStatus::dismissed;
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (!shown)
        returnFocus();
    m_portal->setContentVisible(shown);
}

void TovrilPopover::returnFocus()
{
    if (!m_panel || !isInside(QApplication::focusWidget(), m_panel))
        return;
    if (m_focusBeforeOpening && m_focusBeforeOpening->isVisible())
        m_focusBeforeOpening->setFocus(Qt::PopupFocusReason);
    else
        m_panel->clearFocus();
}

QWidget* TovrilPopover::buildPanel(QWidget*)
{
    const TovrilThemeData& theme = TovrilTheme::of(this);
    const TovrilPopoverTheme& popoverTheme = theme.popoverTheme();

    const Color foreground = theme.colorScheme().popoverForeground;
    const TextStyle textStyle
        = popoverTheme.textStyle.value_or(TextStyle {}).copyWith(TextStyle { .color = foreground });

    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setSpacing(0);

    auto* panel = new TovrilPopoverPanel(m_controller, holder);
    m_panel = panel;
    // The content is built with the panel as its place, so what it inherits comes through it.
    setLogicalParent(panel, m_portal);
    new Scope<DefaultTextStyle>(panel, DefaultTextStyle { textStyle });
    new Scope<IconThemeData>(panel, IconThemeData { std::nullopt, foreground });
    if (QWidget* content = m_contentBuilder ? m_contentBuilder(this) : nullptr)
        layout->addWidget(content);

    // Padding and surface are read once the content is built: a menu gives its own only then,
    // when its theme is known.
    TovrilDecoration decoration
        = popoverTheme.decoration.value_or(TovrilDecoration {}).merge(m_options.decoration);
    decoration.shadows = popoverTheme.shadows;
    TovrilBorder ringInsets;
    if (const auto& ring = theme.decoration().secondaryBorder; ring && ring->padding) {
        Insets insets = ring->padding->resolve(directionOf(this));
        insets.top = 0;
        ringInsets.padding = insets;
    }
    decoration.secondaryBorder = ringInsets;
    panel->setDecoration(decoration);
    const QMarginsF padding = m_options.padding.value_or(popoverTheme.padding.value_or(Insets::all(10)))
                                  .toQMarginsF(directionOf(this));
    layout->setContentsMargins(padding.toMargins());

    std::vector<AnimationEffect> effects;
    if (popoverTheme.effects)
        effects = **popoverTheme.effects;
    new TovrilAnimate(
        panel, std::move(effects), TovrilAnimate::Options { .autoPlay = false, .controller = m_animation });

    QPointer<TovrilPopoverController> controller = m_controller;
    new TovrilTapRegion(
        panel,
        [controller](const PointerEventInfo&) {
            if (controller)
                controller->hide();
        },
        groupId());
    if (m_options.areaGroupId.isValid())
        new TovrilMouseArea(panel, m_options.areaGroupId);
    return panel;
}

void TovrilPopover::keyPressEvent(QKeyEvent* event)
{
    // Escape closes an open popover; while the key is held, the repeats that follow are taken
    // too, so they do not close whatever lies under this popover.
    if (event->key() == Qt::Key_Escape && m_controller && (m_controller->isOpen() || event->isAutoRepeat())) {
        m_controller->hide();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tovril
