/*
 * Shows built content inside an overlay host while the portal stays its logical parent, and keeps
 * its geometry in step with the portal's. setContentVisible records the wish, and showContent acts
 * on it only while the portal itself is visible, so an earlier request is served by the Show
 * event. While content exists, event filters on the portal, the widgets above it and the host lead
 * to updatePosition, which measures the content and places it by the kind of anchor. hideContent
 * stops the watching and drops the content, so the next opening runs the builder again.
 */
#include "packages/tovril/src/widgets/portal.h"

#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/widgets/overflow_layer.h"

#include <QEvent>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovril {
namespace {

// Halves round away from zero: 10.5 becomes 11 and -10.5 becomes -11.
QPoint rounded(const QPointF& point) { return { int(std::lround(point.x())), int(std::lround(point.y())) }; }

// The overlay of the widget's route, or none outside a navigator (a window of its own then
// shows the content).
TovrilOverlay* overlayFor(const QWidget* widget) { return TovrilOverlay::maybeOf(widget); }

} // namespace

QWidget* overlayHostFor(QWidget* widget)
{
    if (TovrilOverlay* overlay = overlayFor(widget))
        return overlay->host();
    // A widget that is itself a window gets no host: window() would return that same widget, and
    // the content would land inside its own portal.
    return widget && !widget->isWindow() ? widget->window() : nullptr;
}

Offset TovrilPortalPlacement::shiftOf(const QWidget* context)
{
    const TovrilPortalPlacement* placement = Scope<TovrilPortalPlacement>::maybeOf(context);
    return placement ? placement->shift : Offset {};
}

bool TovrilPortalPlacement::usedFallbackOf(const QWidget* context)
{
    const TovrilPortalPlacement* placement = Scope<TovrilPortalPlacement>::maybeOf(context);
    return placement && placement->usedFallback;
}

TovrilPortal::TovrilPortal(
    QWidget* child, ContentBuilder contentBuilder, TovrilAnchorBase anchor, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_builder(std::move(contentBuilder))
    , m_anchor(std::move(anchor))
    , m_placementScope(new Scope<TovrilPortalPlacement>(this, TovrilPortalPlacement {}))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

TovrilPortal::~TovrilPortal()
{
    // The content is a child of the host, so Qt does not delete it along with the portal. If the
    // host went first, the QPointer is already null and the delete does nothing.
    unwatchChain();
    delete m_content.data();
}

void TovrilPortal::setAnchor(const TovrilAnchorBase& anchor)
{
    if (anchor == m_anchor)
        return;
    m_anchor = anchor;
    updatePosition();
}

void TovrilPortal::setContentVisible(bool visible)
{
    if (visible == m_visible)
        return;
    // Stored before showContent runs, because that may decline; the flag then stays set for the
    // Show event to act on.
    m_visible = visible;
    if (visible)
        showContent();
    else
        hideContent();
}

void TovrilPortal::showContent()
{
    if (m_content || !m_builder || !isVisible())
        return;
    QWidget* host = overlayHostFor(this);
    if (!host)
        return;
    QWidget* content = m_builder(this);
    if (!content)
        return;
    // Both pointers must be set before watchChain, which stops climbing at the host, and before
    // updatePosition, which returns at once without them.
    m_host = host;
    m_content = content;
    // The logical parent first, so nothing below the content ever resolves from the host.
    setLogicalParent(content, this);
    // setParent leaves a widget hidden, so the content can be placed first and shown afterwards
    // without appearing at a wrong spot.
    content->setParent(host);
    setOverflowHost(content);
    content->installEventFilter(this);
    watchChain();
    updatePosition();
    // The builder has run since the host was chosen, so the overlay is used only if its host is
    // still the one the content was given.
    if (TovrilOverlay* overlay = overlayFor(this); overlay && overlay->host() == host) {
        overlay->insert(content, this);
    } else {
        setAboveOverflowLayer(content);
        content->show();
        content->raise();
    }
}

void TovrilPortal::hideContent()
{
    unwatchChain();
    m_placement.reset();
    m_placementScope->setValue(TovrilPortalPlacement {});
    if (QWidget* content = m_content) {
        // Cleared before hide(), so whatever hiding sets off already finds the portal empty.
        // deleteLater keeps the object alive until control returns to the event loop, in case this
        // call came from one of its own handlers.
        m_content = nullptr;
        content->hide();
        content->deleteLater();
    }
}

void TovrilPortal::watchChain()
{
    // The content follows the portal wherever any widget between it and the host moves it.
    for (QWidget* w = this; w && w != m_host; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.emplace_back(w);
    }
    if (m_host) {
        m_host->installEventFilter(this);
        m_watched.emplace_back(m_host);
    }
}

void TovrilPortal::unwatchChain()
{
    for (const QPointer<QWidget>& w : m_watched) {
        // The portal's own filter stays installed. Installing it again does not double it, and
        // eventFilter takes no action for events of the portal itself.
        if (w && w != this)
            w->removeEventFilter(this);
    }
    m_watched.clear();
}

// Needs existing content; updatePosition checks that first. A hint of 120x30 with a minimum of
// 0x40 and a maximum width of 100 gives 100x40, and a height-for-width is then asked for at the
// final 100. The limit comes last, so the host's size wins even over the content's minimum, and
// the invalid -1 of a missing hint ends as 0.
QSize TovrilPortal::contentSize(const QSize& limit) const
{
    QWidget* content = m_content;
    // Style and pending layout changes are applied first, otherwise the hints read below could be
    // stale.
    content->ensurePolished();
    if (QLayout* layout = content->layout())
        layout->activate();
    QSize size
        = content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
    size = size.boundedTo(content->maximumSize());
    if (content->hasHeightForWidth())
        size.setHeight(std::max(size.height(), content->heightForWidth(size.width())));
    return size.boundedTo(limit).expandedTo(QSize(0, 0));
}

void TovrilPortal::updatePosition()
{
    // A direct call also settles a scheduled one: the timer finds the flag cleared and does
    // nothing.
    m_updateScheduled = false;
    if (!m_content || !m_host || m_placing)
        return;
    // Publishing the placement or setting the geometry can send events that lead back here; the
    // flag turns such nested calls away.
    m_placing = true;
    const QSize area = m_host->size();
    const QSize size = contentSize(area);
    // The target is the portal's rectangle in host coordinates, the same system the content's
    // geometry uses.
    const QRectF target(QPointF(mapTo(m_host, QPoint(0, 0))), QSizeF(this->size()));
    const TextDirection direction = directionOf(this);
    QPointF topLeft;
    if (const auto* automatic = std::get_if<TovrilAnchorAuto>(&m_anchor.anchor)) {
        const AutoPlacement placement = placeAuto(*automatic, target, QSizeF(area), QSizeF(size), direction);
        m_placement = placement;
        topLeft = placement.topLeft;
        m_placementScope->setValue(TovrilPortalPlacement {
            placement.usedFallback, Offset { placement.shift.x(), placement.shift.y() } });
    } else if (const auto* linked = std::get_if<TovrilAnchor>(&m_anchor.anchor)) {
        m_placement.reset();
        topLeft = placeLinked(*linked, target, QSizeF(size), direction);
    } else if (const auto* global = std::get_if<TovrilGlobalAnchor>(&m_anchor.anchor)) {
        m_placement.reset();
        topLeft = placeGlobal(*global, QSizeF(area), QSizeF(size));
    }
    m_content->setGeometry(QRect(rounded(topLeft), size));
    m_placing = false;
}

void TovrilPortal::scheduleUpdate()
{
    // A burst of layout requests shares one zero timer, so the content is measured once, after the
    // handler that caused them has returned.
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_updateScheduled)
            updatePosition();
    });
}

bool TovrilPortal::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content) {
        // The content asked for another size (its own layout changed, text changed).
        if (event->type() == QEvent::LayoutRequest)
            scheduleUpdate();
        // The filter only observes: it returns false on each path, so events still reach their
        // receivers.
        return false;
    }
    if (watched == m_host) {
        // The host's size bounds the content. Its position does not matter, since all coordinates
        // are relative to it.
        if (event->type() == QEvent::Resize)
            updatePosition();
        return false;
    }
    // The portal's own moves and resizes come through event() and resizeEvent, so they are passed
    // over here.
    if (watched != this && changesPlacement(event) && event->type() != QEvent::ParentChange)
        updatePosition();
    return false;
}

bool TovrilPortal::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // Content wanted but not yet built is built now; content that outlived a hide is placed
        // again first.
        if (m_visible && !m_content)
            showContent();
        else if (m_content) {
            updatePosition();
            m_content->show();
        }
        break;
    case QEvent::Hide:
        // As a child of the host, the content would stay on screen without this. It is hidden but
        // kept, and m_visible stays set, so showing the portal brings the same widget back.
        if (m_content)
            m_content->hide();
        break;
    case QEvent::Move:
        updatePosition();
        break;
    case QEvent::ParentChange:
        // The builder runs again for the new host. If the portal is not visible at this moment,
        // showContent declines and the next Show event builds the content.
        if (m_content && overlayHostFor(this) != m_host) {
            // Moved under another host: show the content there.
            hideContent();
            showContent();
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TovrilPortal::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updatePosition();
}

} // namespace tovril
