/*
 * Shows the browser session's view as a phone or a desktop page and arranges the bars, overlay and
 * toast around it. Session changes go straight to rebuild(), and mode changes reach it through
 * onModeChanged(); rebuild() hands the current values to the child widgets, then runs relayout()
 * and attachBrowser(). That order matters: relayout() sets the surface's box and m_pageScale, and
 * attachBrowser() fits the browser's view to both. The process and the mode controller are read
 * through the session, so swapping either there changes what the rest of the pane sees.
 */
#include "app/preview/preview_pane.h"

#include "app/preview/compact_window_handles.h"
#include "app/preview/frame_callbacks.h"
#include "app/preview/phone_chrome.h"
#include "app/preview/preview_bars.h"
#include "app/preview/preview_status_overlay.h"
#include "app/preview/preview_surface_sync.h"
#include "app/preview/registration_code_toast.h"
#include "app/util/async.h"
#include "packages/brisquel/lib/page_zoom.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace corvane {

namespace {

using tovril::Brightness;

constexpr double kPhoneSpacing = 16;
constexpr double kCompactSpacing = 40;
constexpr double kCompactGap = 10;
constexpr double kToastInset = 12;
constexpr double kToastTop = 32;
// The same colour as the status overlay's own fill; keep the two equal, or the surface and the
// overlay above it differ.
const QColor kPlaceholderColor(0x12, 0x12, 0x2A);

} // namespace

// --- PreviewSurface
// --------------------------------------------------------------------------

PreviewSurface::PreviewSurface(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("preview.surface"));
    // Qt does not clear the background of an opaque widget, so paintEvent() must cover the whole
    // rectangle in both of its branches.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewSurface::setLook(bool phone, Brightness brightness, bool showsBrowser)
{
    // attachBrowser() calls this on every rebuild, so an unchanged look must not cost a repaint.
    if (phone == m_phone && brightness == m_brightness && showsBrowser == m_showsBrowser)
        return;
    m_phone = phone;
    m_brightness = brightness;
    m_showsBrowser = showsBrowser;
    update();
}

void PreviewSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_showsBrowser) {
        painter.fillRect(rect(), kPlaceholderColor);
        return;
    }
    // The backdrop behind the page: two physical pixels in from the phone's
    // screen edge.
    painter.fillRect(rect(), kPlaceholderColor);
    // Two physical pixels in logical units: at a device pixel ratio of 2 the inset is 1. The strip
    // this leaves keeps the placeholder colour from the fill before it.
    const double inset = m_phone ? 2 / devicePixelRatioF() : 0;
    painter.fillRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
        m_brightness == Brightness::dark ? Qt::black : Qt::white);
}

// --- PreviewPane
// -----------------------------------------------------------------------------

PreviewPane::PreviewPane(PreviewProcessView& process, PreviewModeController& previewMode, bool isStarting,
    PreviewPaneOptions options, QWidget* parent)
    : PreviewPaneWidget(parent)
    , m_session(new PreviewBrowserSession(process, previewMode, std::move(options.manager), this))
    , m_lastViewMode(previewMode.viewMode())
{
    setObjectName(QStringLiteral("preview.pane"));
    // The callbacks ask the session for its controller when they run, so the header keeps working
    // after setPreviewMode() without being rebuilt. The explicit `this->` is needed because the
    // constructor's parameter hides the method of the same name.
    PreviewBarCallbacks header {
        .onBrightness = [this](Brightness b) { this->previewMode().setPreviewBrightness(b); },
        .onViewMode = [this](PreviewViewMode m) { this->previewMode().setViewMode(m); },
        .onToggle = [this] { this->previewMode().toggleMinimized(); },
    };
    m_hero = new PreviewHeroGradient(isStarting, this);
    m_header = new PreviewHeaderBar(
        previewMode.previewBrightness(), previewMode.viewMode(), previewMode.minimized(), header, this);
    m_frame = new PhoneDeviceFrame(this);
    m_frame->setObjectName(QStringLiteral("preview.phone"));
    m_surface = new PreviewSurface(this);
    m_overlay = new PreviewStatusOverlay(m_surface);
    m_border = new PhoneScreenBorder(this);
    m_border->setObjectName(QStringLiteral("preview.screenBorder"));
    rebuildCompactBar();
    rebuildCompactHandles();
    // Must come after m_hero is made, because a change to true calls startingChanged(), which uses
    // it. With false nothing happens, as that is already the base class's value.
    setStarting(isStarting);

    // Connected only once the child widgets exist, since rebuild() touches them without null
    // checks.
    connect(m_session, &PreviewBrowserSession::changed, this, [this] { rebuild(); });
    listenToPreviewMode();
    rebuild();
}

// The session is a child of the pane, so it is deleted after this body, when the pane's own
// members are already gone. A `changed` arriving then would run rebuild() on them, hence both
// connections are cut here.
PreviewPane::~PreviewPane()
{
    disconnect(m_modeConnection);
    // The session closes its browser as it goes, after the pane has stopped drawing.
    disconnect(m_session, nullptr, this, nullptr);
}

void PreviewPane::listenToPreviewMode()
{
    m_modeConnection = connect(&previewMode(), &ChangeNotifier::changed, this, [this] { onModeChanged(); });
}

// The compact bar takes the process's status in its constructor, so it has to be made again after
// the session has the new process. The new bar starts hidden and without a place; the rebuild that
// follows gives it both visibility and geometry.
void PreviewPane::setProcess(PreviewProcessView& process)
{
    if (&process == &this->process())
        return;
    m_session->setProcess(process);
    rebuildCompactBar();
    rebuild();
}

// The old controller is disconnected before the session switches, and the new one is connected
// after it, because listenToPreviewMode() reads the controller from the session. The handles are
// bound to a controller when built and so are replaced. The last call treats the swap as a mode
// change, which also asks for a surface sync if the view mode differs.
void PreviewPane::setPreviewMode(PreviewModeController& previewMode)
{
    if (&previewMode == &this->previewMode())
        return;
    disconnect(m_modeConnection);
    m_session->setPreviewMode(previewMode);
    listenToPreviewMode();
    rebuildCompactHandles();
    onModeChanged();
}

// The gradient is hidden in the compact window, so it is not animated there. rebuild() applies the
// same condition when the window mode changes; keep the two alike.
void PreviewPane::startingChanged() { m_hero->setAnimate(isStarting() && !previewMode().compactWindow()); }

void PreviewPane::showEvent(QShowEvent* event)
{
    PreviewPaneWidget::showEvent(event);
    // The preview is on screen: its browser will be wanted as soon as the project's app runs. The
    // engine starts once the frame that shows the pane is out (measured: started in the same turn,
    // its load held the window until the load ended).
    runAfterFrame(this, [this] { m_session->startBridge(); });
}

// --- What the preview-mode controller says
// ---------------------------------------------------

void PreviewPane::onModeChanged()
{
    // The new view mode is laid out before the sync is requested, so the burst starts with the
    // view attached and at its new size. Changes that keep the view mode, such as another
    // orientation, skip the burst and pass their new fixed size on through attachBrowser().
    if (previewMode().viewMode() != m_lastViewMode) {
        m_lastViewMode = previewMode().viewMode();
        rebuild();
        requestSurfaceSync();
    }
    rebuild();
}

void PreviewPane::requestSurfaceSync()
{
    // Without a live controller and an attached view there is nothing to sync, and the generation
    // stays as it was.
    if (!controller() || !controller()->value() || !m_attachedView)
        return;
    // Each request makes the earlier ones stale. If a burst started as generation 3 is still
    // running when the mode changes again, the counter becomes 4 and the first burst's check turns
    // true. The check also turns true once the pane is gone, which the QPointer detects, because
    // nothing here waits for the task.
    const quint64 generation = ++m_syncGeneration;
    QPointer<PreviewPane> self(this);
    const bool desktop = previewMode().viewMode() == PreviewViewMode::desktop;
    startWithoutWaiting(burstSyncPreviewSurface(
                            surfaceSyncTargetOf(controller()), QPointer<QWidget>(m_attachedView.data()),
                            [self, generation] { return !self || self->m_syncGeneration != generation; },
                            desktop ? std::nullopt : std::optional(phoneScreenSize())),
        QStringLiteral("PreviewPane"));
}

// --- What the pane shows
// ---------------------------------------------------------------------

QSizeF PreviewPane::phoneScreenSize() const { return previewPhoneScreenSize(previewMode().orientation()); }

// Deletes the present bar at once, so it must not be called from one of that bar's own callbacks;
// on the first call the pointer is null and the delete does nothing. The toggle calls expand()
// rather than toggleMinimized(), as the bar is shown only in the compact window.
void PreviewPane::rebuildCompactBar()
{
    delete m_compactBar;
    m_compactBar = new CompactControlBar(process().status(), previewMode().viewMode(),
        previewMode().previewBrightness(),
        { .onBrightness = [this](Brightness b) { previewMode().setPreviewBrightness(b); },
            .onViewMode = [this](PreviewViewMode m) { previewMode().setViewMode(m); },
            .onToggle = [this] { previewMode().expand(); } },
        this);
    m_compactBar->hide();
}

void PreviewPane::rebuildCompactHandles()
{
    delete m_compactHandles;
    m_compactHandles = new CompactWindowHandles(previewMode(), this);
    m_compactHandles->hide();
}

void PreviewPane::attachBrowser()
{
    // A browser that is not ready counts as no view. The old view is then hidden but stays a child
    // of the surface, so when the same one is ready again it only needs to be shown.
    brisquel::WebView* view = isBrowserReady() ? controller()->view() : nullptr;
    if (m_attachedView && m_attachedView != view)
        m_attachedView->hide();
    if (!view) {
        m_surface->setLook(
            previewMode().viewMode() != PreviewViewMode::desktop, previewMode().previewBrightness(), false);
        return;
    }
    const bool desktop = previewMode().viewMode() == PreviewViewMode::desktop;
    const std::optional<QSizeF> fixed = desktop ? std::nullopt : std::optional(phoneScreenSize());
    // Reparenting hides a widget and puts it above its new siblings. That is why show() follows
    // below, and why the overlay is raised again after it.
    if (view->parentWidget() != m_surface) {
        view->setParent(m_surface);
        m_attachedView = view;
    }
    view->setFixedSurfaceSize(fixed);
    view->setGeometry(m_surface->rect());
    view->setPageScale(m_pageScale);
    view->show();
    m_overlay->raise();
    // The QPointer turns null when the sync object is destroyed, and the next call then makes one
    // for the current view. While it lives, only its fixed size is updated; no value means the
    // desktop page, which follows the pane's size.
    if (!m_surfaceSync)
        m_surfaceSync = new PreviewSurfaceSync(surfaceSyncTargetOf(controller()), view, fixed);
    else
        m_surfaceSync->setFixedSize(fixed);
    m_surface->setLook(!desktop, previewMode().previewBrightness(), true);
}

// Brings the whole pane in line with the current state and can be called at any time after
// construction. The header and gradient are visible exactly when the compact bar is not.
void PreviewPane::rebuild()
{
    const bool compact = previewMode().compactWindow();
    m_header->setValues(
        previewMode().previewBrightness(), previewMode().viewMode(), previewMode().minimized());
    m_header->setVisible(!compact);
    m_hero->setVisible(!compact);
    m_hero->setAnimate(isStarting() && !compact);
    m_compactBar->setValues(previewMode().previewBrightness(), previewMode().viewMode());
    m_compactBar->setVisible(compact);

    m_overlay->setInputs(process().phase(), errorText(), isWaiting());

    const std::optional<QString>& code = process().registrationCode();
    if (code && !m_toast) {
        m_toast = new RegistrationCodeToast(
            *code, [this] { process().dismissRegistrationCode(); }, this);
        m_toast->show();
    } else if (code) {
        m_toast->setCode(*code);
    } else if (m_toast) {
        // Deleted later because the code may have been cleared by the toast's own dismiss
        // callback, which would still be on the stack. The pointer is cleared now so that
        // relayout() no longer places the toast.
        m_toast->deleteLater();
        m_toast = nullptr;
    }
    relayout();
    attachBrowser();
}

void PreviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Must run before the view is resized, as it gives the surface the rectangle the view is to
    // fill.
    relayout();
    if (m_attachedView && m_attachedView->parentWidget() == m_surface)
        m_attachedView->setGeometry(m_surface->rect());
}

void PreviewPane::relayout()
{
    const bool compact = previewMode().compactWindow();
    const bool phone = previewMode().viewMode() != PreviewViewMode::desktop;
    const QSizeF screen = phoneScreenSize();
    QRectF body;
    QRectF toastBand;
    if (compact) {
        // The compact layout is measured from the bottom: the bar first, then the body above it.
        // With barTop at 700 the body is 700 - 10 - 40 = 650 high and runs from 40 to 690, which
        // leaves the gap of 10.
        const double barTop = height() - kCompactSpacing - CompactControlBar::kHeight;
        body = QRectF(kCompactSpacing, kCompactSpacing, width() - 2 * kCompactSpacing,
            barTop - kCompactGap - kCompactSpacing);
        m_compactBar->setGeometry(
            QRectF(kCompactSpacing, barTop, width() - 2 * kCompactSpacing, CompactControlBar::kHeight)
                .toRect());
    } else {
        m_header->setGeometry(0, 0, width(), PreviewHeaderBar::kHeight);
        // A pane lower than the header gets an empty body instead of one with a negative height.
        body = QRectF(
            0, PreviewHeaderBar::kHeight, width(), std::max(0, height() - PreviewHeaderBar::kHeight));
        m_hero->setGeometry(body.toRect());
    }

    if (phone) {
        // The compact body is already inset by kCompactSpacing, so the phone gets no further
        // margin there.
        const double spacing = compact ? 0 : kPhoneSpacing;
        PhoneViewportGeometry geometry
            = phoneViewportGeometry(body.size(), screen, QMarginsF(spacing, spacing, spacing, spacing));
        // The geometry was computed from the body's size alone and so starts at the origin; this
        // moves it to the body's place in the pane.
        geometry.frame.translate(body.topLeft());
        geometry.screen.translate(body.topLeft());
        // Whole pixels for the page's widget, of a shape in which the zoomed page sees the
        // phone screen's width and height both; the page's scale follows the width it got.
        const QRect screenPixels(
            QPoint(int(std::round(geometry.screen.left())), int(std::round(geometry.screen.top()))),
            brisquel::pagePixelSize(screen, geometry.scale));
        // Taken from the whole-pixel width, not from geometry.scale: a screen 390 wide that gets
        // 293 pixels has a scale of 293 / 390, about 0.7513, where the unrounded 292.5 would give
        // 0.75.
        m_pageScale = screenPixels.width() / screen.width();
        m_frameRect = geometry.frame;
        m_frame->place(geometry.frame, geometry.scale, screen.width() > screen.height());
        m_frame->show();
        m_surface->setGeometry(screenPixels);
        // Built from a size alone, so it is in the widget's own coordinates. The same region suits
        // the browser's view because the view fills the surface.
        const QRegion mask = phoneScreenMask(screenPixels.size(), geometry.scale);
        m_surface->setMask(mask);
        if (m_attachedView)
            m_attachedView->setMask(mask);
        m_border->place(QRectF(screenPixels), geometry.scale);
        m_border->show();
        toastBand = compact ? geometry.frame : body;
        // The frameless compact window moves and resizes by the phone's bezel.
        m_compactHandles->setGeometry(geometry.frame.toAlignedRect());
        m_compactHandles->setVisible(compact);
    } else {
        // Undoes everything the phone branch sets. A mask left behind would go on clipping the
        // desktop page to the phone's shape.
        m_pageScale = 1;
        m_frameRect = QRectF();
        m_frame->hide();
        m_border->hide();
        m_compactHandles->hide();
        m_surface->clearMask();
        if (m_attachedView)
            m_attachedView->clearMask();
        m_surface->setGeometry(body.toRect());
        toastBand = body;
    }
    m_overlay->setGeometry(m_surface->rect());

    // Z-order, bottom to top: gradient, phone, surface, screen border, toast,
    // bars.
    m_frame->raise();
    // Each raise puts its widget on top of those before it, so the sequence is the stacking order.
    // The gradient is not raised and therefore stays at the bottom.
    m_surface->raise();
    m_border->raise();
    m_compactHandles->raise();
    if (m_toast) {
        // Narrow bands shrink the toast: a band 300 wide leaves 300 - 2 * 12 = 276, used unless
        // the toast's maximum is smaller. A band under 24 gives a width of 0, not a negative one.
        const double bandWidth = std::max(0.0, toastBand.width() - 2 * kToastInset);
        const int toastWidth = int(std::min<double>(RegistrationCodeToast::kMaxWidth, bandWidth));
        const int toastHeight = m_toast->sizeHint().height();
        m_toast->setGeometry(int(std::round(toastBand.center().x() - toastWidth / 2.0)),
            int(std::round(toastBand.top() + kToastTop)), toastWidth, toastHeight);
        m_toast->raise();
    }
    m_header->raise();
    m_compactBar->raise();
}

// The builder keeps references to the process and the controller, so both must outlive it and the
// panes it makes; the options are copied. Each call returns a new pane without a parent, which the
// caller must take over, and in the not-starting state until setStarting() says otherwise.
std::function<PreviewPaneWidget*()> previewPaneBuilder(
    PreviewProcessView& process, PreviewModeController& previewMode, PreviewPaneOptions options)
{
    return [&process, &previewMode, options]() -> PreviewPaneWidget* {
        return new PreviewPane(process, previewMode, false, options);
    };
}

} // namespace corvane
