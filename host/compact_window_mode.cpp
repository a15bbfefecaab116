#include "host/compact_window_mode.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace corvane::host {

namespace {

QRectF defaultVisibleArea(const QWidget* window)
{
    if (QScreen* screen = window->screen())
        return screen->availableGeometry();
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary->availableGeometry();
    return window->geometry();
}

std::optional<QRectF> defaultVisibleAreaAt(const QWidget* window, QPointF point)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (QRectF(screen->geometry()).contains(point))
            return QRectF(screen->availableGeometry());
    }
    if (QScreen* screen = window->screen())
        return QRectF(screen->availableGeometry());
    return std::nullopt;
}

QRect toPixels(const QRectF& frame)
{
    return QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
}

QSize toPixels(const QSizeF& size) { return QSize(qCeil(size.width()), qCeil(size.height())); }

Qt::CursorShape resizeCursorFor(const QString& corner)
{
    // Exact names only; any other text reads as the bottom-right corner.
    if (corner == QLatin1String("topRight") || corner == QLatin1String("bottomLeft"))
        return Qt::SizeBDiagCursor;
    return Qt::SizeFDiagCursor;
}

// Actions of the menu bar and its menus, so they keep their shortcuts while the bar is hidden.
QList<QAction*> menuBarActions(QMenuBar* bar)
{
    QList<QAction*> actions;
    std::function<void(QWidget*)> collect = [&](QWidget* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                collect(action->menu());
            else if (!action->isSeparator())
                actions << action;
        }
    };
    collect(bar);
    return actions;
}

} // namespace

bool windowSystemHasTranslucency()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // A compositing manager owns the selection named after the screen it composites.
    const QByteArray name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool composited = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return composited;
}

CompactWindowMode::CompactWindowMode(QMainWindow& window, QWidget* view, Environment environment)
    : QObject(&window)
    , m_window(window)
    , m_view(view)
    , m_environment(std::move(environment))
{
    if (!m_environment.visibleArea)
        m_environment.visibleArea = defaultVisibleArea;
    if (!m_environment.visibleAreaAt)
        m_environment.visibleAreaAt = defaultVisibleAreaAt;
    if (!m_environment.mousePosition)
        m_environment.mousePosition = [] { return QPointF(QCursor::pos()); };
    if (!m_environment.translucentWindows)
        m_environment.translucentWindows = windowSystemHasTranslucency;
    if (!m_environment.screenAreas) {
        m_environment.screenAreas = [] {
            QList<QRectF> areas;
            for (const QScreen* screen : QGuiApplication::screens())
                areas << QRectF(screen->geometry());
            return areas;
        };
    }
}

CompactWindowMode::~CompactWindowMode()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

bool CompactWindowMode::handle(const embedder::MethodCall& call)
{
    // Anything but a map counts as an empty one.
    const embedder::Value arguments
        = call.arguments.isMap() ? call.arguments : embedder::Value(embedder::ValueMap {});
    const QString corner = arguments[u"corner"].stringValue().value_or(QStringLiteral("bottomRight"));
    const QString& method = call.method;
    if (method == QLatin1String("enterCompact"))
        enterCompact(arguments);
    else if (method == QLatin1String("updateCompactGeometry"))
        updateCompactGeometry(arguments);
    else if (method == QLatin1String("exitCompact"))
        exitCompact();
    else if (method == QLatin1String("startDrag"))
        startCompactDrag();
    else if (method == QLatin1String("startResize"))
        startCompactResize(corner);
    else if (method == QLatin1String("showResizeCursor"))
        showResizeCursor(corner);
    else
        return false;
    return true;
}

QRectF CompactWindowMode::visibleArea() const { return m_environment.visibleArea(&m_window); }

std::optional<double> CompactWindowMode::currentScale() const
{
    if (!m_geometry)
        return std::nullopt;
    return scaleOfHeight(*m_geometry, m_window.geometry().height());
}

void CompactWindowMode::enterCompact(const embedder::Value& arguments)
{
    const std::optional<CompactGeometry> geometry = readCompactGeometry(arguments);
    if (!geometry)
        return;
    if (isCompact()) {
        // Already compact: keep the phone's size in the new shape; the look, the minimum size
        // and the window's place in the stack stay as they are.
        const std::optional<double> scale = currentScale();
        m_geometry = geometry;
        applyCompactGeometry(scale);
        return;
    }
    const Qt::WindowStates state = m_window.windowState();
    const bool enlarged = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    m_saved = SavedLook {
        .frame = enlarged ? m_window.normalGeometry() : m_window.geometry(),
        .state = state,
        .flags = m_window.windowFlags(),
        .minimumSize = m_window.minimumSize(),
        .translucent = m_window.testAttribute(Qt::WA_TranslucentBackground),
        .autoFillBackground = m_window.autoFillBackground(),
        .palette = m_window.palette(),
        .menuBarVisible = m_window.menuWidget() && m_window.menuWidget()->isVisibleTo(&m_window),
        .viewPalette = m_view ? std::optional<QPalette>(m_view->palette()) : std::nullopt,
        .viewAutoFill = m_view && m_view->autoFillBackground(),
    };
    m_geometry = geometry;

    // The application draws the phone's chrome itself; the window adds no frame, no shadow and
    // no menu bar (whose shortcuts stay on the window), and stays beside the user's editor.
    if (QMenuBar* bar = m_window.menuBar()) {
        m_window.addActions(menuBarActions(bar));
        bar->hide();
    }
    const bool translucent = m_environment.translucentWindows();
    m_window.setAutoFillBackground(false);
    if (m_view && translucent) {
        m_view->setAutoFillBackground(false);
        QPalette clear = m_view->palette();
        clear.setColor(QPalette::Window, Qt::transparent);
        m_view->setPalette(clear);
    }
    setLook(Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowStaysOnTopHint,
        translucent);

    // A maximized or full-screen window would keep the whole screen whatever frame it is given.
    // The phone is centred where the large window was; the window manager may take a while to
    // report the smaller frame, so that centre is not read back from it.
    const QRectF current = m_window.geometry();
    if (enlarged)
        m_window.setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    m_window.setMinimumSize(toPixels(geometry->minimumWindowSize()));
    applyCompactGeometry(enteringScale(*geometry, current, visibleArea()), current);
    raiseAndActivate();
}

void CompactWindowMode::updateCompactGeometry(const embedder::Value& arguments)
{
    const std::optional<CompactGeometry> geometry = readCompactGeometry(arguments);
    if (!geometry)
        return;
    // The scale comes from the old shape, so the phone keeps its size in the new one.
    const std::optional<double> scale = currentScale();
    m_geometry = geometry;
    if (!isCompact())
        return;
    m_window.setMinimumSize(toPixels(geometry->minimumWindowSize()));
    applyCompactGeometry(scale);
}

void CompactWindowMode::refreshMenuShortcuts()
{
    if (!m_saved)
        return;
    // Actions the window has already are not added twice; removed items left with their menus.
    if (QMenuBar* bar = m_window.menuBar())
        m_window.addActions(menuBarActions(bar));
}

void CompactWindowMode::exitCompact()
{
    endResizeTracking();
    endDragTracking();
    if (!m_saved)
        return;
    const SavedLook saved = *m_saved;
    m_saved.reset();
    m_geometry.reset();

    m_window.setAutoFillBackground(saved.autoFillBackground);
    m_window.setPalette(saved.palette);
    if (m_view) {
        if (saved.viewPalette)
            m_view->setPalette(*saved.viewPalette);
        m_view->setAutoFillBackground(saved.viewAutoFill);
    }
    setLook(saved.flags, saved.translucent);
    if (QMenuBar* bar = m_window.menuBar()) {
        for (QAction* action : menuBarActions(bar))
            m_window.removeAction(action);
        bar->setVisible(saved.menuBarVisible);
    }
    m_window.setMinimumSize(saved.minimumSize);
    // The screen the window came from may have gone while it was compact (a monitor unplugged):
    // it comes back where a screen shows it, not where nobody could reach it.
    QRect frame = saved.frame;
    const QList<QRectF> screens = m_environment.screenAreas();
    const bool shown = std::any_of(
        screens.begin(), screens.end(), [&](const QRectF& screen) { return screen.intersects(frame); });
    if (!shown)
        frame = toPixels(clampToVisible(frame, visibleArea()));
    m_window.setGeometry(frame);
    // The frame first: a window maximized again returns to it when the user restores it.
    if (saved.state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        m_window.setWindowState(saved.state);
    raiseAndActivate();
}

void CompactWindowMode::applyCompactGeometry(std::optional<double> scale, std::optional<QRectF> around)
{
    if (!m_geometry)
        return;
    const QRectF visible = visibleArea();
    setFrame(constrainedCompactFrame(
        compactFrame(*m_geometry, around.value_or(m_window.geometry()), visible, scale), visible,
        m_geometry->topSlack()));
}

void CompactWindowMode::setFrame(const QRectF& frame)
{
    m_window.setGeometry(toPixels(frame));
    m_window.repaint();
}

void CompactWindowMode::setLook(Qt::WindowFlags flags, bool translucent)
{
    const bool visible = m_window.isVisible();
    // A see-through window needs its native window made anew, which the change of flags does;
    // so the attribute goes first.
    m_window.setAttribute(Qt::WA_TranslucentBackground, translucent);
    if (m_window.windowFlags() != flags)
        m_window.setWindowFlags(flags);
    if (visible && !m_window.isVisible())
        m_window.show();
}

void CompactWindowMode::raiseAndActivate()
{
    m_window.raise();
    m_window.activateWindow();
}

void CompactWindowMode::startCompactDrag()
{
    if (!m_geometry)
        return;
    endDragTracking();
    m_drag = DragTracking {
        .startOrigin = m_window.geometry().topLeft(),
        .startMouse = m_environment.mousePosition(),
        .topSlack = m_geometry->topSlack(),
    };
    updateEventFilter();
}

void CompactWindowMode::startCompactResize(const QString& corner)
{
    if (!m_geometry)
        return;
    endResizeTracking();
    m_resize = ResizeTracking {
        .startFrame = m_window.geometry(),
        .startMouseX = m_environment.mousePosition().x(),
        .corner = corner,
        .visible = visibleArea(),
        .geometry = *m_geometry,
    };
    updateEventFilter();
}

void CompactWindowMode::showResizeCursor(const QString& corner)
{
    if (!m_geometry)
        return;
    m_resizeCursor = resizeCursorFor(corner);
    // Qt has no current cursor of its own: the one shown is that of the widget under the pointer,
    // which is the handle the pointer entered.
    QWidget* under = QApplication::widgetAt(m_environment.mousePosition().toPoint());
    if (under && under->window() == &m_window)
        under->setCursor(*m_resizeCursor);
}

void CompactWindowMode::endDragTracking()
{
    m_drag.reset();
    updateEventFilter();
}

void CompactWindowMode::endResizeTracking()
{
    m_resize.reset();
    updateEventFilter();
}

void CompactWindowMode::updateEventFilter()
{
    // Like a local event monitor: every mouse event of the application passes by while tracking.
    const bool wanted = m_drag || m_resize;
    if (wanted == m_filtering)
        return;
    m_filtering = wanted;
    if (wanted)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool CompactWindowMode::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonRelease) {
        if (mouse->button() == Qt::LeftButton) {
            endDragTracking();
            endResizeTracking();
        }
        return false;
    }
    // Each mouse event reaches a native window first and then the widget under it: act on it
    // once, at the window, and swallow it there so no widget sees the tracked moves.
    if (!watched->isWindowType() || !(mouse->buttons() & Qt::LeftButton))
        return false;
    const QPointF position = mouse->globalPosition();
    if (m_drag) {
        const std::optional<QRectF> visible = m_environment.visibleAreaAt(&m_window, position);
        const QPointF origin
            = draggedOrigin(m_drag->startOrigin, m_drag->startMouse, position, visible, m_drag->topSlack);
        m_window.move(qRound(origin.x()), qRound(origin.y()));
    }
    if (m_resize) {
        const ResizeTracking& r = *m_resize;
        setFrame(constrainedCompactFrame(
            resizedFrame(r.geometry, r.startFrame, r.startMouseX, position.x(), r.corner, r.visible),
            r.visible, r.geometry.topSlack()));
    }
    return true;
}

} // namespace corvane::host
