#include "app/preview/preview_pane.h"

#include "app/preview/compact_window_handles.h"
#include "app/preview/frame_callbacks.h"
#include "app/preview/phone_chrome.h"
#include "app/preview/preview_bars.h"
#include "app/preview/preview_page_scripts.h"
#include "app/preview/preview_status_overlay.h"
#include "app/preview/preview_surface_sync.h"
#include "app/preview/registration_code_toast.h"
#include "app/util/async.h"
#include "app/util/clock.h"
#include "app/util/failure.h"
#include "embedder/time_limit.h"
#include "packages/brisquel/lib/page_zoom.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace corvane {

namespace {

using brisquel::WebViewController;
using tovril::Brightness;

constexpr double kPhoneSpacing = 16;
constexpr double kCompactSpacing = 40;
constexpr double kCompactGap = 10;
constexpr double kToastInset = 12;
constexpr double kToastTop = 32;
const QColor kPlaceholderColor(0x12, 0x12, 0x2A);

const QString kDegradedText = QStringLiteral("The project failed to build, so the server is not running. "
                                             "The server log has the errors — it starts again "
                                             "as soon as the project builds.");

std::optional<QString> s_lastProjectPath;

std::optional<QUrl> parsedUrl(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// The runner is local, yet only web addresses are ever loaded into the browser.
QUrl previewAddress(const std::optional<QString>& text)
{
    if (const std::optional<QUrl> url = parsedUrl(text))
        return *url;
    throw PlainException(text ? QStringLiteral("The preview address is not a web address: %1").arg(*text)
                              : QStringLiteral("The runner reported no address for the preview."));
}

QString originOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::StripTrailingSlash);
}

bool isTrue(const embedder::Value& value)
{
    return value == embedder::Value(true) || value == embedder::Value(QStringLiteral("true"));
}

// A look at the page that ran out of time.
class PageDidNotAnswer : public PlainException {
public:
    PageDidNotAnswer()
        : PlainException(QStringLiteral("The preview's page did not answer in time."))
    {
    }
};

// The page's answer to `code`. A page whose renderer hangs (a script that never yields) never
// answers, so each look at it ends on a limit of its own; the waits around it count a look that
// ran out as one that failed.
QCoro::Task<embedder::Value> evaluateWithinLimit(std::shared_ptr<WebViewController> controller, QString code)
{
    return embedder::withinTimeLimit(controller->evaluateJavascript(std::move(code)),
        PreviewPane::kEvaluationTimeLimit, [] { return std::make_exception_ptr(PageDidNotAnswer()); });
}

// Whether the client app has started in the page: up to 40 looks, 200 ms apart.
QCoro::Task<bool> waitForFlutterMain(std::shared_ptr<WebViewController> controller,
    std::function<bool()> isCancelled, QString readiness = QString::fromLatin1(kPreviewReadinessExpression))
{
    for (int attempt = 0; attempt < PreviewPane::kAttempts; ++attempt) {
        if (isCancelled())
            co_return false;
        bool started = false;
        try {
            started = isTrue(co_await evaluateWithinLimit(controller, readiness));
        } catch (...) {
            started = false;
        }
        if (started)
            co_return true;
        co_await Clock::instance().sleep(PreviewPane::kAttemptPause);
    }
    co_return false;
}

// Clears service workers and caches in the page; the reload goes ahead whether
// or not it ends. False when the page did not answer at all: its renderer hangs.
QCoro::Task<bool> purgePageCaches(std::shared_ptr<WebViewController> controller)
{
    try {
        co_await controller->executeJavaScript(QString::fromLatin1(kPreviewCachePurgeScript));
    } catch (...) {
        co_return true;
    }
    for (int check = 0; check < PreviewPane::kPurgeChecks; ++check) {
        bool purged = false;
        try {
            purged = isTrue(
                co_await evaluateWithinLimit(controller, QString::fromLatin1(kPreviewPurgeFlagCheck)));
        } catch (const PageDidNotAnswer&) {
            co_return false;
        } catch (...) {
            co_return true;
        }
        if (purged)
            co_return true;
        co_await Clock::instance().sleep(PreviewPane::kAttemptPause);
    }
    co_return true;
}

QCoro::Task<> disposeQuietly(std::shared_ptr<WebViewController> controller)
{
    try {
        co_await controller->disposeController();
    } catch (...) {
        // A browser that never came up has nothing left to close.
    }
}

} // namespace

// --- PreviewSurface
// --------------------------------------------------------------------------

PreviewSurface::PreviewSurface(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("preview.surface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewSurface::setLook(bool phone, Brightness brightness, bool showsBrowser)
{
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
    const double inset = m_phone ? 2 / devicePixelRatioF() : 0;
    painter.fillRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
        m_brightness == Brightness::dark ? Qt::black : Qt::white);
}

// --- PreviewPane
// -----------------------------------------------------------------------------

PreviewPane::PreviewPane(PreviewProcessView& process, PreviewModeController& previewMode, bool isStarting,
    PreviewPaneOptions options, QWidget* parent)
    : PreviewPaneWidget(parent)
    , m_process(&process)
    , m_previewMode(&previewMode)
    , m_options(std::move(options))
    , m_lastViewMode(previewMode.viewMode())
    , m_lastModeBrightness(previewMode.previewBrightness())
{
    setObjectName(QStringLiteral("preview.pane"));
    PreviewBarCallbacks header {
        .onBrightness = [this](Brightness b) { m_previewMode->setPreviewBrightness(b); },
        .onViewMode = [this](PreviewViewMode m) { m_previewMode->setViewMode(m); },
        .onToggle = [this] { m_previewMode->toggleMinimized(); },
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
    setStarting(isStarting);

    listenToProcess();
    m_modeConnection = connect(m_previewMode, &ChangeNotifier::changed, this, [this] { onModeChanged(); });
    rebuild();
    if (m_process->previewReady())
        startWithoutWaiting(ensureWebView(), QStringLiteral("PreviewPane"));
}

PreviewPane::~PreviewPane()
{
    m_processListener.remove();
    disconnect(m_modeConnection);
    disconnect(m_readyConnection);
    if (std::shared_ptr<WebViewController> controller = std::exchange(m_controller, nullptr))
        startWithoutWaiting(disposeQuietly(std::move(controller)), QStringLiteral("PreviewPane"));
}

std::optional<QString> PreviewPane::lastProjectPath() { return s_lastProjectPath; }

void PreviewPane::setLastProjectPath(std::optional<QString> path) { s_lastProjectPath = std::move(path); }

brisquel::WebviewManager& PreviewPane::manager() const
{
    return m_options.manager ? m_options.manager() : brisquel::WebviewManager::instance();
}

void PreviewPane::listenToProcess()
{
    m_processListener = m_process->addListener(this, [this] { onProcessChanged(); });
}

void PreviewPane::setProcess(PreviewProcessView& process)
{
    if (&process == m_process)
        return;
    m_process = &process;
    listenToProcess();
    rebuildCompactBar();
    rebuild();
}

void PreviewPane::setPreviewMode(PreviewModeController& previewMode)
{
    if (&previewMode == m_previewMode)
        return;
    disconnect(m_modeConnection);
    m_previewMode = &previewMode;
    m_modeConnection = connect(m_previewMode, &ChangeNotifier::changed, this, [this] { onModeChanged(); });
    rebuildCompactHandles();
    onModeChanged();
}

void PreviewPane::startingChanged() { m_hero->setAnimate(isStarting() && !m_previewMode->compactWindow()); }

// --- What the process controller says
// --------------------------------------------------------

void PreviewPane::onProcessChanged()
{
    const bool ready = m_process->previewReady();
    const int counter = m_process->previewReloadCount();
    if (!ready && m_controller) {
        tearDownWebView();
    } else if (ready && m_controller && !m_ensuring
        && parsedUrl(m_process->previewUrlText()) != m_loadedUrl) {
        tearDownWebView();
        startWithoutWaiting(ensureWebView(), QStringLiteral("PreviewPane"));
    } else if (ready && !m_controller && !m_ensuring) {
        startWithoutWaiting(ensureWebView(), QStringLiteral("PreviewPane"));
    } else if (ready && counter != m_loadedReloadCounter && counter > 0 && m_controller) {
        // A hot restart: reload once the current frame is out.
        m_loadedReloadCounter = counter;
        runAfterFrame(this, [this] { startWithoutWaiting(reload(false), QStringLiteral("PreviewPane")); });
    }
    rebuild();
}

QCoro::Task<> PreviewPane::ensureWebView()
{
    if (!m_process->previewReady() || m_ensuring)
        co_return;
    QPointer<PreviewPane> self(this);
    m_ensuring = true;
    m_error.reset();
    rebuild();

    std::optional<QString> failure;
    try {
        if (!m_managerInitialized) {
            co_await manager().initialize();
            if (!self)
                co_return;
            m_managerInitialized = true;
        }
        co_await disposeController();
        if (!self)
            co_return;
        m_loadedBrightness.reset();

        // The preview may have stopped while the bridge started or the old browser closed, its
        // address gone with it: then there is nothing to load, and nothing failed.
        if (m_process->previewReady()) {
            // The page takes this appearance at every load; one chosen while the browser is made
            // reaches it once the app has started.
            const Brightness shimBrightness = m_previewMode->previewBrightness();
            brisquel::InjectUserScripts scripts;
            scripts.add({ previewThemeShimScript(shimBrightness == Brightness::dark) });
            scripts.add({ QString::fromLatin1(kPreviewBootstrapScript) });
            const std::shared_ptr<WebViewController> controller = manager().createWebView(std::move(scripts));
            m_controller = controller;
            m_readyConnection = connect(
                controller.get(), &ChangeNotifier::changed, this, [this] { onWebViewReadyChanged(); });
            controller->onRenderProcessTerminated
                = [pane = QPointer<PreviewPane>(this), weak = std::weak_ptr<WebViewController>(controller)] {
                      if (pane)
                          pane->onRenderProcessTerminated(weak.lock());
                  };

            const QUrl url = previewAddress(m_process->previewUrlText());
            m_loadedUrl = url;
            co_await controller->initialize(url.toString());
            if (!self)
                co_return;
            m_loadedBrightness = shimBrightness;
            m_loadedReloadCounter = m_process->previewReloadCount();

            const std::optional<QString> path = m_process->projectPath();
            if (path && s_lastProjectPath && *s_lastProjectPath != *path) {
                // The runner serves every project's app from the same origin: what the
                // last project left in it must not leak into this one.
                co_await controller->clearBrowsingData(originOf(url));
                if (!self)
                    co_return;
                s_lastProjectPath = path;
                co_await reloadPage(true, true);
                if (!self)
                    co_return;
            } else {
                if (path)
                    s_lastProjectPath = path;
                onWebViewReadyChanged();
            }
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = failure;
        co_await disposeController();
        if (!self)
            co_return;
    }
    m_ensuring = false;
    rebuild();
    if (!m_error)
        onProcessChanged();
}

void PreviewPane::tearDownWebView()
{
    ++m_generation;
    m_error.reset();
    m_loadedReloadCounter = 0;
    m_loadedBrightness.reset();
    m_loadedUrl.reset();
    startWithoutWaiting(
        [](QPointer<PreviewPane> self) -> QCoro::Task<> {
            co_await self->disposeController();
            if (self)
                self->rebuild();
        }(QPointer<PreviewPane>(this)),
        QStringLiteral("PreviewPane"));
}

QCoro::Task<> PreviewPane::disposeController()
{
    std::shared_ptr<WebViewController> controller = std::exchange(m_controller, nullptr);
    if (!controller)
        co_return;
    disconnect(m_readyConnection);
    if (m_attachedView && m_attachedView == controller->view())
        m_attachedView->hide();
    rebuild();
    co_await disposeQuietly(std::move(controller));
}

void PreviewPane::onWebViewReadyChanged()
{
    if (m_controller && m_controller->value())
        startWithoutWaiting(revealWhenAppReady(m_controller), QStringLiteral("PreviewPane"));
    rebuild();
}

void PreviewPane::onRenderProcessTerminated(const std::shared_ptr<WebViewController>& controller)
{
    // The page died with its renderer, and the client app with it. A browser in its place gets a
    // new renderer and is revealed as any new browser is: a client app that does not start there
    // is handed to the process controller to recover. Until an app has started again, a renderer
    // that dies is left to a hot restart: a page that kills its renderer at every load must not
    // be reloaded without end.
    if (!controller || controller != m_controller || m_replacingLostPage)
        return;
    m_replacingLostPage = true;
    tearDownWebView();
    startWithoutWaiting(ensureWebView(), QStringLiteral("PreviewPane"));
}

std::function<bool()> PreviewPane::staleTest(
    const std::shared_ptr<WebViewController>& controller, quint64 generation)
{
    QPointer<PreviewPane> self(this);
    std::weak_ptr<WebViewController> weak = controller;
    return [self, weak, generation] {
        return !self || self->m_controller != weak.lock() || self->m_generation != generation;
    };
}

QCoro::Task<> PreviewPane::revealWhenAppReady(std::shared_ptr<WebViewController> controller)
{
    QPointer<PreviewPane> self(this);
    const quint64 generation = ++m_generation;
    const std::function<bool()> isStale = staleTest(controller, generation);
    const bool started = co_await waitForFlutterMain(controller, isStale);
    if (isStale())
        co_return;
    m_replacingLostPage = m_replacingLostPage && !started;
    if (!started) {
        const bool restarting = co_await m_process->recoverStalledPreview();
        // A hot restart was asked for; its reload follows through the counter.
        if (restarting || isStale())
            co_return;
    }
    co_await applyPreviewTheme(m_previewMode->previewBrightness());
    if (isStale())
        co_return;
    m_process->markPreviewLive();
    rebuild();
}

QCoro::Task<> PreviewPane::reload(bool recoverIfStalled) { return reloadPage(recoverIfStalled, false); }

QCoro::Task<> PreviewPane::reloadPage(bool recoverIfStalled, bool rethrow)
{
    if (!m_process->previewReady())
        co_return;
    QPointer<PreviewPane> self(this);
    if (!m_controller || !m_controller->value()) {
        co_await ensureWebView();
        co_return;
    }
    const std::shared_ptr<WebViewController> controller = m_controller;
    const quint64 generation = ++m_generation;
    const std::function<bool()> isStale = staleTest(controller, generation);
    std::exception_ptr failure;
    try {
        const bool answered = co_await purgePageCaches(controller);
        if (isStale())
            co_return;
        if (!answered) {
            // Measured: a reload goes to the page's own renderer, and one that hangs never shows
            // it. Closing the browser ends that renderer; a new browser gets a new one and is
            // revealed, or recovered, as any new browser is.
            tearDownWebView();
            co_await ensureWebView();
            co_return;
        }
        co_await controller->reloadIgnoreCache();
        // The reload is answered before the new document exists, and the old one still reads as
        // started: only a page without the purge's flag is the new one.
        const bool started = co_await waitForFlutterMain(controller, isStale,
            QStringLiteral("window.__appCorvaneCachesPurged === undefined && (%1)")
                .arg(QString::fromLatin1(kPreviewReadinessExpression)));
        if (isStale())
            co_return;
        m_replacingLostPage = m_replacingLostPage && !started;
        if (!started && recoverIfStalled) {
            const bool restarting = co_await m_process->recoverStalledPreview();
            if (restarting)
                co_return;
        }
        if (isStale())
            co_return;
        m_loadedBrightness.reset();
        co_await applyPreviewTheme(m_previewMode->previewBrightness());
        if (isStale())
            co_return;
        m_process->markPreviewLive();
        rebuild();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    if (rethrow)
        std::rethrow_exception(failure);
    m_error = failureText(failure);
    rebuild();
}

QCoro::Task<> PreviewPane::applyPreviewTheme(Brightness brightness)
{
    if (brightness == m_loadedBrightness || !m_controller || !m_controller->value())
        co_return;
    QPointer<PreviewPane> self(this);
    const std::shared_ptr<WebViewController> controller = m_controller;
    std::optional<QString> failure;
    try {
        co_await controller->executeJavaScript(previewThemeApplyCall(brightness == Brightness::dark));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = failure;
        rebuild();
        co_return;
    }
    m_loadedBrightness = brightness;
}

// --- What the preview-mode controller says
// ---------------------------------------------------

void PreviewPane::onModeChanged()
{
    if (m_previewMode->viewMode() != m_lastViewMode) {
        m_lastViewMode = m_previewMode->viewMode();
        rebuild();
        requestSurfaceSync();
    }
    if (m_previewMode->previewBrightness() != m_lastModeBrightness) {
        m_lastModeBrightness = m_previewMode->previewBrightness();
        startWithoutWaiting(applyPreviewTheme(m_lastModeBrightness), QStringLiteral("PreviewPane"));
    }
    rebuild();
}

void PreviewPane::requestSurfaceSync()
{
    if (!m_controller || !m_controller->value() || !m_attachedView)
        return;
    const quint64 generation = ++m_syncGeneration;
    QPointer<PreviewPane> self(this);
    const bool desktop = m_previewMode->viewMode() == PreviewViewMode::desktop;
    startWithoutWaiting(burstSyncPreviewSurface(
                            surfaceSyncTargetOf(m_controller), QPointer<QWidget>(m_attachedView.data()),
                            [self, generation] { return !self || self->m_syncGeneration != generation; },
                            desktop ? std::nullopt : std::optional(phoneScreenSize())),
        QStringLiteral("PreviewPane"));
}

// --- What the pane shows
// ---------------------------------------------------------------------

bool PreviewPane::isBrowserReady() const { return m_controller && !m_ensuring && m_controller->value(); }

std::optional<QString> PreviewPane::errorText() const
{
    if (m_error)
        return m_error;
    if (m_process->error())
        return m_process->error();
    if (m_process->runnerStage() == RunnerStage::degraded)
        return kDegradedText;
    return std::nullopt;
}

bool PreviewPane::isWaiting() const { return m_process->previewReady() && !isBrowserReady() && !errorText(); }

QSizeF PreviewPane::phoneScreenSize() const { return previewPhoneScreenSize(m_previewMode->orientation()); }

void PreviewPane::rebuildCompactBar()
{
    delete m_compactBar;
    m_compactBar = new CompactControlBar(m_process->status(), m_previewMode->viewMode(),
        m_previewMode->previewBrightness(),
        { .onBrightness = [this](Brightness b) { m_previewMode->setPreviewBrightness(b); },
            .onViewMode = [this](PreviewViewMode m) { m_previewMode->setViewMode(m); },
            .onToggle = [this] { m_previewMode->expand(); } },
        this);
    m_compactBar->hide();
}

void PreviewPane::rebuildCompactHandles()
{
    delete m_compactHandles;
    m_compactHandles = new CompactWindowHandles(*m_previewMode, this);
    m_compactHandles->hide();
}

void PreviewPane::attachBrowser()
{
    brisquel::WebView* view = isBrowserReady() ? m_controller->view() : nullptr;
    if (m_attachedView && m_attachedView != view)
        m_attachedView->hide();
    if (!view) {
        m_surface->setLook(
            m_previewMode->viewMode() != PreviewViewMode::desktop, m_previewMode->previewBrightness(), false);
        return;
    }
    const bool desktop = m_previewMode->viewMode() == PreviewViewMode::desktop;
    const std::optional<QSizeF> fixed = desktop ? std::nullopt : std::optional(phoneScreenSize());
    if (view->parentWidget() != m_surface) {
        view->setParent(m_surface);
        m_attachedView = view;
    }
    view->setFixedSurfaceSize(fixed);
    view->setGeometry(m_surface->rect());
    view->setPageScale(m_pageScale);
    view->show();
    m_overlay->raise();
    if (!m_surfaceSync)
        m_surfaceSync = new PreviewSurfaceSync(surfaceSyncTargetOf(m_controller), view, fixed);
    else
        m_surfaceSync->setFixedSize(fixed);
    m_surface->setLook(!desktop, m_previewMode->previewBrightness(), true);
}

void PreviewPane::rebuild()
{
    const bool compact = m_previewMode->compactWindow();
    m_header->setValues(
        m_previewMode->previewBrightness(), m_previewMode->viewMode(), m_previewMode->minimized());
    m_header->setVisible(!compact);
    m_hero->setVisible(!compact);
    m_hero->setAnimate(isStarting() && !compact);
    m_compactBar->setValues(m_previewMode->previewBrightness(), m_previewMode->viewMode());
    m_compactBar->setVisible(compact);

    m_overlay->setInputs(m_process->phase(), errorText(), isWaiting());

    const std::optional<QString>& code = m_process->registrationCode();
    if (code && !m_toast) {
        m_toast = new RegistrationCodeToast(
            *code, [this] { m_process->dismissRegistrationCode(); }, this);
        m_toast->show();
    } else if (code) {
        m_toast->setCode(*code);
    } else if (m_toast) {
        m_toast->deleteLater();
        m_toast = nullptr;
    }
    relayout();
    attachBrowser();
}

void PreviewPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
    if (m_attachedView && m_attachedView->parentWidget() == m_surface)
        m_attachedView->setGeometry(m_surface->rect());
}

void PreviewPane::relayout()
{
    const bool compact = m_previewMode->compactWindow();
    const bool phone = m_previewMode->viewMode() != PreviewViewMode::desktop;
    const QSizeF screen = phoneScreenSize();
    QRectF body;
    QRectF toastBand;
    if (compact) {
        const double barTop = height() - kCompactSpacing - CompactControlBar::kHeight;
        body = QRectF(kCompactSpacing, kCompactSpacing, width() - 2 * kCompactSpacing,
            barTop - kCompactGap - kCompactSpacing);
        m_compactBar->setGeometry(
            QRectF(kCompactSpacing, barTop, width() - 2 * kCompactSpacing, CompactControlBar::kHeight)
                .toRect());
    } else {
        m_header->setGeometry(0, 0, width(), PreviewHeaderBar::kHeight);
        body = QRectF(
            0, PreviewHeaderBar::kHeight, width(), std::max(0, height() - PreviewHeaderBar::kHeight));
        m_hero->setGeometry(body.toRect());
    }

    if (phone) {
        const double spacing = compact ? 0 : kPhoneSpacing;
        PhoneViewportGeometry geometry
            = phoneViewportGeometry(body.size(), screen, QMarginsF(spacing, spacing, spacing, spacing));
        geometry.frame.translate(body.topLeft());
        geometry.screen.translate(body.topLeft());
        // Whole pixels for the page's widget, of a shape in which the zoomed page sees the
        // phone screen's width and height both; the page's scale follows the width it got.
        const QRect screenPixels(
            QPoint(int(std::round(geometry.screen.left())), int(std::round(geometry.screen.top()))),
            brisquel::pagePixelSize(screen, geometry.scale));
        m_pageScale = screenPixels.width() / screen.width();
        m_frameRect = geometry.frame;
        m_frame->place(geometry.frame, geometry.scale, screen.width() > screen.height());
        m_frame->show();
        m_surface->setGeometry(screenPixels);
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
    m_surface->raise();
    m_border->raise();
    m_compactHandles->raise();
    if (m_toast) {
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

std::function<PreviewPaneWidget*()> previewPaneBuilder(
    PreviewProcessView& process, PreviewModeController& previewMode, PreviewPaneOptions options)
{
    return [&process, &previewMode, options]() -> PreviewPaneWidget* {
        return new PreviewPane(process, previewMode, false, options);
    };
}

} // namespace corvane
