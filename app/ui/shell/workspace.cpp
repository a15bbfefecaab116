/*
 * Lays out the log pane and the preview side by side and turns drags on their border into requests
 * for a new split. A drag moves nothing by itself: SplitHandle reports the pointer's step, the
 * workspace hands the resulting fraction to onResize, and the split changes only when
 * setFraction() is called. The setters and resizeEvent() lead to relayout(), the one place that
 * sets geometry and visibility.
 */
#include "app/ui/shell/workspace.h"

#include "app/ui/shell/workspace_geometry.h"
#include "app/widgets/themed.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace corvane {

namespace {

// The line in the theme's border colour.
class SplitLine final : public QWidget {
public:
    explicit SplitLine(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), themeAbove(this).colorScheme().border.toQColor());
    }
};

} // namespace

SplitHandle::SplitHandle(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SplitHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    // Global, not local: the handle moves with the split while it is dragged, so a local x would
    // shift under a still pointer.
    m_lastX = event->globalPosition().x();
}

void SplitHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const double x = event->globalPosition().x();
    const double delta = x - m_lastX;
    m_lastX = x;
    if (delta != 0 && onDrag)
        onDrag(delta);
}

void SplitHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

Workspace::Workspace(QWidget* logPane, std::function<double()> minLogWidth, QWidget* parent)
    : QWidget(parent)
    , m_logPane(logPane)
    , m_minLogWidth(std::move(minLogWidth))
    , m_line(new SplitLine(this))
    , m_handle(new SplitHandle(this))
    , m_fraction(kInitialSplitFraction)
{
    setObjectName(QStringLiteral("shell.workspace"));
    m_logPane->setParent(this);
    m_logPane->setObjectName(QStringLiteral("shell.logPane"));
    m_line->setObjectName(QStringLiteral("shell.splitLine"));
    m_handle->setObjectName(QStringLiteral("shell.splitHandle"));
    // With a 420 px log pane in a 1000 px workspace, a step of 10 asks for 430 / 1000 = 0.43. The
    // width check keeps the divisor from being zero.
    m_handle->onDrag = [this](double delta) {
        if (onResize && width() > 0)
            onResize((m_logWidth + delta) / width());
    };
    relayout();
}

void Workspace::setPreview(QWidget* preview)
{
    // A preview moved to another parent since the last call is taken back; null goes on to clear
    // the pointer and lay out again.
    if (m_preview == preview && preview && preview->parentWidget() == this)
        return;
    m_preview = preview;
    if (preview) {
        preview->setParent(this);
        // Under the line and the handle.
        preview->stackUnder(m_line);
        preview->show();
    }
    relayout();
}

void Workspace::setShowLog(bool show)
{
    if (m_showLog == show)
        return;
    m_showLog = show;
    relayout();
}

void Workspace::setFraction(double fraction)
{
    if (m_fraction == fraction)
        return;
    m_fraction = fraction;
    relayout();
}

void Workspace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void Workspace::relayout()
{
    const double minLog = m_minLogWidth ? m_minLogWidth() : 0;
    // Rounded down to whole pixels: 0.42 of 1001 px is 420.42, so the log pane gets 420 and the
    // preview the other 581, as long as the minimum is not larger.
    m_logWidth = int(std::floor(workspaceLogWidth(width(), m_fraction, minLog, m_showLog)));
    const bool shown = m_showLog && m_logWidth > 0;
    m_logPane->setVisible(shown);
    m_line->setVisible(shown);
    m_handle->setVisible(shown);
    if (shown) {
        m_logPane->setGeometry(0, 0, m_logWidth, height());
        // A 1-px line whose left edge sits half a pixel before the border: the log pane's last
        // column, on whole pixels.
        m_line->setGeometry(m_logWidth - 1, 0, 1, height());
        // Three pixels on each side of the border: for a width of 420 it covers x 417 to 422.
        m_handle->setGeometry(m_logWidth - 3, 0, 6, height());
        m_line->raise();
        m_handle->raise();
    }
    if (m_preview)
        m_preview->setGeometry(shown ? m_logWidth : 0, 0, width() - (shown ? m_logWidth : 0), height());
}

} // namespace corvane
