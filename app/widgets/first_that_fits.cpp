/*
 * Picks one of several alternative widgets by comparing the width it has with their size hints.
 * The pick is made again on a resize and when a child asks for a new layout, and relayout() alone
 * decides what is visible.
 */
#include "app/widgets/first_that_fits.h"

#include <QEvent>

namespace corvane {

FirstThatFits::FirstThatFits(std::vector<QWidget*> children, QWidget* parent)
    : QWidget(parent)
    , m_children(std::move(children))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    for (QWidget* child : m_children) {
        child->setParent(this);
        // An explicit hide keeps a child from appearing along with its parent; relayout() shows
        // the pick.
        child->hide();
    }
}

// Gives -1 until the first relayout() has picked a child, and when there are no children.
int FirstThatFits::pickedIndex() const
{
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i] == m_picked)
            return int(i);
    }
    return -1;
}

QSize FirstThatFits::sizeHint() const
{
    return m_children.empty() ? QSize(0, 0) : m_children.front()->sizeHint();
}

QSize FirstThatFits::minimumSizeHint() const
{
    // Any width will do: the last alternative is the answer to a narrow one.
    const QWidget* last = m_children.empty() ? nullptr : m_children.back();
    return QSize(0, last ? last->minimumSizeHint().height() : 0);
}

void FirstThatFits::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool FirstThatFits::event(QEvent* event)
{
    // A child's own hint changed (its text grew): pick again.
    if (event->type() == QEvent::LayoutRequest) {
        // The hint comes from the first child, so the layout above must hear of the change as
        // well.
        updateGeometry();
        relayout();
    }
    return QWidget::event(event);
}

void FirstThatFits::relayout()
{
    QWidget* pick = nullptr;
    // The last child is left out because it needs no test. With hints of 300, 200 and 80, a width
    // of 220 picks the second and a width of 50 falls through to the last.
    for (std::size_t i = 0; i + 1 < m_children.size(); ++i) {
        if (width() >= m_children[i]->sizeHint().width()) {
            pick = m_children[i];
            break;
        }
    }
    if (!pick && !m_children.empty())
        pick = m_children.back();
    for (QWidget* child : m_children) {
        if (child != pick)
            child->hide();
    }
    m_picked = pick;
    if (pick) {
        pick->setGeometry(rect());
        pick->show();
    }
}

} // namespace corvane
