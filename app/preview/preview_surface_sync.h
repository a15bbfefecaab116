#pragma once

// Keeps the browser's surface size in step with the preview: in the desktop mode the page
// follows the pane's layout; in the phone modes the page always lays out at the phone screen's
// size whatever the pane's size. The browser applies a new size late, so after a change the
// size is sent again on a few consecutive frames.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace brisquel {
class WebViewController;
} // namespace brisquel

namespace corvane {

// Where syncs go: the browser controller in the application, a recorder in tests.
struct SurfaceSyncTarget {
    std::function<bool()> isReady;
    // Measures the view and sends its size, unless unchanged and not forced.
    std::function<void(bool force)> syncSurfaceSize;
    // Sends the given page size.
    std::function<void(QSizeF size, double devicePixelRatio)> setSurfaceSize;
};

[[nodiscard]] SurfaceSyncTarget surfaceSyncTargetOf(std::weak_ptr<brisquel::WebViewController> controller);

// Follows one shown browser view: a first show, a changed fixed size, a change of the window's
// metrics and, without a fixed size, a changed layout size each schedule syncs at frame ends.
class PreviewSurfaceSync : public QObject {
    Q_OBJECT
public:
    // `view` is the browser's view in its place; the sync lives as long as it does.
    PreviewSurfaceSync(SurfaceSyncTarget target, QWidget* view, std::optional<QSizeF> fixedSize);
    ~PreviewSurfaceSync() override;

    [[nodiscard]] const std::optional<QSizeF>& fixedSize() const { return m_fixedSize; }
    // A different fixed size sends four forced syncs on consecutive frames.
    void setFixedSize(std::optional<QSizeF> fixedSize);

    // `burstFrames` > 0 sends that many + 1 forced syncs, one per frame; 0 sends one unforced
    // sync at the end of the frame, absorbed into a sync already scheduled.
    void scheduleSync(int burstFrames = 0);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void frameStep(quint64 generation, int remaining, bool force);
    void syncPreviewSurface(bool force, quint64 generation);
    [[nodiscard]] bool isShown() const;
    void onLayout();

    SurfaceSyncTarget m_target;
    QPointer<QWidget> m_view;
    std::optional<QSizeF> m_fixedSize;
    std::optional<QSizeF> m_lastLayoutSize;
    quint64 m_generation = 0;
    bool m_scheduled = false;
    bool m_firstShowDone = false;
};

// The same burst on demand (a view-mode change): at most four syncs on consecutive frames,
// forced, unforced, unforced, forced; stops as soon as `isCancelled` answers true.
QCoro::Task<> burstSyncPreviewSurface(SurfaceSyncTarget target, QPointer<QWidget> element,
    std::function<bool()> isCancelled, std::optional<QSizeF> fixedSize);

} // namespace corvane
