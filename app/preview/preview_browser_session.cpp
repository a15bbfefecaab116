#include "app/preview/preview_browser_session.h"

#include "app/preview/frame_callbacks.h"
#include "app/preview/preview_page_scripts.h"
#include "app/util/async.h"
#include "app/util/clock.h"
#include "app/util/failure.h"
#include "embedder/time_limit.h"

#include <QPointer>

namespace corvane {

namespace {

using brisquel::WebViewController;
using tovril::Brightness;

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
        PreviewBrowserSession::kEvaluationTimeLimit,
        [] { return std::make_exception_ptr(PageDidNotAnswer()); });
}

// Whether the client app has started in the page: up to 40 attempts, 200 ms apart. With
// `document`, no look goes to the page before its new document exists (a look sent earlier lands
// in the blank page before it, or is dropped with it, and then counts only when its time limit
// ends); each attempt then waits for the document instead, and looks as soon as it comes. A
// native half that never reports documents is looked at after the first few attempts.
QCoro::Task<bool> waitForFlutterMain(std::shared_ptr<WebViewController> controller,
    std::function<bool()> isCancelled, QString readiness = QString::fromLatin1(kPreviewReadinessExpression),
    std::optional<embedder::Completer<>> document = std::nullopt)
{
    for (int attempt = 0; attempt < PreviewBrowserSession::kAttempts; ++attempt) {
        if (isCancelled())
            co_return false;
        if (document && !document->isCompleted() && attempt < PreviewBrowserSession::kDocumentAttempts) {
            try {
                co_await embedder::withinTimeLimit(
                    [](embedder::Completer<> created) -> QCoro::Task<> { co_await created; }(*document),
                    PreviewBrowserSession::kAttemptPause,
                    [] { return std::make_exception_ptr(PageDidNotAnswer()); });
            } catch (...) {
            }
            continue;
        }
        bool started = false;
        try {
            started = isTrue(co_await evaluateWithinLimit(controller, readiness));
        } catch (...) {
            started = false;
        }
        if (started)
            co_return true;
        co_await Clock::instance().sleep(PreviewBrowserSession::kAttemptPause);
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
    for (int check = 0; check < PreviewBrowserSession::kPurgeChecks; ++check) {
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
        co_await Clock::instance().sleep(PreviewBrowserSession::kAttemptPause);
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

PreviewBrowserSession::PreviewBrowserSession(PreviewProcessView& process, PreviewModeController& previewMode,
    std::function<brisquel::WebviewManager&()> manager, QObject* parent)
    : QObject(parent)
    , m_process(&process)
    , m_previewMode(&previewMode)
    , m_manager(std::move(manager))
    , m_lastModeBrightness(previewMode.previewBrightness())
{
    listenToProcess();
    m_modeConnection = connect(m_previewMode, &ChangeNotifier::changed, this, [this] { onModeChanged(); });
    if (m_process->previewReady())
        startWithoutWaiting(ensureWebView(), QStringLiteral("PreviewBrowserSession"));
}

PreviewBrowserSession::~PreviewBrowserSession()
{
    m_processListener.remove();
    disconnect(m_modeConnection);
    disconnect(m_readyConnection);
    if (std::shared_ptr<WebViewController> controller = std::exchange(m_controller, nullptr))
        startWithoutWaiting(disposeQuietly(std::move(controller)), QStringLiteral("PreviewBrowserSession"));
}

std::optional<QString> PreviewBrowserSession::lastProjectPath() { return s_lastProjectPath; }

void PreviewBrowserSession::setLastProjectPath(std::optional<QString> path)
{
    s_lastProjectPath = std::move(path);
}

brisquel::WebviewManager& PreviewBrowserSession::manager() const
{
    return m_manager ? m_manager() : brisquel::WebviewManager::instance();
}

void PreviewBrowserSession::listenToProcess()
{
    m_processListener = m_process->addListener(this, [this] { onProcessChanged(); });
}

void PreviewBrowserSession::setProcess(PreviewProcessView& process)
{
    if (&process == m_process)
        return;
    m_process = &process;
    listenToProcess();
    emit changed();
}

void PreviewBrowserSession::setPreviewMode(PreviewModeController& previewMode)
{
    if (&previewMode == m_previewMode)
        return;
    disconnect(m_modeConnection);
    m_previewMode = &previewMode;
    m_modeConnection = connect(m_previewMode, &ChangeNotifier::changed, this, [this] { onModeChanged(); });
    onModeChanged();
}

// --- The bridge
// ------------------------------------------------------------------------------

void PreviewBrowserSession::startBridge()
{
    if (m_managerInitialized || m_bridgeStart)
        return;
    // Its failure is the first browser's to report: that one tries again.
    startWithoutWaiting(
        [](QPointer<PreviewBrowserSession> self) -> QCoro::Task<> {
            try {
                co_await self->initializeBridge();
            } catch (...) {
            }
        }(QPointer<PreviewBrowserSession>(this)),
        QStringLiteral("PreviewBrowserSession"));
}

QCoro::Task<> PreviewBrowserSession::initializeBridge()
{
    if (m_managerInitialized)
        co_return;
    if (m_bridgeStart) {
        const embedder::Completer<> running = *m_bridgeStart;
        co_await running;
        co_return;
    }
    embedder::Completer<> start;
    m_bridgeStart = start;
    QPointer<PreviewBrowserSession> self(this);
    std::exception_ptr failure;
    try {
        co_await manager().initialize();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_bridgeStart.reset();
        m_managerInitialized = !failure;
    }
    if (failure) {
        start.fail(failure);
        std::rethrow_exception(failure);
    }
    start.complete();
}

// --- What the process controller says
// --------------------------------------------------------

void PreviewBrowserSession::onProcessChanged()
{
    const bool ready = m_process->previewReady();
    const int counter = m_process->previewReloadCount();
    if (!ready && m_controller) {
        tearDownWebView();
    } else if (ready && m_controller && !m_ensuring
        && parsedUrl(m_process->previewUrlText()) != m_loadedUrl) {
        tearDownWebView();
        startWithoutWaiting(ensureWebView(), QStringLiteral("PreviewBrowserSession"));
    } else if (ready && !m_controller && !m_ensuring) {
        startWithoutWaiting(ensureWebView(), QStringLiteral("PreviewBrowserSession"));
    } else if (ready && counter != m_loadedReloadCounter && counter > 0 && m_controller) {
        // A hot restart: reload once the current frame is out.
        m_loadedReloadCounter = counter;
        runAfterFrame(
            this, [this] { startWithoutWaiting(reload(false), QStringLiteral("PreviewBrowserSession")); });
    }
    emit changed();
}

QCoro::Task<> PreviewBrowserSession::ensureWebView()
{
    if (!m_process->previewReady() || m_ensuring)
        co_return;
    QPointer<PreviewBrowserSession> self(this);
    m_ensuring = true;
    m_error.reset();
    emit changed();

    std::optional<QString> failure;
    try {
        co_await initializeBridge();
        if (!self)
            co_return;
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
            embedder::Completer<> firstDocument;
            m_firstDocument = firstDocument;
            controller->onLoadStart = [firstDocument]() mutable { firstDocument.complete(); };
            controller->onRenderProcessTerminated = [session = QPointer<PreviewBrowserSession>(this),
                                                        weak = std::weak_ptr<WebViewController>(controller)] {
                if (session)
                    session->onRenderProcessTerminated(weak.lock());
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
    emit changed();
    if (!m_error)
        onProcessChanged();
}

void PreviewBrowserSession::tearDownWebView()
{
    ++m_generation;
    m_error.reset();
    m_loadedReloadCounter = 0;
    m_loadedBrightness.reset();
    m_loadedUrl.reset();
    startWithoutWaiting(
        [](QPointer<PreviewBrowserSession> self) -> QCoro::Task<> {
            co_await self->disposeController();
            if (self)
                emit self->changed();
        }(QPointer<PreviewBrowserSession>(this)),
        QStringLiteral("PreviewBrowserSession"));
}

QCoro::Task<> PreviewBrowserSession::disposeController()
{
    std::shared_ptr<WebViewController> controller = std::exchange(m_controller, nullptr);
    if (!controller)
        co_return;
    disconnect(m_readyConnection);
    // Whatever waits for its document stops waiting.
    if (m_firstDocument)
        m_firstDocument->complete();
    m_firstDocument.reset();
    // The pane stops showing the browser's view before the view goes.
    emit changed();
    co_await disposeQuietly(std::move(controller));
}

void PreviewBrowserSession::onWebViewReadyChanged()
{
    if (m_controller && m_controller->value())
        startWithoutWaiting(revealWhenAppReady(m_controller), QStringLiteral("PreviewBrowserSession"));
    emit changed();
}

void PreviewBrowserSession::onRenderProcessTerminated(const std::shared_ptr<WebViewController>& controller)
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
    startWithoutWaiting(ensureWebView(), QStringLiteral("PreviewBrowserSession"));
}

std::function<bool()> PreviewBrowserSession::staleTest(
    const std::shared_ptr<WebViewController>& controller, quint64 generation)
{
    QPointer<PreviewBrowserSession> self(this);
    std::weak_ptr<WebViewController> weak = controller;
    return [self, weak, generation] {
        return !self || self->m_controller != weak.lock() || self->m_generation != generation;
    };
}

QCoro::Task<> PreviewBrowserSession::revealWhenAppReady(std::shared_ptr<WebViewController> controller)
{
    QPointer<PreviewBrowserSession> self(this);
    const quint64 generation = ++m_generation;
    const std::function<bool()> isStale = staleTest(controller, generation);
    const bool started = co_await waitForFlutterMain(
        controller, isStale, QString::fromLatin1(kPreviewReadinessExpression), m_firstDocument);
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
    emit changed();
}

QCoro::Task<> PreviewBrowserSession::reload(bool recoverIfStalled)
{
    return reloadPage(recoverIfStalled, false);
}

QCoro::Task<> PreviewBrowserSession::reloadPage(bool recoverIfStalled, bool rethrow)
{
    if (!m_process->previewReady())
        co_return;
    QPointer<PreviewBrowserSession> self(this);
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
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    if (rethrow)
        std::rethrow_exception(failure);
    m_error = failureText(failure);
    emit changed();
}

QCoro::Task<> PreviewBrowserSession::applyPreviewTheme(Brightness brightness)
{
    if (brightness == m_loadedBrightness || !m_controller || !m_controller->value())
        co_return;
    QPointer<PreviewBrowserSession> self(this);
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
        emit changed();
        co_return;
    }
    m_loadedBrightness = brightness;
}

// --- What the preview-mode controller says
// ---------------------------------------------------

void PreviewBrowserSession::onModeChanged()
{
    if (m_previewMode->previewBrightness() != m_lastModeBrightness) {
        m_lastModeBrightness = m_previewMode->previewBrightness();
        startWithoutWaiting(applyPreviewTheme(m_lastModeBrightness), QStringLiteral("PreviewBrowserSession"));
    }
}

// --- What the preview shows
// ---------------------------------------------------------------------

bool PreviewBrowserSession::isBrowserReady() const
{
    return m_controller && !m_ensuring && m_controller->value();
}

std::optional<QString> PreviewBrowserSession::errorText() const
{
    if (m_error)
        return m_error;
    if (m_process->error())
        return m_process->error();
    if (m_process->runnerStage() == RunnerStage::degraded)
        return kDegradedText;
    return std::nullopt;
}

bool PreviewBrowserSession::isWaiting() const
{
    return m_process->previewReady() && !isBrowserReady() && !errorText();
}

} // namespace corvane
