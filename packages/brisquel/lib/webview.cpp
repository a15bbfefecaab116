/*
 * Runs browsers that live in a native half reached over a method channel, and shows each one in a
 * widget. The manager starts the native half with "init", hands out controllers under temporary
 * ids, and files them under the browser id once "create" has been answered. Commands go from a
 * controller to the native half as channel calls; events come back through the manager, which
 * looks up the controller by id and runs its callback. The widget measures itself and sends its
 * size through its controller. The order is: manager initialized, controller made, controller
 * initialized, commands, disposal.
 */
#include "packages/brisquel/lib/webview.h"

#include "embedder/async.h"
#include "embedder/clock.h"
#include "embedder/debug_log.h"
#include "embedder/engine.h"
#include "embedder/native_view_registry.h"

#include <QEvent>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

namespace brisquel {

// The text must stay within Latin-1, because pushSurfaceSize() converts it with fromLatin1().
// visualViewport is tested first, so a page without it still gets the other two events.
const char kAfterResizeEventsScript[] = R"JS((function () {
  try {
    window.dispatchEvent(new Event('resize'));
    if (window.visualViewport) window.visualViewport.dispatchEvent(new Event('resize'));
    window.dispatchEvent(new Event('orientationchange'));
  } catch (e) {}
})();)JS";

namespace {

const QString kUserAgent = QStringLiteral("AppCorvane/1.0 (Chromium CEF)");
// Waited after "init" has been answered and before ready() completes, so a "create" waiting on the
// manager is held back by this time too.
constexpr std::chrono::milliseconds kInitSettle(300);
constexpr std::chrono::milliseconds kCreateSettle(50);

// Gives copies in the order the scripts were added. The copies let injectUserScriptIfNeeds() keep
// its list across waits, during which the browser's entry may be erased.
std::vector<UserScript> scriptsAt(const std::vector<UserScript>& scripts, ScriptInjectTime time)
{
    std::vector<UserScript> found;
    for (const UserScript& script : scripts) {
        if (script.injectTime == time)
            found.push_back(script);
    }
    return found;
}

// Halves go away from zero: 10.5 becomes 11 and -2.5 becomes -3.
qint64 rounded(double value) { return qint64(std::llround(value)); }

} // namespace

std::vector<UserScript> InjectUserScripts::retrieveLoadStartInjectScripts() const
{
    return scriptsAt(m_scripts, ScriptInjectTime::LOAD_START);
}

std::vector<UserScript> InjectUserScripts::retrieveLoadEndInjectScripts() const
{
    return scriptsAt(m_scripts, ScriptInjectTime::LOAD_END);
}

// --- WebViewController ---------------------------------------------------------------------

WebViewController::WebViewController(WebviewManager& manager, qint64 temporaryId)
    : m_manager(manager)
    , m_temporaryId(temporaryId)
{
}

// The controller owns the view, even after the view has been put under a parent widget. If that
// parent deleted it first, the QPointer is null and the delete does nothing.
WebViewController::~WebViewController() { delete m_view.data(); }

void WebViewController::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    notifyListeners();
}

// Asks for the native browser, registers its id, then makes the view. A failure at any step is
// stored in the completer, so this call and every ready() waiting on it report the same error.
// After disposal it returns without doing anything.
QCoro::Task<> WebViewController::initialize(QString url)
{
    if (m_disposedController)
        co_return;
    // Keeps the controller alive while the coroutine is suspended, whoever else lets go of it
    // meanwhile.
    const std::shared_ptr<WebViewController> self = shared_from_this();
    embedder::Completer<> creating;
    // Stored before the first wait, so that a ready() or disposeController() called during the
    // creation finds something to wait on.
    m_creating = creating;
    try {
        co_await m_manager.ready();
        const embedder::MethodResult result
            = co_await m_manager.channel().call(QStringLiteral("create"), url);
        const embedder::Value reply
            = embedder::resultValueOrThrow(result, QStringLiteral("create"), m_manager.channel().name());
        // The reply has to be a list that starts with two integers, the browser id and the texture
        // id; further elements are ignored.
        if (!reply.isList() || reply.toList().size() < 2 || !reply.toList()[0].isInt()
            || !reply.toList()[1].isInt())
            throw embedder::PlatformException(QStringLiteral("bad_reply"),
                QStringLiteral("The browser answered \"create\" with %1.").arg(reply.debugText()));
        m_browserId = reply.toList()[0].toInt();
        m_textureId = reply.toList()[1].toInt();
        // Done before the next wait: from here on, events that name the new id find this
        // controller, even though its view does not exist yet.
        m_manager.onBrowserCreated(m_temporaryId, m_browserId);
        co_await embedder::Clock::instance().sleep(kCreateSettle);
        // The view gets only a weak reference to the controller, so the two do not keep each other
        // alive. It starts without a parent; whoever lays it out gives it one.
        m_view = new WebView(self, m_textureId, m_manager.views());
        // The flag is set after the view exists and before the completer finishes, so listeners
        // and those waiting on ready() both find a view.
        setReady(true);
        creating.complete();
    } catch (...) {
        // Whatever ended the creation (an error reply, or a native half without "create") is
        // what `ready` reports too: a dispose waiting on it must not wait forever.
        creating.fail(std::current_exception());
    }
    // Passes a stored failure on to the caller of initialize().
    co_await creating;
}

QCoro::Task<> WebViewController::ready()
{
    if (!m_creating)
        throw std::logic_error("The browser was never created.");
    // A copy held by the coroutine, so the wait does not depend on the member.
    const embedder::Completer<> creating = *m_creating;
    co_await creating;
}

// The common path of the commands whose answer carries nothing the caller needs: the answer is
// only checked for an error, which is thrown. After disposal a command ends quietly without being
// sent. The arguments are taken by value because they must outlive the caller's statement once the
// coroutine suspends.
QCoro::Task<> WebViewController::send(QString method, embedder::Value arguments)
{
    if (m_disposedController)
        co_return;
    // Answers are not ordered against later calls: one may come after "close" has been answered
    // and the last other holder has let go.
    const std::shared_ptr<WebViewController> self = shared_from_this();
    const embedder::MethodResult result = co_await m_manager.channel().call(method, std::move(arguments));
    embedder::resultValueOrThrow(result, method, m_manager.channel().name());
}

QCoro::Task<> WebViewController::executeJavaScript(QString code)
{
    // The id is read at the time of the call and is 0 until "create" has been answered, so callers
    // wait on ready() first, as pushSurfaceSize() does. The same holds for the commands below.
    return send(QStringLiteral("executeJavaScript"), embedder::ValueList { m_browserId, std::move(code) });
}

// Does not go through send(), which drops the answer; here the answer is the result.
QCoro::Task<embedder::Value> WebViewController::evaluateJavascript(QString code)
{
    if (m_disposedController)
        co_return embedder::Value();
    const std::shared_ptr<WebViewController> self = shared_from_this();
    const QString method = QStringLiteral("evaluateJavascript");
    embedder::Value arguments = embedder::ValueList { m_browserId, std::move(code) };
    const embedder::MethodResult result = co_await m_manager.channel().call(method, std::move(arguments));
    co_return embedder::resultValueOrThrow(result, method, m_manager.channel().name());
}

QCoro::Task<> WebViewController::reloadIgnoreCache()
{
    // This message takes the bare id, as "close" does; commands with further arguments send a list
    // that starts with the id.
    return send(QStringLiteral("reloadIgnoreCache"), m_browserId);
}

QCoro::Task<> WebViewController::clearBrowsingData(QString origin)
{
    return send(QStringLiteral("clearBrowsingData"), embedder::ValueList { m_browserId, std::move(origin) });
}

QCoro::Task<> WebViewController::setClientFocus(bool focused)
{
    return send(QStringLiteral("setClientFocus"), embedder::ValueList { m_browserId, focused });
}

QCoro::Task<> WebViewController::imeSetComposition(QString text)
{
    return send(QStringLiteral("imeSetComposition"), embedder::ValueList { m_browserId, std::move(text) });
}

QCoro::Task<> WebViewController::imeCommitText(QString text)
{
    return send(QStringLiteral("imeCommitText"), embedder::ValueList { m_browserId, std::move(text) });
}

QCoro::Task<> WebViewController::setSize(QSizeF size, double devicePixelRatio)
{
    // The ratio comes before the width and height, and the sizes are sent as fractions, not
    // rounded.
    return send(QStringLiteral("setSize"),
        embedder::ValueList { m_browserId, devicePixelRatio, size.width(), size.height() });
}

// Positions go out as whole numbers: (12.5, 7.4) is sent as the id, 13, 7.
QCoro::Task<> WebViewController::sendPosition(QString method, QPointF position)
{
    return send(
        std::move(method), embedder::ValueList { m_browserId, rounded(position.x()), rounded(position.y()) });
}

QCoro::Task<> WebViewController::cursorClickDown(QPointF position)
{
    return sendPosition(QStringLiteral("cursorClickDown"), position);
}

QCoro::Task<> WebViewController::cursorClickUp(QPointF position)
{
    return sendPosition(QStringLiteral("cursorClickUp"), position);
}

QCoro::Task<> WebViewController::cursorMove(QPointF position)
{
    return sendPosition(QStringLiteral("cursorMove"), position);
}

QCoro::Task<> WebViewController::cursorDragging(QPointF position)
{
    return sendPosition(QStringLiteral("cursorDragging"), position);
}

QCoro::Task<> WebViewController::setScrollDelta(QPointF position, double dx, double dy)
{
    // The deltas are rounded like the position, so a dx of 1.6 is sent as 2.
    return send(QStringLiteral("setScrollDelta"),
        embedder::ValueList {
            m_browserId, rounded(position.x()), rounded(position.y()), rounded(dx), rounded(dy) });
}

void WebViewController::syncSurfaceSize(bool force)
{
    if (m_view)
        m_view->reportSurfaceSize(force);
}

void WebViewController::setSurfaceSize(QSizeF size, double devicePixelRatio)
{
    // Skips the page scale, the fixed size and the check for an unchanged size, which the view's
    // own reports apply. There is no view before the creation or after disposal, and then nothing
    // is sent.
    if (m_view)
        m_view->applySurfaceSize(size, devicePixelRatio);
}

// Handles three states: never created, creation failed, and created. A creation still under way is
// waited for first, since the id needed for "close" is not known before it ends.
QCoro::Task<> WebViewController::disposeController()
{
    // The manager's maps may hold the last reference, so removing the entry could otherwise
    // destroy this object before dispose() runs.
    const std::shared_ptr<WebViewController> self = shared_from_this();
    if (!m_creating) {
        // Never created: nothing native to close, but the manager must forget it.
        m_disposedController = true;
        m_manager.removePending(m_temporaryId);
        dispose();
        co_return;
    }
    try {
        co_await ready();
    } catch (...) {
        // A failed creation leaves nothing native behind; drop the pending entries so that
        // retries do not pile up controllers, and report the failure as before.
        m_disposedController = true;
        m_manager.removePending(m_temporaryId);
        dispose();
        throw;
    }
    // Two disposals may have waited on the same creation; the second finds the flag set and sends
    // no second "close".
    if (!m_disposedController) {
        // Set before the wait below, so that commands issued while the browser is closing are
        // dropped by send().
        m_disposedController = true;
        m_manager.removeWebView(m_browserId);
        delete m_view.data();
        const embedder::MethodResult result
            = co_await m_manager.channel().call(QStringLiteral("close"), m_browserId);
        embedder::resultValueOrThrow(result, QStringLiteral("close"), m_manager.channel().name());
    }
    dispose();
}

// --- WebviewManager ------------------------------------------------------------------------

WebviewManager::WebviewManager(embedder::BinaryMessenger& messenger, embedder::NativeViewRegistry* views)
    : m_channel(messenger, QStringLiteral("brisquel"))
    , m_views(views)
{
}

// The handler captures this object, so it has to be gone before the members are.
WebviewManager::~WebviewManager() { m_channel.clearMethodCallHandler(); }

WebviewManager& WebviewManager::instance()
{
    // Made on first use and never deleted, so no destructor of it runs at exit. If the initializer
    // throws because there is no link yet, the static stays unset and the next call tries again.
    static WebviewManager* manager = [] {
        embedder::BinaryMessenger* messenger = embedder::AppBinding::messenger();
        if (!messenger)
            throw std::logic_error("The browser bridge needs the engine's link.");
        return new WebviewManager(*messenger, embedder::AppBinding::views());
    }();
    return *manager;
}

// Call this before anything waits on ready(): a wait takes the completer present when it begins,
// and this puts a new one in place.
QCoro::Task<> WebviewManager::initialize()
{
    embedder::Completer<> creating;
    m_creating = creating;
    // The manager may be destroyed during either wait; after each one the guard is tested before a
    // member is touched.
    QPointer<WebviewManager> guard = this;
    try {
        const embedder::MethodResult result = co_await m_channel.call(QStringLiteral("init"), kUserAgent);
        if (!guard)
            co_return;
        embedder::resultValueOrThrow(result, QStringLiteral("init"), m_channel.name());
        m_channel.setAsyncMethodCallHandler(
            [this](embedder::MethodCall call) { return methodCallhandler(std::move(call)); });
        co_await embedder::Clock::instance().sleep(kInitSettle);
        if (!guard)
            co_return;
        creating.complete();
        m_ready = true;
        notifyListeners();
    } catch (...) {
        // A browser created after a failed start must fail with it, not wait forever.
        creating.fail(std::current_exception());
    }
    co_await creating;
}

QCoro::Task<> WebviewManager::ready()
{
    const embedder::Completer<> creating = m_creating;
    co_await creating;
}

// Nothing is sent to the native half here; that starts with the controller's initialize(). The
// manager keeps a strong reference, so dropping the returned pointer does not end the controller;
// disposeController() takes it out of the maps.
std::shared_ptr<WebViewController> WebviewManager::createWebView(InjectUserScripts scripts)
{
    const qint64 temporaryId = m_nextTemporaryId++;
    auto controller = std::make_shared<WebViewController>(*this, temporaryId);
    m_pendingBrowsers[temporaryId] = controller;
    m_pendingScripts[temporaryId] = std::move(scripts);
    return controller;
}

// Moves the controller and its scripts from the temporary id to the browser's id. An id with no
// pending entry changes nothing.
void WebviewManager::onBrowserCreated(qint64 temporaryId, qint64 browserId)
{
    const auto controller = m_pendingBrowsers.find(temporaryId);
    if (controller != m_pendingBrowsers.end()) {
        m_browsers[browserId] = controller->second;
        m_pendingBrowsers.erase(controller);
    }
    const auto scripts = m_pendingScripts.find(temporaryId);
    if (scripts != m_pendingScripts.end()) {
        m_userScripts[browserId] = std::move(scripts->second);
        m_pendingScripts.erase(scripts);
    }
}

void WebviewManager::removeWebView(qint64 browserId)
{
    // A controller's browser id is 0 until its creation succeeds, so such values name no browser.
    if (browserId <= 0)
        return;
    m_browsers.erase(browserId);
    m_userScripts.erase(browserId);
}

void WebviewManager::removePending(qint64 temporaryId)
{
    m_pendingBrowsers.erase(temporaryId);
    m_pendingScripts.erase(temporaryId);
}

QCoro::Task<> WebviewManager::quit()
{
    const embedder::MethodResult result = co_await m_channel.call(QStringLiteral("quit"));
    embedder::resultValueOrThrow(result, QStringLiteral("quit"), m_channel.name());
}

// Null when the arguments carry no integer id as well as when the id is unknown.
std::shared_ptr<WebViewController> WebviewManager::browser(const embedder::Value& arguments) const
{
    const std::optional<qint64> id = arguments[u"browserId"].intValue();
    if (!id)
        return nullptr;
    const auto found = m_browsers.find(*id);
    return found == m_browsers.end() ? nullptr : found->second;
}

// Answers calls from the native half. A load event for an unknown browser is answered with an
// error, while other messages for one are ignored with a null answer. Callbacks are optional, and
// a field without a usable value is passed on as empty text, 0 or false.
QCoro::Task<embedder::Value> WebviewManager::methodCallhandler(embedder::MethodCall call)
{
    // Both references point into the parameter, which the coroutine keeps, so they stay valid
    // across the waits below.
    const QString& method = call.method;
    const embedder::Value& args = call.arguments;
    if (method == QLatin1String("onLoadStart") || method == QLatin1String("onLoadEnd")) {
        const std::optional<qint64> id = args[u"browserId"].intValue();
        if (!id || !m_browsers.contains(*id))
            throw embedder::PlatformException(QStringLiteral("unknown_browser"),
                QStringLiteral("No browser has the id %1.").arg(id.value_or(0)));
        const bool loadStart = method == QLatin1String("onLoadStart");
        co_await injectUserScriptIfNeeds(
            *id, loadStart ? ScriptInjectTime::LOAD_START : ScriptInjectTime::LOAD_END);
        // Looked up again because the browser may have been removed while its scripts ran. Only a
        // load start has a callback, and it runs after the scripts, as onLoadStart promises.
        if (const std::shared_ptr<WebViewController> target = browser(args);
            loadStart && target && target->onLoadStart)
            target->onLoadStart();
        co_return embedder::Value();
    }
    const std::shared_ptr<WebViewController> target = browser(args);
    if (!target)
        co_return embedder::Value();
    if (method == QLatin1String("javascriptChannelMessage")) {
        // No page-to-application channel is ever registered.
        embedder::debugLog(QStringLiteral("Channel \"%1\" is not exists")
                               .arg(args[u"channel"].stringValue().value_or(QString())));
    } else if (method == QLatin1String("onTooltip")) {
        if (target->onToolTip)
            target->onToolTip(args[u"text"].stringValue().value_or(QString()));
    } else if (method == QLatin1String("onCursorChanged")) {
        if (target->onCursorChanged)
            target->onCursorChanged(int(args[u"type"].intValue().value_or(0)));
    } else if (method == QLatin1String("onFocusedNodeChangeMessage")) {
        if (target->onFocusedNodeChanged)
            target->onFocusedNodeChanged(args[u"editable"].boolValue().value_or(false));
    } else if (method == QLatin1String("onRenderProcessTerminated")) {
        if (target->onRenderProcessTerminated)
            target->onRenderProcessTerminated();
    } else if (method == QLatin1String("onImeCompositionRangeChangedMessage")) {
        if (target->onImeCompositionRangeChanged)
            target->onImeCompositionRangeChanged(int(args[u"x"].intValue().value_or(0)),
                int(args[u"y"].intValue().value_or(0)), int(args[u"height"].intValue().value_or(0)));
    }
    co_return embedder::Value();
}

// Runs the scripts due at this time one after another, each waiting for the answer to the one
// before, so they start in the order they were added. An error from one is thrown and ends the
// run.
QCoro::Task<> WebviewManager::injectUserScriptIfNeeds(qint64 browserId, ScriptInjectTime time)
{
    const auto scripts = m_userScripts.find(browserId);
    if (scripts == m_userScripts.end())
        co_return;
    const std::vector<UserScript> due = time == ScriptInjectTime::LOAD_START
        ? scripts->second.retrieveLoadStartInjectScripts()
        : scripts->second.retrieveLoadEndInjectScripts();
    if (due.empty())
        co_return;
    const auto found = m_browsers.find(browserId);
    if (found != m_browsers.end()) {
        const std::shared_ptr<WebViewController> controller = found->second;
        // A load event can arrive while initialize() is still in its settling wait; the scripts
        // are held until the creation has finished.
        co_await controller->ready();
    }
    for (const UserScript& script : due) {
        // Searched anew for each script, since a disposal during the previous wait erases the
        // entry and makes an iterator to it invalid.
        const auto current = m_browsers.find(browserId);
        if (current == m_browsers.end())
            co_return;
        const std::shared_ptr<WebViewController> controller = current->second;
        co_await controller->executeJavaScript(script.source);
    }
}

// --- WebView -------------------------------------------------------------------------------

WebView::WebView(std::weak_ptr<WebViewController> controller, qint64 textureId,
    embedder::NativeViewRegistry* views, QWidget* parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
{
    setFocusPolicy(Qt::StrongFocus);
    // Without a registry the view has no native child, but still works out and sends sizes.
    if (views) {
        m_host = new embedder::NativeViewHost(*views, this);
        m_host->setHandle(textureId);
        // Focus given to this view goes on to the embedded native widget.
        setFocusProxy(m_host->embedded());
    }
}

void WebView::setPageScale(double scale)
{
    // Zero and negative scales are refused because reportSurfaceSize() divides by the scale.
    if (scale <= 0 || qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    scheduleSurfaceSizeReport();
}

void WebView::setFixedSurfaceSize(std::optional<QSizeF> size)
{
    if (size == m_fixedSize)
        return;
    m_fixedSize = size;
    scheduleSurfaceSizeReport();
}

void WebView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_host)
        m_host->setGeometry(rect());
    scheduleSurfaceSizeReport();
}

void WebView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reports that come due while the view is hidden are dropped, so showing it has to ask for one
    // again.
    scheduleSurfaceSizeReport();
}

void WebView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        scheduleSurfaceSizeReport();
}

bool WebView::event(QEvent* event)
{
    // The window moved to a screen with other metrics.
    if (event->type() == QEvent::ScreenChangeInternal)
        scheduleSurfaceSizeReport();
    return QWidget::event(event);
}

void WebView::scheduleSurfaceSizeReport()
{
    if (m_reportScheduled)
        return;
    m_reportScheduled = true;
    QPointer<WebView> guard = this;
    // After the current layout pass, so that repeated layouts send one size.
    QTimer::singleShot(0, this, [guard] {
        if (!guard)
            return;
        // Cleared before reporting, so that a change made from here on can schedule the next
        // report.
        guard->m_reportScheduled = false;
        if (guard->isVisible())
            guard->reportSurfaceSize();
    });
}

void WebView::reportSurfaceSize(bool force)
{
    if (!isVisible() || width() <= 0 || height() <= 0)
        return;
    // A fixed size wins over the measured one. Otherwise the scale is divided out: a widget of 360
    // by 720 drawn at 0.5 reports 720 by 1440.
    const QSizeF size = m_fixedSize ? *m_fixedSize : QSizeF(width() / m_scale, height() / m_scale);
    if (!force && m_lastReported == size)
        return;
    pushSurfaceSize(size, devicePixelRatioF());
}

void WebView::applySurfaceSize(QSizeF size, double devicePixelRatio)
{
    if (isVisible())
        pushSurfaceSize(size, devicePixelRatio);
}

void WebView::pushSurfaceSize(QSizeF size, double devicePixelRatio)
{
    // Noted when the sending starts, not when it is answered, so layouts that repeat the same size
    // meanwhile send nothing more.
    m_lastReported = size;
    // The lambda takes its values as parameters and captures nothing: parameters are copied into
    // the coroutine, while captures would go away with the temporary lambda at the first
    // suspension.
    embedder::startWithoutWaiting(
        [](std::weak_ptr<WebViewController> weak, QSizeF size, double ratio) -> QCoro::Task<> {
            std::shared_ptr<WebViewController> controller = weak.lock();
            if (!controller)
                co_return;
            co_await controller->ready();
            co_await controller->setSize(size, ratio);
            // Sent only after "setSize" has been answered, so the page's listeners do not run
            // ahead of the new size. It is started separately, with its own label, and not waited
            // for.
            embedder::startWithoutWaiting(
                controller->executeJavaScript(QString::fromLatin1(kAfterResizeEventsScript)),
                QStringLiteral("after-resize events"));
        }(m_controller, size, devicePixelRatio),
        QStringLiteral("browser surface size"));
}

} // namespace brisquel
