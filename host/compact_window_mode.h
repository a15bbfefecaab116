#pragma once

#include "host/compact_geometry.h"

#include "embedder/standard_codec.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QMainWindow;

namespace corvane::host {

// The main window's compact mode: a frameless, see-through window without shadow that shows only
// the phone the application draws, sized in the phone's proportions, kept above other windows,
// moved and resized by the application's handles. Everything the window looked like before is
// saved on entering and given back exactly on leaving.
class CompactWindowMode : public QObject {
    Q_OBJECT
public:
    // What the window system tells; tests replace it.
    struct Environment {
        // The visible area (the screen without panels) of the window's screen, else of the
        // primary screen, else the window's own frame.
        std::function<QRectF(const QWidget* window)> visibleArea;
        // The visible area of the first screen that contains `point`, else of the window's.
        std::function<std::optional<QRectF>(const QWidget* window, QPointF point)> visibleAreaAt;
        std::function<QPointF()> mousePosition;
        // Whether the window system can show a see-through window; without it the window stays
        // opaque and the application's background shows around the phone.
        std::function<bool()> translucentWindows;
        // The screens' areas as they are now.
        std::function<QList<QRectF>()> screenAreas;
    };

    CompactWindowMode(QMainWindow& window, QWidget* view, Environment environment = {});
    ~CompactWindowMode() override;

    // Runs a window-channel call; false for a method this channel does not know.
    bool handle(const embedder::MethodCall& call);

    void enterCompact(const embedder::Value& arguments);
    void updateCompactGeometry(const embedder::Value& arguments);
    void exitCompact();
    // The menus changed: while the bar is hidden, the window takes the shortcuts of new items too.
    void refreshMenuShortcuts();
    void startCompactDrag();
    void startCompactResize(const QString& corner);
    void showResizeCursor(const QString& corner);

    [[nodiscard]] bool isCompact() const { return m_saved.has_value(); }
    [[nodiscard]] const std::optional<CompactGeometry>& geometry() const { return m_geometry; }
    [[nodiscard]] bool isTrackingDrag() const { return m_drag.has_value(); }
    [[nodiscard]] bool isTrackingResize() const { return m_resize.has_value(); }
    // The cursor shape the last showResizeCursor chose.
    [[nodiscard]] std::optional<Qt::CursorShape> resizeCursor() const { return m_resizeCursor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SavedLook {
        // The frame of the window when neither maximized nor full screen, and its state.
        QRect frame;
        Qt::WindowStates state;
        Qt::WindowFlags flags;
        QSize minimumSize;
        bool translucent;
        bool autoFillBackground;
        QPalette palette;
        bool menuBarVisible;
        std::optional<QPalette> viewPalette;
        bool viewAutoFill;
    };
    struct DragTracking {
        QPointF startOrigin;
        QPointF startMouse;
        double topSlack;
    };
    struct ResizeTracking {
        QRectF startFrame;
        double startMouseX;
        QString corner;
        QRectF visible;
        CompactGeometry geometry;
    };

    // The phone's frame is centred on `around`, by default the window's frame.
    void applyCompactGeometry(std::optional<double> scale, std::optional<QRectF> around = std::nullopt);
    void setFrame(const QRectF& frame);
    void setLook(Qt::WindowFlags flags, bool translucent);
    void raiseAndActivate();
    void endDragTracking();
    void endResizeTracking();
    void updateEventFilter();
    [[nodiscard]] QRectF visibleArea() const;
    // The scale the window's height stands for in the current shape; none without a shape.
    [[nodiscard]] std::optional<double> currentScale() const;

    QMainWindow& m_window;
    QPointer<QWidget> m_view;
    Environment m_environment;
    std::optional<SavedLook> m_saved;
    std::optional<CompactGeometry> m_geometry;
    std::optional<DragTracking> m_drag;
    std::optional<ResizeTracking> m_resize;
    std::optional<Qt::CursorShape> m_resizeCursor;
    bool m_filtering = false;
};

// Whether the running window system shows see-through windows: always on Wayland, on X11 only
// while a compositing manager runs.
[[nodiscard]] bool windowSystemHasTranslucency();

} // namespace corvane::host
