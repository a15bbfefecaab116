/*
 * Keeps a browser surface's size matched to its view by turning show, resize and screen-change
 * events into size updates sent at frame ends. Event handlers and setFixedSize go through
 * scheduleSync, which starts a chain of frameStep calls, and each step hands over to
 * syncPreviewSurface. A generation number ties a chain to the request that started it, so a newer
 * request silently ends the older chain. burstSyncPreviewSurface is a separate coroutine that
 * sends a similar burst without this shared state and asks its caller whether to go on.
 */
#include "app/preview/preview_surface_sync.h"

#include "app/preview/frame_callbacks.h"
#include "packages/brisquel/lib/webview.h"

#include <QEvent>

namespace corvane {

SurfaceSyncTarget surfaceSyncTargetOf(std::weak_ptr<brisquel::WebViewController> controller)
{
    // Each callback locks the weak pointer anew, so the target never keeps the controller alive
    // between calls. Once the controller is gone, isReady answers false and the two senders do
    // nothing.
    return SurfaceSyncTarget {
        .isReady =
            [controller] {
                const auto current = controller.lock();
                return current && current->value();
            },
        .syncSurfaceSize =
            [controller](bool force) {
                if (const auto current = controller.lock())
                    current->syncSurfaceSize(force);
            },
        .setSurfaceSize =
            [controller](QSizeF size, double ratio) {
                if (const auto current = controller.lock())
                    current->setSurfaceSize(size, ratio);
            },
    };
}

PreviewSurfaceSync::PreviewSurfaceSync(
    SurfaceSyncTarget target, QWidget* view, std::optional<QSizeF> fixedSize)
    : QObject(view)
    , m_target(std::move(target))
    , m_view(view)
    , m_fixedSize(fixedSize)
{
    view->installEventFilter(this);
    // A view that is already visible has had its Show event before the filter was installed, so
    // the first-show step is done here instead.
    if (view->isVisible()) {
        m_firstShowDone = true;
        if (!m_fixedSize)
            m_lastLayoutSize = QSizeF(view->size());
        scheduleSync(m_fixedSize ? 2 : 0);
    }
}

PreviewSurfaceSync::~PreviewSurfaceSync()
{
    if (m_view)
        m_view->removeEventFilter(this);
}

bool PreviewSurfaceSync::isShown() const { return m_view && m_view->isVisible(); }

void PreviewSurfaceSync::setFixedSize(std::optional<QSizeF> fixedSize)
{
    if (fixedSize == m_fixedSize)
        return;
    m_fixedSize = fixedSize;
    // The layout size is measured afresh when the page follows the layout again.
    m_lastLayoutSize.reset();
    if (!m_fixedSize && m_view)
        m_lastLayoutSize = QSizeF(m_view->size());
    scheduleSync(3);
}

bool PreviewSurfaceSync::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::Show:
            if (!m_firstShowDone) {
                m_firstShowDone = true;
                if (!m_fixedSize)
                    m_lastLayoutSize = QSizeF(m_view->size());
                scheduleSync(m_fixedSize ? 2 : 0);
            }
            break;
        case QEvent::Resize:
            // The filter sees the event before the view handles it, but QWidget has already stored
            // the new size, so onLayout can read it.
            onLayout();
            break;
        case QEvent::ScreenChangeInternal:
            scheduleSync();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PreviewSurfaceSync::onLayout()
{
    // Before the first show, sizes are ignored because the Show branch measures the view itself.
    if (m_fixedSize || !m_view || !m_firstShowDone)
        return;
    const QSizeF size(m_view->size());
    if (m_lastLayoutSize == size)
        return;
    m_lastLayoutSize = size;
    scheduleSync();
}

void PreviewSurfaceSync::scheduleSync(int burstFrames)
{
    // A plain request while a sync is pending is absorbed: the pending one reads the sizes when
    // it runs.
    if (m_scheduled && burstFrames == 0)
        return;
    // Raising the generation makes a pending chain stop at its next step. For example,
    // setFixedSize during a three-frame show burst drops what is left of it and starts four new
    // frames.
    const quint64 generation = ++m_generation;
    m_scheduled = true;
    const int frames = burstFrames > 0 ? burstFrames + 1 : 1;
    const bool force = burstFrames > 0;
    runAfterFrame(this, [this, generation, frames, force] { frameStep(generation, frames, force); });
}

void PreviewSurfaceSync::frameStep(quint64 generation, int remaining, bool force)
{
    if (generation != m_generation)
        return;
    // Cleared before the last sync runs, so a resize caused by that sync can schedule another one
    // instead of being absorbed.
    m_scheduled = remaining > 1;
    if (!isShown()) {
        m_scheduled = false;
        return;
    }
    syncPreviewSurface(force, generation);
    if (remaining > 1)
        runAfterFrame(
            this, [this, generation, remaining, force] { frameStep(generation, remaining - 1, force); });
}

void PreviewSurfaceSync::syncPreviewSurface(bool force, quint64 generation)
{
    if (!isShown() || generation != m_generation || !m_target.isReady || !m_target.isReady())
        return;
    if (m_fixedSize)
        m_target.setSurfaceSize(*m_fixedSize, m_view->devicePixelRatioF());
    else
        m_target.syncSurfaceSize(force);
}

QCoro::Task<> burstSyncPreviewSurface(SurfaceSyncTarget target, QPointer<QWidget> element,
    std::function<bool()> isCancelled, std::optional<QSizeF> fixedSize)
{
    // The lambdas capture by reference safely across the awaits, since the parameters and locals
    // live in the coroutine's own frame.
    const auto shown = [&] { return element && element->isVisible(); };
    const auto sync = [&](bool force) {
        if (!target.isReady() || !shown() || isCancelled())
            return;
        if (fixedSize)
            target.setSurfaceSize(*fixedSize, element->devicePixelRatioF());
        else
            target.syncSurfaceSize(force);
    };
    if (!target.isReady() || !shown())
        co_return;
    co_await endOfFrame();
    if (isCancelled())
        co_return;
    sync(true);
    for (int i = 0; i < 3; ++i) {
        if (isCancelled())
            co_return;
        co_await endOfFrame();
        if (isCancelled())
            co_return;
        sync(i == 2);
    }
}

} // namespace corvane
