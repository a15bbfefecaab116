#include "packages/brisquel/native/brisquel_qt_plugin.h"

#include "embedder/debug_log.h"
#include "embedder/native_view_registry.h"
#include "packages/brisquel/lib/page_zoom.h"

#include <QDir>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace brisquel {

namespace {

// A page reports each new document through this console line. Scripts run from the page's
// loadStarted signal land in the old document (measured with Qt 6.4: on the first load in
// about:blank, on a reload in the page being replaced), so load start is signalled from inside
// the new document, at its creation. The page's own scripts and its frames write to the same
// console, so the line carries a secret that only the isolated marker script knows.
const QString kDocumentMarker = QStringLiteral("\u0001brisquel:doc-created:");

QString documentMarkerPrefix(const QString& secret) { return kDocumentMarker + secret + QLatin1Char(':'); }

QString documentMarkerScript(const QString& secret)
{
    return QStringLiteral("console.debug('\\u0001brisquel:doc-created:%1:' + location.href);").arg(secret);
}

QString newMarkerSecret() { return QUuid::createUuid().toString(QUuid::Id128); }

// Site storage that cookies and the HTTP cache do not cover; the engine has no per-origin wipe,
// so the page of that origin clears it itself. The flag lives in the isolated world, out of the
// page's reach.
const char kStorageWipeScript[] = R"JS((function () {
  window.__brisquelStorageWiped = false;
  var jobs = [];
  try { window.localStorage && window.localStorage.clear(); } catch (e) {}
  try { window.sessionStorage && window.sessionStorage.clear(); } catch (e) {}
  try {
    if (window.indexedDB && indexedDB.databases) {
      jobs.push(indexedDB.databases().then(function (list) {
        return Promise.all(list.map(function (db) {
          return new Promise(function (done) {
            var request = indexedDB.deleteDatabase(db.name);
            request.onsuccess = request.onerror = request.onblocked = function () { done(); };
          });
        }));
      }));
    }
  } catch (e) {}
  try {
    if (window.caches) {
      jobs.push(caches.keys().then(function (names) {
        return Promise.all(names.map(function (name) { return caches.delete(name); }));
      }));
    }
  } catch (e) {}
  try {
    if (navigator.serviceWorker) {
      jobs.push(navigator.serviceWorker.getRegistrations().then(function (list) {
        return Promise.all(list.map(function (r) { return r.unregister(); }));
      }));
    }
  } catch (e) {}
  Promise.allSettled(jobs).then(
    function () { window.__brisquelStorageWiped = true; },
    function () { window.__brisquelStorageWiped = true; });
})();)JS";

constexpr int kWipePollIntervalMs = 50;
constexpr int kWipePollAttempts = 60;

// Chromium's zoom range.
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 5.0;

class Page final : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, QString markerPrefix,
        std::function<void(const QString&)> onDocumentCreated)
        : QWebEnginePage(profile)
        , m_markerPrefix(std::move(markerPrefix))
        , m_onDocumentCreated(std::move(onDocumentCreated))
    {
    }

protected:
    // The engine's own dialogs for these are modal over the whole application, and a page that
    // keeps raising them would hold it. The page gets the answer of a dismissed dialog at once;
    // its text goes to the debug console.
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override
    {
        logDialog(QStringLiteral("alert"), securityOrigin, message);
    }

    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override
    {
        logDialog(QStringLiteral("confirm"), securityOrigin, message);
        return false;
    }

    bool javaScriptPrompt(
        const QUrl& securityOrigin, const QString& message, const QString&, QString*) override
    {
        logDialog(QStringLiteral("prompt"), securityOrigin, message);
        return false;
    }

    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel level, const QString& message, int line, const QString& source) override
    {
        if (message.startsWith(m_markerPrefix)) {
            m_onDocumentCreated(message.mid(m_markerPrefix.size()));
            return;
        }
        // A forged or stale marker is the page's business, never a new document.
        if (message.startsWith(kDocumentMarker))
            return;
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

private:
    static void logDialog(const QString& kind, const QUrl& origin, const QString& message)
    {
        embedder::debugLog(QStringLiteral("BrisquelQtPlugin: the page at %1 asked for %2: %3")
                               .arg(origin.toDisplayString(), kind, message));
    }

    QString m_markerPrefix;
    std::function<void(const QString&)> m_onDocumentCreated;
};

class View final : public QWebEngineView {
public:
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWebEngineView::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

bool cookieBelongsTo(const QNetworkCookie& cookie, const QString& host)
{
    QString domain = cookie.domain();
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    return domain.compare(host, Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// The wipe settles asynchronously; the answer goes out once it has, or after a bounded wait so
// that a page that never settles cannot hold the caller.
void pollStorageWipe(QPointer<QWebEnginePage> page, embedder::MethodReply reply, int attempt)
{
    if (!page) {
        reply.success();
        return;
    }
    page->runJavaScript(QStringLiteral("window.__brisquelStorageWiped === true"),
        QWebEngineScript::ApplicationWorld, [page, reply, attempt](const QVariant& done) {
            if (done.toBool() || attempt + 1 >= kWipePollAttempts) {
                reply.success();
                return;
            }
            QTimer::singleShot(
                kWipePollIntervalMs, [page, reply, attempt] { pollStorageWipe(page, reply, attempt + 1); });
        });
}

QString terminationStatusName(QWebEnginePage::RenderProcessTerminationStatus status)
{
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        return QStringLiteral("normal");
    case QWebEnginePage::AbnormalTerminationStatus:
        return QStringLiteral("abnormal");
    case QWebEnginePage::CrashedTerminationStatus:
        return QStringLiteral("crashed");
    case QWebEnginePage::KilledTerminationStatus:
        return QStringLiteral("killed");
    }
    return QStringLiteral("abnormal");
}

} // namespace

embedder::Value valueFromScriptResult(const QVariant& result)
{
    switch (result.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Bool:
        return result.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return qint64(result.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = result.toDouble();
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.0e15)
            return qint64(number);
        return number;
    }
    case QMetaType::QString:
        return result.toString();
    case QMetaType::QByteArray:
        return result.toByteArray();
    case QMetaType::QVariantList: {
        embedder::ValueList list;
        for (const QVariant& item : result.toList())
            list.push_back(valueFromScriptResult(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        embedder::ValueMap map;
        const QVariantMap source = result.toMap();
        for (auto it = source.constBegin(); it != source.constEnd(); ++it)
            map.emplace_back(it.key(), valueFromScriptResult(it.value()));
        return map;
    }
    default:
        return result.canConvert<QString>() ? embedder::Value(result.toString()) : embedder::Value();
    }
}

struct BrisquelQtPlugin::Browser {
    qint64 id = 0;
    qint64 viewHandle = 0;
    QPointer<View> view;
    QPointer<Page> page;
    QSizeF logicalSize;
    // Whether the page's current document has finished loading.
    bool loaded = false;

    ~Browser()
    {
        // The page goes before its view and both before the profile: a profile released while a
        // page still uses it leaves the engine in a broken state.
        delete page.data();
        delete view.data();
    }
};

BrisquelQtPlugin::BrisquelQtPlugin(embedder::BinaryMessenger& messenger, embedder::NativeViewRegistry& views)
    : BrisquelQtPlugin(messenger, views, Options())
{
}

BrisquelQtPlugin::BrisquelQtPlugin(
    embedder::BinaryMessenger& messenger, embedder::NativeViewRegistry& views, Options options)
    : m_channel(messenger, QStringLiteral("brisquel"))
    , m_views(views)
    , m_options(std::move(options))
{
    m_channel.setMethodCallHandler([this](const embedder::MethodCall& call,
                                       const embedder::MethodReply& reply) { handle(call, reply); });
}

BrisquelQtPlugin::~BrisquelQtPlugin()
{
    m_channel.clearMethodCallHandler();
    quit();
}

QWebEngineView* BrisquelQtPlugin::view(qint64 browserId) const
{
    const auto found = m_browsers.find(browserId);
    return found == m_browsers.end() ? nullptr : found->second->view.data();
}

QWebEngineProfile* BrisquelQtPlugin::ensureProfile()
{
    if (m_profile)
        return m_profile;
    auto* profile = new QWebEngineProfile(m_options.profileName, this);
    if (!m_options.storagePath.isEmpty()) {
        profile->setPersistentStoragePath(QDir(m_options.storagePath).filePath(QStringLiteral("storage")));
        profile->setCachePath(QDir(m_options.storagePath).filePath(QStringLiteral("cache")));
    }
    if (!m_userAgent.isEmpty())
        profile->setHttpUserAgent(m_userAgent);
    // The engine hands a clicked address of a scheme it does not know to the desktop, which
    // starts whatever program is registered for it. The previewed page is not trusted to do that.
    profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);

    QWebEngineScript marker;
    marker.setName(QStringLiteral("brisquel-document-marker"));
    marker.setInjectionPoint(QWebEngineScript::DocumentCreation);
    marker.setWorldId(QWebEngineScript::ApplicationWorld);
    marker.setRunsOnSubFrames(false);
    m_markerSecret = newMarkerSecret();
    marker.setSourceCode(documentMarkerScript(m_markerSecret));
    profile->scripts()->insert(marker);

    // The store only reports cookies; keeping the list lets an origin's cookies be deleted.
    m_cookies.clear();
    QWebEngineCookieStore* cookies = profile->cookieStore();
    connect(cookies, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
        m_cookies.removeIf([&](const QNetworkCookie& known) { return known.hasSameIdentifier(cookie); });
        m_cookies.append(cookie);
    });
    connect(cookies, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& cookie) {
        m_cookies.removeIf([&](const QNetworkCookie& known) { return known.hasSameIdentifier(cookie); });
    });
    cookies->loadAllCookies();
    m_profile = profile;
    return profile;
}

BrisquelQtPlugin::Browser* BrisquelQtPlugin::browser(const embedder::Value& idValue) const
{
    const std::optional<qint64> id = idValue.intValue();
    if (!id)
        return nullptr;
    const auto found = m_browsers.find(*id);
    return found == m_browsers.end() ? nullptr : found->second.get();
}

void BrisquelQtPlugin::handle(const embedder::MethodCall& call, const embedder::MethodReply& reply)
{
    const QString& method = call.method;
    const embedder::Value& args = call.arguments;
    const embedder::Value& first = args.isList() && !args.toList().empty() ? args.toList()[0] : args;

    if (method == QLatin1String("init")) {
        m_userAgent = args.stringValue().value_or(QString());
        QWebEngineProfile* profile = ensureProfile();
        if (!m_userAgent.isEmpty())
            profile->setHttpUserAgent(m_userAgent);
        reply.success();
    } else if (method == QLatin1String("create")) {
        create(args.stringValue().value_or(QString()), reply);
    } else if (method == QLatin1String("close")) {
        if (const std::optional<qint64> id = args.intValue())
            close(*id);
        reply.success();
    } else if (method == QLatin1String("quit")) {
        quit();
        reply.success();
    } else if (method == QLatin1String("setSize")) {
        Browser* target = browser(first);
        if (target && args.isList() && args.toList().size() >= 4) {
            const auto number = [&](int i) {
                const embedder::Value& v = args.toList()[size_t(i)];
                return v.isDouble() ? v.toDouble() : v.isInt() ? double(v.toInt()) : 0.0;
            };
            setSize(*target, QSizeF(number(2), number(3)));
        }
        reply.success();
    } else if (method == QLatin1String("executeJavaScript")
        || method == QLatin1String("evaluateJavascript")) {
        Browser* target = browser(first);
        const std::optional<QString> code
            = args.isList() && args.toList().size() >= 2 ? args.toList()[1].stringValue() : std::nullopt;
        if (!target || !target->page || !code) {
            reply.success();
            return;
        }
        if (method == QLatin1String("executeJavaScript")) {
            target->page->runJavaScript(*code);
            reply.success();
            return;
        }
        // A page that goes away first never calls back; the dropped reply then answers the
        // caller as not implemented instead of leaving it waiting.
        target->page->runJavaScript(*code, QWebEngineScript::MainWorld,
            [reply](const QVariant& result) { reply.success(valueFromScriptResult(result)); });
    } else if (method == QLatin1String("reloadIgnoreCache")) {
        if (Browser* target = browser(args); target && target->page)
            target->page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
        reply.success();
    } else if (method == QLatin1String("clearBrowsingData")) {
        Browser* target = browser(first);
        const std::optional<QString> origin
            = args.isList() && args.toList().size() >= 2 ? args.toList()[1].stringValue() : std::nullopt;
        if (!target || !origin) {
            reply.success();
            return;
        }
        clearBrowsingData(*target, *origin, reply);
    } else if (method == QLatin1String("setClientFocus")) {
        // The widget takes pointer, wheel, keyboard and input-method events from the window
        // system itself; only an explicit focus request has something to do.
        Browser* target = browser(first);
        const bool focused
            = args.isList() && args.toList().size() >= 2 && args.toList()[1].boolValue().value_or(false);
        if (target && target->view && focused)
            target->view->setFocus(Qt::OtherFocusReason);
        reply.success();
    } else if (method == QLatin1String("cursorClickDown") || method == QLatin1String("cursorClickUp")
        || method == QLatin1String("cursorMove") || method == QLatin1String("cursorDragging")
        || method == QLatin1String("setScrollDelta") || method == QLatin1String("imeSetComposition")
        || method == QLatin1String("imeCommitText")) {
        reply.success();
    } else {
        reply.notImplemented();
    }
}

void BrisquelQtPlugin::create(const QString& url, const embedder::MethodReply& reply)
{
    const QUrl target(url);
    if (!target.isValid() || target.isRelative()) {
        reply.error(QStringLiteral("bad_url"), QStringLiteral("Cannot open \"%1\" in the browser.").arg(url));
        return;
    }
    QWebEngineProfile* profile = ensureProfile();
    auto entry = std::make_unique<Browser>();
    entry->id = m_nextBrowserId++;
    const qint64 id = entry->id;
    entry->view = new View;
    entry->page = new Page(profile, documentMarkerPrefix(m_markerSecret), [this, id](const QString& href) {
        send(QStringLiteral("onLoadStart"), id, { { QStringLiteral("urlId"), href } });
    });
    entry->view->setPage(entry->page);
    entry->view->onResize = [this, id] {
        const auto found = m_browsers.find(id);
        if (found != m_browsers.end())
            applyZoom(*found->second);
    };
    QPointer<Page> page = entry->page;
    connect(entry->page, &QWebEnginePage::loadStarted, this, [this, id] {
        if (const auto found = m_browsers.find(id); found != m_browsers.end())
            found->second->loaded = false;
    });
    connect(entry->page, &QWebEnginePage::loadFinished, this, [this, id, page](bool) {
        if (const auto found = m_browsers.find(id); found != m_browsers.end())
            found->second->loaded = true;
        if (page)
            send(QStringLiteral("onLoadEnd"), id, { { QStringLiteral("urlId"), page->url().toString() } });
    });
    // A renderer that crashed or was killed leaves the page blank and deaf to scripts; only the
    // application knows how to bring its app back.
    connect(entry->page, &QWebEnginePage::renderProcessTerminated, this,
        [this, id](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
            const auto found = m_browsers.find(id);
            if (found == m_browsers.end())
                return;
            found->second->loaded = false;
            send(QStringLiteral("onRenderProcessTerminated"), id,
                { { QStringLiteral("status"), terminationStatusName(status) },
                    { QStringLiteral("exitCode"), qint64(exitCode) } });
        });
    connect(entry->page, &QWebEnginePage::urlChanged, this, [this, id](const QUrl& changed) {
        send(QStringLiteral("urlChanged"), id, { { QStringLiteral("url"), changed.toString() } });
    });
    connect(entry->page, &QWebEnginePage::titleChanged, this, [this, id](const QString& title) {
        send(QStringLiteral("titleChanged"), id, { { QStringLiteral("title"), title } });
    });
    entry->viewHandle = m_views.registerView(entry->view);
    const qint64 handle = entry->viewHandle;
    entry->page->load(target);
    m_browsers.emplace(id, std::move(entry));
    reply.success(embedder::ValueList { id, handle });
}

void BrisquelQtPlugin::close(qint64 browserId)
{
    const auto found = m_browsers.find(browserId);
    if (found == m_browsers.end())
        return;
    m_views.unregisterView(found->second->viewHandle);
    m_browsers.erase(found);
}

void BrisquelQtPlugin::setSize(Browser& browser, QSizeF logicalSize)
{
    if (logicalSize.width() <= 0 || logicalSize.height() <= 0)
        return;
    browser.logicalSize = logicalSize;
    applyZoom(browser);
}

void BrisquelQtPlugin::applyZoom(Browser& browser)
{
    // The page lays itself out at the logical size the application asked for, whatever the size
    // of the widget that shows it: the zoom maps one onto the other.
    if (!browser.view || !browser.page || browser.logicalSize.isEmpty() || browser.view->width() <= 0)
        return;
    // Both sides count: a zoom taken from the width alone can leave the page a pixel taller or
    // shorter than asked.
    const double zoom
        = std::clamp(pageZoomFor(browser.view->size(), browser.logicalSize), kMinZoom, kMaxZoom);
    if (!qFuzzyCompare(browser.page->zoomFactor(), zoom))
        browser.page->setZoomFactor(zoom);
}

void BrisquelQtPlugin::clearBrowsingData(
    Browser& browser, const QString& origin, const embedder::MethodReply& reply)
{
    const QUrl originUrl(origin);
    QWebEngineProfile* profile = ensureProfile();
    profile->clearHttpCache();
    const QList<QNetworkCookie> cookies = m_cookies;
    for (const QNetworkCookie& cookie : cookies) {
        if (cookieBelongsTo(cookie, originUrl.host()))
            profile->cookieStore()->deleteCookie(cookie);
    }
    if (!browser.page) {
        reply.success();
        return;
    }
    QPointer<QWebEnginePage> page = browser.page.data();
    // Only a page on that origin holds its storage.
    const auto wipe = [page, originUrl, reply] {
        if (!page || !sameOrigin(page->url(), originUrl)) {
            reply.success();
            return;
        }
        page->runJavaScript(QString::fromLatin1(kStorageWipeScript), QWebEngineScript::ApplicationWorld);
        pollStorageWipe(page, reply, 0);
    };
    if (browser.loaded) {
        wipe();
        return;
    }
    // Measured: while the first document still loads, the page has no address yet and a script
    // runs in the blank page before it, which holds none of the origin's storage. The wipe waits
    // for the load, within the same bound as the wipe itself.
    auto settled = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(page, &QWebEnginePage::loadFinished, this, [settled, connection, wipe](bool) {
        if (std::exchange(*settled, true))
            return;
        QObject::disconnect(*connection);
        wipe();
    });
    QTimer::singleShot(kWipePollIntervalMs * kWipePollAttempts, this, [settled, connection, reply] {
        if (std::exchange(*settled, true))
            return;
        QObject::disconnect(*connection);
        reply.success();
    });
}

void BrisquelQtPlugin::quit()
{
    for (auto& [id, entry] : m_browsers)
        m_views.unregisterView(entry->viewHandle);
    m_browsers.clear();
    m_cookies.clear();
    delete m_profile.data();
}

void BrisquelQtPlugin::send(const QString& method, qint64 browserId, embedder::ValueMap more)
{
    embedder::ValueMap arguments { { QStringLiteral("browserId"), browserId } };
    for (auto& entry : more)
        arguments.push_back(std::move(entry));
    m_channel.invokeMethod(
        method, embedder::Value(std::move(arguments)), [](const embedder::MethodResult&) {});
}

} // namespace brisquel
