/*
 * Lays a thin overlay widget over a scroll area and ties it to the area's own vertical QScrollBar,
 * which is hidden but still holds the value, range and page step. Scrolling changes that value,
 * and its signal shows the thumb and schedules the fade. Dragging goes the other way: it sets the
 * value, which comes back through the same signal. Painting, the pointer mask and the drag all
 * take their geometry from thumbRect.
 */
#include "packages/tovril/src/app/scroll_behavior.h"

#include "packages/tovril/src/widgets/theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace tovril {
namespace {

const char* const kKeepProperty = "tovrilKeepOwnScrollBars";

} // namespace

// Only records the wish, which apply reads; a thin bar that is already there is not removed, so
// call this before apply.
void keepOwnScrollBars(QAbstractScrollArea* area, bool keep)
{
    if (area)
        area->setProperty(kKeepProperty, keep);
}

void TovrilScrollBehavior::apply(QAbstractScrollArea* area)
{
    if (!area || area->property(kKeepProperty).toBool() || TovrilThinScrollBar::of(area))
        return;
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area is the parent and owns the bar, and of finds it there, which is how a second apply
    // knows to stop.
    new TovrilThinScrollBar(area);
}

TovrilThinScrollBar::TovrilThinScrollBar(QAbstractScrollArea* area)
    : QWidget(area)
    , m_area(area)
    , m_fade(new AnimationController(this))
{
    setObjectName(QStringLiteral("tovril-thin-scroll-bar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->setDuration(TovrilScrollBehavior::fadeOutDuration);
    connect(m_fade, &AnimationController::valueChanged, this, [this] { updateHitArea(); });
    QScrollBar* scrollBar = bar();
    connect(scrollBar, &QScrollBar::valueChanged, this, [this] { showForScrolling(); });
    connect(scrollBar, &QScrollBar::rangeChanged, this, [this] { updateHitArea(); });
    area->installEventFilter(this);
    place();
    show();
    raise();
}

TovrilThinScrollBar::~TovrilThinScrollBar() = default;

TovrilThinScrollBar* TovrilThinScrollBar::of(const QAbstractScrollArea* area)
{
    // Looks at direct children only, so the bar of a scroll area nested inside this one is not
    // mistaken for its own.
    return area ? area->findChild<TovrilThinScrollBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QScrollBar* TovrilThinScrollBar::bar() const { return m_area->verticalScrollBar(); }

void TovrilThinScrollBar::place()
{
    if (!m_area)
        return;
    // Along the right edge of the viewport, wide enough for the dragged thickness.
    const QRect viewport = m_area->viewport()->geometry();
    const int width = int(TovrilScrollBehavior::thicknessWhileDragging);
    // QRect::right() is the last pixel inside, hence the + 1: a viewport at x 0 and 200 wide has
    // right 199, and a bar 8 wide starts at 192.
    setGeometry(viewport.right() + 1 - width, viewport.top(), width, viewport.height());
    raise();
    updateHitArea();
}

QRectF TovrilThinScrollBar::thumbRect() const
{
    const QScrollBar* scrollBar = m_area ? bar() : nullptr;
    // With nothing to scroll the range is 0, and returning here also avoids dividing by it below.
    if (!scrollBar || scrollBar->maximum() <= scrollBar->minimum())
        return {};
    const double margin = TovrilScrollBehavior::mainAxisMargin;
    const double track = height() - 2 * margin;
    const double range = scrollBar->maximum() - scrollBar->minimum();
    const double page = scrollBar->pageStep();
    // The thumb takes the share of the track that the page has of the whole content. At height 206
    // the track is 200; with range 300 and page 100 the length is 200 * 100 / 400 = 50, and value
    // 150 puts the top at 3 + 150 * 150 / 300 = 78.
    const double length
        = std::clamp(track * page / (range + page), TovrilScrollBehavior::minThumbLength, track);
    const double top = margin + (track - length) * (scrollBar->value() - scrollBar->minimum()) / range;
    const double thickness
        = m_dragging ? TovrilScrollBehavior::thicknessWhileDragging : TovrilScrollBehavior::thickness;
    const double right = width() - TovrilScrollBehavior::crossAxisMargin;
    // The right edge stays put, so the thumb grows to the left when a drag starts.
    return QRectF(right - thickness, top, thickness, length);
}

void TovrilThinScrollBar::updateHitArea()
{
    // Only a shown thumb takes the pointer; everywhere else it goes on to the content.
    const QRect thumb = thumbRect().toAlignedRect();
    const bool active = m_fade->value() > 0.0 && !thumb.isEmpty();
    setAttribute(Qt::WA_TransparentForMouseEvents, !active);
    // The mask reaches further left than the thin thumb, which makes it easier to grab; it limits
    // painting as well as the pointer.
    if (active)
        setMask(QRegion(thumb.adjusted(-int(TovrilScrollBehavior::thicknessWhileDragging), 0, 0, 0)));
    update();
}

void TovrilThinScrollBar::showForScrolling()
{
    // A fade that is still running would go on lowering the value set next.
    m_fade->stop();
    m_fade->setValue(1.0);
    updateHitArea();
    scheduleFadeOut();
}

void TovrilThinScrollBar::scheduleFadeOut()
{
    m_fadeTimer = Ticker::instance().schedule(TovrilScrollBehavior::fadeOutDelay, [this] {
        m_fadeTimer.reset();
        // A drag may outlast the delay, and the thumb then stays; mouseReleaseEvent schedules the
        // fade again.
        if (!m_dragging)
            m_fade->reverse();
    });
}

void TovrilThinScrollBar::paintEvent(QPaintEvent*)
{
    const QRectF thumb = thumbRect();
    if (thumb.isEmpty() || m_fade->value() <= 0.0)
        return;
    // The thin bar's own greys: dark on a light theme, light on a dark one.
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false);
    const bool dark = theme && theme->brightness() == Brightness::dark;
    QColor color = dark ? QColor(255, 255, 255, 0x80) : QColor(0, 0, 0, 0x59);
    // The fade scales the colour's own alpha: about 0.5 on a dark theme becomes 0.25 halfway
    // through.
    color.setAlphaF(color.alphaF() * m_fade->value());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(thumb, TovrilScrollBehavior::radius, TovrilScrollBehavior::radius);
}

void TovrilThinScrollBar::mousePressEvent(QMouseEvent* event)
{
    // Widened to the left by the same amount as the mask in updateHitArea, so the area that gets
    // the press also accepts it.
    const QRectF thumb = thumbRect().adjusted(-TovrilScrollBehavior::thicknessWhileDragging, 0, 0, 0);
    if (event->button() != Qt::LeftButton || !thumb.contains(event->position())) {
        event->ignore();
        return;
    }
    m_dragging = true;
    // Where inside the thumb the press fell, so the thumb does not jump to the pointer: top 78 and
    // a press at 90 give 12.
    m_dragOffset = event->position().y() - thumbRect().top();
    m_fadeTimer.reset();
    updateHitArea();
}

void TovrilThinScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    QScrollBar* scrollBar = bar();
    const QRectF thumb = thumbRect();
    const double margin = TovrilScrollBehavior::mainAxisMargin;
    const double travel = height() - 2 * margin - thumb.height();
    if (travel <= 0)
        return;
    // The reverse of the sum in thumbRect. With height 206 and a thumb of 50 the travel is 150; a
    // pointer at 115 with offset 12 gives 115 - 12 - 3 = 100, and 100 / 150 of range 300 is 200.
    // The clamp holds the thumb at the ends when the pointer goes past them.
    const double top = std::clamp(event->position().y() - m_dragOffset - margin, 0.0, travel);
    const double range = scrollBar->maximum() - scrollBar->minimum();
    scrollBar->setValue(scrollBar->minimum() + int(std::lround(top / travel * range)));
}

void TovrilThinScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of another button does not end the drag.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    updateHitArea();
    scheduleFadeOut();
}

bool TovrilThinScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    // The event is only observed, so the area still handles it.
    return false;
}

} // namespace tovril
