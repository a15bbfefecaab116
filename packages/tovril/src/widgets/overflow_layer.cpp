/*
 * Widgets that draw outside their own box are painted here by one transparent child of their host,
 * which forWidget finds or creates. Adding a source puts event filters on it and on its ancestors
 * below the host. Their placement events lead to refresh, which marks the old and new areas dirty;
 * the later paintEvent recomputes each area, records it in lastPainted and calls the painter. Each
 * refresh also restacks the layer, as does a new child of the host.
 */
#include "packages/tovril/src/widgets/overflow_layer.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovril {
namespace {

const char* const kHostProperty = "tovrilOverflowHost";
const char* const kAboveProperty = "tovrilAboveOverflow";

// The search starts at the parent, so a widget marked as host sends its own overflow to the next
// host further out. A window ends the climb even when unmarked, and a window without a parent has
// no host at all.
QWidget* hostOf(QWidget* source)
{
    for (QWidget* w = source->parentWidget(); w; w = w->parentWidget()) {
        if (w->property(kHostProperty).toBool() || w->isWindow())
            return w;
    }
    return source->isWindow() ? nullptr : source->window();
}

bool isAboveLayer(const QObject* child) { return child->property(kAboveProperty).toBool(); }

} // namespace

bool changesPlacement(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        return true;
    default:
        return false;
    }
}

void setOverflowHost(QWidget* widget, bool host)
{
    if (widget)
        widget->setProperty(kHostProperty, host);
}

void setAboveOverflowLayer(QWidget* widget, bool above)
{
    if (!widget)
        return;
    widget->setProperty(kAboveProperty, above);
    if (QWidget* parent = widget->parentWidget()) {
        for (QObject* child : parent->children()) {
            if (auto* layer = qobject_cast<OverflowLayer*>(child))
                layer->refresh(nullptr);
        }
    }
}

OverflowLayer* OverflowLayer::forWidget(QWidget* source)
{
    QWidget* host = source ? hostOf(source) : nullptr;
    if (!host)
        return nullptr;
    for (QObject* child : host->children()) {
        if (auto* layer = qobject_cast<OverflowLayer*>(child))
            return layer;
    }
    return new OverflowLayer(host);
}

OverflowLayer::OverflowLayer(QWidget* host)
    : QWidget(host)
    , m_host(host)
{
    setObjectName(QStringLiteral("tovril-overflow-layer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);
    restack();
    show();
}

bool OverflowLayer::contains(const QWidget* source) const
{
    return std::any_of(
        m_entries.begin(), m_entries.end(), [source](const Entry& e) { return e.source == source; });
}

void OverflowLayer::add(QWidget* source, const OverflowPainter* painter)
{
    if (!source || !painter)
        return;
    auto it = std::find_if(
        m_entries.begin(), m_entries.end(), [source](const Entry& e) { return e.source == source; });
    if (it == m_entries.end()) {
        m_entries.push_back(Entry { source, painter, QRect(), {} });
        it = std::prev(m_entries.end());
        watchChain(*it);
    }
    it->painter = painter;
    refresh(source);
}

void OverflowLayer::remove(QWidget* source)
{
    auto it = std::find_if(
        m_entries.begin(), m_entries.end(), [source](const Entry& e) { return e.source == source; });
    if (it == m_entries.end())
        return;
    // Nothing will paint this entry again, so the place it last covered must be repainted without
    // it.
    if (!it->lastPainted.isEmpty())
        update(it->lastPainted);
    unwatch(*it);
    m_entries.erase(it);
}

void OverflowLayer::watchChain(Entry& entry)
{
    // Moving any widget between the source and the host (scrolling moves the scrolled content)
    // moves the overflow too.
    for (QWidget* w = entry.source; w && w != m_host; w = w->parentWidget()) {
        w->installEventFilter(this);
        entry.watched.emplace_back(w);
    }
}

void OverflowLayer::unwatch(Entry& entry)
{
    // Qt keeps one filter registration per object, however many entries watch it. Two buttons in
    // one panel share the panel: removing the first must leave the panel's filter in place for the
    // second.
    for (const QPointer<QWidget>& w : entry.watched) {
        const bool shared = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& other) {
            return &other != &entry
                && std::any_of(
                    other.watched.begin(), other.watched.end(), [&](const auto& o) { return o == w; });
        });
        if (w && !shared)
            w->removeEventFilter(this);
    }
    entry.watched.clear();
}

QRegion OverflowLayer::clipOf(const QWidget* source) const
{
    // Scroll viewports clip what they show; nothing else between the source and the host does.
    QRegion clip(rect());
    // Nested viewports intersect, so overflow shows only where all of them do. With a 200x100
    // viewport at (10, 40), nothing is painted left of x = 10.
    for (const QWidget* w = source->parentWidget(); w && w != m_host; w = w->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w)
            clip &= QRect(w->mapTo(m_host, QPoint(0, 0)), w->size());
    }
    return clip;
}

QRect OverflowLayer::areaOf(const Entry& entry) const
{
    // The source is tested first: it owns the painter, so once it is null the painter pointer must
    // not be used.
    if (!entry.source || !entry.painter || !entry.source->isVisibleTo(m_host) || !entry.source->isVisible())
        return QRect();
    const QRectF local = entry.painter->overflowRect();
    const QPoint origin = entry.source->mapTo(m_host, QPoint(0, 0));
    // Rounding outward and adding a pixel on each side leaves room for antialiased edges. A 40x20
    // control at (100, 50) with overflowRect (-3, -3, 46, 26) gives (97, 47, 46, 26), then (96,
    // 46, 48, 28).
    const QRect area = local.translated(origin).toAlignedRect().adjusted(-1, -1, 1, 1);
    return clipOf(entry.source).boundingRect().intersected(area);
}

void OverflowLayer::refresh(QWidget* source)
{
    restack();
    for (Entry& entry : m_entries) {
        if (source && entry.source != source)
            continue;
        // lastPainted stays as it is until paintEvent. If a widget goes from A to B to C before a
        // repaint, each refresh still includes A, the place whose pixels need clearing.
        const QRect now = areaOf(entry);
        const QRect dirty = now.united(entry.lastPainted);
        if (!dirty.isEmpty())
            update(dirty);
    }
}

void OverflowLayer::refreshAll() { refresh(nullptr); }

void OverflowLayer::restack()
{
    // Above the host's content, below the children that asked to stay on top (overlays).
    const QObjectList& siblings = m_host->children();
    // Qt lists child widgets from bottom to top, so the first marked one is the lowest.
    QWidget* lowestAbove = nullptr;
    for (QObject* child : siblings) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w != this && isAboveLayer(w)) {
            lowestAbove = w;
            break;
        }
    }
    if (lowestAbove)
        stackUnder(lowestAbove);
    else
        raise();
}

void OverflowLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A source deleted without a call to remove leaves a null QPointer; its entry goes before any
    // painter is called.
    std::erase_if(m_entries, [](const Entry& e) { return !e.source; });
    for (Entry& entry : m_entries) {
        entry.lastPainted = areaOf(entry);
        if (entry.lastPainted.isEmpty())
            continue;
        painter.save();
        painter.setClipRegion(clipOf(entry.source));
        painter.translate(entry.source->mapTo(m_host, QPoint(0, 0)));
        entry.painter->paintOverflow(painter);
        painter.restore();
    }
}

bool OverflowLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(m_host->rect());
            break;
        case QEvent::ChildAdded: {
            auto* added = static_cast<QChildEvent*>(event)->child();
            // A new child starts on top of the stack and would cover the layer.
            if (added != this)
                restack();
            break;
        }
        default:
            break;
        }
        return false;
    }
    // The other watched widgets are sources or their ancestors. One ancestor can carry several
    // sources, so all entries are refreshed.
    if (changesPlacement(event))
        refreshAll();
    return false;
}

} // namespace tovril
