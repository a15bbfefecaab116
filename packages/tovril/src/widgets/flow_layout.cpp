/*
 * Places child items in wrapped runs, like words on lines, with gaps and alignment along and
 * across the runs. arrange() does all the geometry without moving anything: it measures the items,
 * breaks them into runs, then computes one rectangle per item. setGeometry() applies those
 * rectangles to the real items, while crossExtentFor() and sizeHint() call arrange() on made-up
 * rectangles to find out how much room is needed. The stored items and settings are the only
 * inputs besides the rectangle and the parent's layout direction, so each setter ends in
 * invalidate() to trigger a new layout pass.
 */
#include "packages/tovril/src/widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovril {
namespace {

// One line of items, held as indexes into m_items. `main` includes the spacing between the items,
// and `cross` is the extent of the item that is largest across the axis.
struct Run {
    std::vector<int> items;
    double main = 0;
    double cross = 0;
};

// Leading space and the space between items for `free` space left over `count` items.
std::pair<double, double> distribute(WrapAlignment alignment, double free, int count, double spacing)
{
    // Overfull content gives negative free space; clamping it makes the content start at the edge
    // with plain spacing.
    free = std::max(0.0, free);
    switch (alignment) {
    case WrapAlignment::start:
        return { 0, spacing };
    case WrapAlignment::end:
        return { free, spacing };
    case WrapAlignment::center:
        return { free / 2, spacing };
    case WrapAlignment::spaceBetween:
        // A single item has no gap to widen, and the check also avoids dividing by zero.
        return { 0, count > 1 ? spacing + free / (count - 1) : spacing };
    case WrapAlignment::spaceAround:
        // Each item gets half a share on either side: 30 free over 3 items with spacing 4 gives a
        // lead of 5 and gaps of 14.
        return { count > 0 ? free / count / 2 : 0, count > 0 ? spacing + free / count : spacing };
    case WrapAlignment::spaceEvenly:
        // The ends count as gaps too: 30 free over 2 items with spacing 4 gives a lead of 10 and a
        // gap of 14.
        return { free / (count + 1), spacing + free / (count + 1) };
    }
    return { 0, spacing };
}

} // namespace

TovrilFlowLayout::TovrilFlowLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

TovrilFlowLayout::~TovrilFlowLayout()
{
    // The layout owns its items. takeAt() returns null once the list is empty, which ends the
    // loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// The axis also decides whether the layout reports height for width, so a change affects size
// negotiation as well as placement.
void TovrilFlowLayout::setAxis(Axis axis)
{
    m_axis = axis;
    invalidate();
}

void TovrilFlowLayout::setItemSpacing(double spacing)
{
    m_itemSpacing = spacing;
    invalidate();
}

void TovrilFlowLayout::setRunSpacing(double spacing)
{
    m_runSpacing = spacing;
    invalidate();
}

void TovrilFlowLayout::setWrapAlignment(WrapAlignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

void TovrilFlowLayout::setRunAlignment(WrapAlignment alignment)
{
    m_runAlignment = alignment;
    invalidate();
}

void TovrilFlowLayout::setCrossAlignment(WrapCrossAlignment alignment)
{
    m_crossAlignment = alignment;
    invalidate();
}

void TovrilFlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* TovrilFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// Ownership passes to the caller, who must delete the item. An index out of range gives null, as
// Qt's own loops over layouts expect.
QLayoutItem* TovrilFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

std::vector<QRect> TovrilFlowLayout::arrange(const QRect& rect, int* runCount) const
{
    const bool horizontal = m_axis == Axis::horizontal;
    auto mainOf = [&](QSize s) { return double(horizontal ? s.width() : s.height()); };
    auto crossOf = [&](QSize s) { return double(horizontal ? s.height() : s.width()); };
    const double maxMain = horizontal ? rect.width() : rect.height();

    // Indexed like m_items. Entries of empty items stay unset and are not read, because no run
    // lists them.
    std::vector<QSize> sizes(std::size_t(m_items.size()));
    std::vector<Run> runs;
    for (int i = 0; i < m_items.size(); ++i) {
        const QLayoutItem* item = m_items.at(i);
        if (item->isEmpty())
            continue;
        // The maximum is applied last, so it wins if it is smaller than the minimum.
        QSize size = item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize());
        sizes[std::size_t(i)] = size;
        // An item longer than the axis is cut to fit it. The placement loop below repeats this
        // clamp, and the two must agree or the free space of the run comes out wrong.
        const double main = std::min(mainOf(size), maxMain);
        // The tolerance keeps rounding noise from breaking a run that fits exactly. With 100
        // available and spacing 10, items of 40 and 50 fill the run (40 + 10 + 50), and a
        // following 30 starts a new one.
        if (runs.empty()
            || (!runs.back().items.empty() && runs.back().main + m_itemSpacing + main > maxMain + 1e-9))
            runs.push_back({});
        Run& run = runs.back();
        run.main += (run.items.empty() ? 0 : m_itemSpacing) + main;
        run.cross = std::max(run.cross, crossOf(size));
        run.items.push_back(i);
    }
    if (runCount)
        *runCount = int(runs.size());

    double crossTotal = 0;
    for (const Run& run : runs)
        crossTotal += run.cross;
    crossTotal += m_runSpacing * std::max(0, int(runs.size()) - 1);
    const double crossAvailable = horizontal ? rect.height() : rect.width();
    auto [runLead, runGap]
        = distribute(m_runAlignment, crossAvailable - crossTotal, int(runs.size()), m_runSpacing);

    const bool mirrored = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    // Empty items keep a null rectangle here, so the result still lines up with m_items by index.
    std::vector<QRect> placed(std::size_t(m_items.size()));
    double crossOffset = runLead;
    for (const Run& run : runs) {
        auto [lead, gap] = distribute(m_alignment, maxMain - run.main, int(run.items.size()), m_itemSpacing);
        double mainOffset = lead;
        for (int i : run.items) {
            const QSize size = sizes[std::size_t(i)];
            const double main = std::min(mainOf(size), maxMain);
            const double cross = crossOf(size);
            // An item smaller than its run is shifted within it: 24 in a run of 40 leaves a slack
            // of 16, so centring moves it by 8.
            const double slack = run.cross - cross;
            const double within = m_crossAlignment == WrapCrossAlignment::start ? 0
                : m_crossAlignment == WrapCrossAlignment::end                   ? slack
                                                                                : slack / 2;
            double x = horizontal ? mainOffset : crossOffset + within;
            const double y = horizontal ? crossOffset + within : mainOffset;
            const double w = horizontal ? main : cross;
            const double h = horizontal ? cross : main;
            // Mirrors about the rectangle's width, so with a width of 100 an item 30 wide at 0
            // lands at 70. With a vertical axis this reverses the order of the runs.
            if (mirrored)
                x = rect.width() - x - w;
            // Rounding happens only here; the running offsets stay fractional, so errors do not
            // add up along a run.
            placed[std::size_t(i)] = QRect(rect.left() + int(std::lround(x)),
                rect.top() + int(std::lround(y)), int(std::lround(w)), int(std::lround(h)));
            mainOffset += main + gap;
        }
        crossOffset += run.cross + runGap;
    }
    return placed;
}

int TovrilFlowLayout::crossExtentFor(int mainExtent) const
{
    // The probe has no room across the axis, so distribute() sees no free space and the run
    // alignment adds nothing to the extent.
    const QRect probe = m_axis == Axis::horizontal ? QRect(0, 0, mainExtent, 0) : QRect(0, 0, 0, mainExtent);
    int extent = 0;
    for (const QRect& r : arrange(probe)) {
        if (!r.isNull())
            extent = std::max(extent, m_axis == Axis::horizontal ? r.bottom() + 1 : r.right() + 1);
    }
    return extent;
}

bool TovrilFlowLayout::hasHeightForWidth() const { return m_axis == Axis::horizontal; }

int TovrilFlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return crossExtentFor(width - m.left() - m.right()) + m.top() + m.bottom();
}

QSize TovrilFlowLayout::sizeHint() const
{
    // Preferably one run holding everything.
    constexpr int unbounded = std::numeric_limits<int>::max() / 4;
    const bool horizontal = m_axis == Axis::horizontal;
    const QRect probe = horizontal ? QRect(0, 0, unbounded, 0) : QRect(0, 0, 0, unbounded);
    QRect bounds;
    for (const QRect& r : arrange(probe))
        bounds = bounds.united(r);
    const QMargins m = contentsMargins();
    // QRect::right() is left + width - 1, hence the + 1. With no visible items the bounds stay
    // null and the result is the margins alone.
    return QSize(bounds.right() + 1, bounds.bottom() + 1).expandedTo(QSize(0, 0)).grownBy(m);
}

QSize TovrilFlowLayout::minimumSize() const
{
    if (m_axis == Axis::vertical)
        return sizeHint();
    // The widest item alone in its run.
    int widest = 0;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            widest = std::max(widest, item->sizeHint().expandedTo(item->minimumSize()).width());
    }
    const QMargins m = contentsMargins();
    // heightForWidth() takes the margins off again, so the items are wrapped at exactly the widest
    // item's width.
    return QSize(widest + m.left() + m.right(), heightForWidth(widest + m.left() + m.right()));
}

void TovrilFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect - contentsMargins();
    const std::vector<QRect> placed = arrange(inner);
    for (int i = 0; i < m_items.size(); ++i) {
        // Empty items, such as hidden widgets, have only a null rectangle and keep the geometry
        // they had.
        if (!m_items.at(i)->isEmpty())
            m_items.at(i)->setGeometry(placed[std::size_t(i)]);
    }
}

} // namespace tovril
