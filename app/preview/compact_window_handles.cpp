/*
 * Lays eight undecorated child widgets over the edges and corners of the compact window and turns
 * drags on them into window moves and resizes. The constructor creates them in the order in which
 * handleRects lists its rectangles, and resizeEvent pairs the two by index, so both orders must
 * change together. A handle follows press, move and release itself and reports a drag once. Its
 * callbacks reach the controller through a guarded pointer and do nothing once it is gone.
 */
#include "app/preview/compact_window_handles.h"

#include "app/preview/preview_mode_controller.h"

#include <QMouseEvent>
#include <QRegion>

namespace corvane {

namespace {

// A pan starts once a pressed mouse moves this far, as a precise pointer's pan does.
constexpr int kPanSlop = 2;

// One handle: it hit-tests opaquely over its whole rectangle and reports a pan start and the
// pointer entering it.
class HandleArea final : public QWidget {
public:
    // onEnter may be empty, as it is for the move strips; onPanStart is called unchecked and must
    // be set.
    HandleArea(const QString& name, Qt::CursorShape cursor, std::function<void()> onPanStart,
        std::function<void()> onEnter, QWidget* parent)
        : QWidget(parent)
        , m_onPanStart(std::move(onPanStart))
        , m_onEnter(std::move(onEnter))
    {
        setObjectName(name);
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(cursor);
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QWidget::enterEvent(event);
        if (m_onEnter)
            m_onEnter();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepted for every button, so that a press on a handle does not pass on to the parent
        // widget.
        event->accept();
        if (event->button() != Qt::LeftButton)
            return;
        // Global coordinates keep the distance right even if the window moves under the pointer.
        m_pressedAt = event->globalPosition().toPoint();
        m_pressed = true;
        m_panning = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        event->accept();
        // After a pan has been reported, further moves are swallowed until the next press. The
        // button test covers a release that did not arrive here.
        if (!m_pressed || m_panning || !(event->buttons() & Qt::LeftButton))
            return;
        // The distance is the sum of both axes: a move of (1, 0) gives 1 and waits, (1, 1) gives 2
        // and starts the pan.
        if ((event->globalPosition().toPoint() - m_pressedAt).manhattanLength() < kPanSlop)
            return;
        // Set before the callback, so moves delivered while it runs cannot start a second pan.
        m_panning = true;
        m_onPanStart();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        m_pressed = false;
        m_panning = false;
    }

private:
    std::function<void()> m_onPanStart;
    std::function<void()> m_onEnter;
    QPoint m_pressedAt;
    bool m_pressed = false;
    bool m_panning = false;
};

} // namespace

CompactWindowHandles::CompactWindowHandles(PreviewModeController& previewMode, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("preview.compactHandles"));
    setAttribute(Qt::WA_NoSystemBackground);
    QPointer<PreviewModeController> mode = &previewMode;
    const auto drag = [mode] {
        if (mode)
            mode->startWindowDrag();
    };
    const char* strips[] = { "top", "bottom", "left", "right" };
    for (int i = 0; i < 4; ++i) {
        m_areas[i] = new HandleArea(QStringLiteral("preview.compactHandles.move.") + QLatin1String(strips[i]),
            Qt::OpenHandCursor, drag, {}, this);
    }
    const CompactResizeCorner corners[] = { CompactResizeCorner::topLeft, CompactResizeCorner::topRight,
        CompactResizeCorner::bottomLeft, CompactResizeCorner::bottomRight };
    for (int i = 0; i < 4; ++i) {
        const CompactResizeCorner corner = corners[i];
        // The host sets the resize cursor; the corner itself keeps the basic one.
        m_areas[4 + i] = new HandleArea(
            QStringLiteral("preview.compactHandles.corner.") + compactResizeCornerName(corner),
            Qt::ArrowCursor,
            [mode, corner] {
                if (mode)
                    mode->startWindowResize(corner);
            },
            [mode, corner] {
                if (mode)
                    mode->showResizeCursor(corner);
            },
            this);
    }
}

std::array<QRect, 8> CompactWindowHandles::handleRects(QSize size)
{
    const int w = size.width();
    const int h = size.height();
    const int t = kStripThickness;
    const int c = kCornerSize;
    // Clamped for a window narrower than two corners: a width of 400 leaves 400 - 52 = 348, a
    // width of 40 leaves 0 and an empty strip.
    const int alongWidth = std::max(0, w - 2 * c);
    const int alongHeight = std::max(0, h - 2 * c);
    // In a window at least 52 wide and high, the strips fill the gaps between the corners without
    // overlapping them.
    return {
        QRect(c, 0, alongWidth, t),
        QRect(c, h - t, alongWidth, t),
        QRect(0, c, t, alongHeight),
        QRect(w - t, c, t, alongHeight),
        QRect(0, 0, c, c),
        QRect(w - c, 0, c, c),
        QRect(0, h - c, c, c),
        QRect(w - c, h - c, c, c),
    };
}

void CompactWindowHandles::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const std::array<QRect, 8> rects = handleRects(size());
    QRegion handles;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        m_areas[i]->setGeometry(rects[i]);
        handles += rects[i];
    }
    // The pointer reaches whatever lies under the phone between the handles.
    setMask(handles);
}

} // namespace corvane
