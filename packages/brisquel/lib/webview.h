#pragma once

#include "embedder/change_notifier.h"
#include "embedder/completer.h"
#include "embedder/method_channel.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace embedder {
class NativeViewHost;
class NativeViewRegistry;
} // namespace embedder

namespace brisquel {

// Makes the page re-read its size at once after its surface changed.
extern const char kAfterResizeEventsScript[];

enum class ScriptInjectTime { LOAD_START, LOAD_END };

struct UserScript {
    QString source;
    ScriptInjectTime injectTime = ScriptInjectTime::LOAD_START;
};

class InjectUserScripts {
public:
    InjectUserScripts() = default;
    explicit InjectUserScripts(std::vector<UserScript> scripts)
        : m_scripts(std::move(scripts))
    {
    }
    void add(UserScript script) { m_scripts.push_back(std::move(script)); }
    [[nodiscard]] std::vector<UserScript> retrieveLoadStartInjectScripts() const;
    [[nodiscard]] std::vector<UserScript> retrieveLoadEndInjectScripts() const;

private:
    std::vector<UserScript> m_scripts;
};

class WebView;
class WebviewManager;

// One browser of the bridge. Its value is the ready flag: true once the native browser exists
// and its view has been made.
class WebViewController : public embedder::ChangeNotifier,
                          public std::enable_shared_from_this<WebViewController> {
    Q_OBJECT
public:
    WebViewController(WebviewManager& manager, qint64 temporaryId);
    ~WebViewController() override;

    [[nodiscard]] bool value() const { return m_ready; }
    [[nodiscard]] qint64 temporaryId() const { return m_temporaryId; }
    [[nodiscard]] qint64 browserId() const { return m_browserId; }
    [[nodiscard]] qint64 textureId() const { return m_textureId; }
    [[nodiscard]] bool isDisposedController() const { return m_disposedController; }
    [[nodiscard]] WebView* view() const { return m_view; }

    QCoro::Task<> initialize(QString url);
    // Completes when the browser exists; fails with the creation's failure.
    QCoro::Task<> ready();

    QCoro::Task<> executeJavaScript(QString code);
    // The expression's value, or null once disposed.
    QCoro::Task<embedder::Value> evaluateJavascript(QString code);
    QCoro::Task<> reloadIgnoreCache();
    QCoro::Task<> clearBrowsingData(QString origin);
    QCoro::Task<> setClientFocus(bool focused);
    QCoro::Task<> imeSetComposition(QString text);
    QCoro::Task<> imeCommitText(QString text);
    QCoro::Task<> setSize(QSizeF size, double devicePixelRatio);
    QCoro::Task<> cursorClickDown(QPointF position);
    QCoro::Task<> cursorClickUp(QPointF position);
    QCoro::Task<> cursorMove(QPointF position);
    QCoro::Task<> cursorDragging(QPointF position);
    QCoro::Task<> setScrollDelta(QPointF position, double dx, double dy);

    void syncSurfaceSize(bool force);
    void setSurfaceSize(QSizeF size, double devicePixelRatio);

    QCoro::Task<> disposeController();

    bool editable = false;
    std::function<void(QString)> onToolTip;
    std::function<void(int)> onCursorChanged;
    std::function<void(bool)> onFocusedNodeChanged;
    std::function<void(int, int, int)> onImeCompositionRangeChanged;
    // The page's renderer ended (crashed, killed, out of memory): the page shows nothing and
    // answers no script until it is loaded again.
    std::function<void()> onRenderProcessTerminated;
    // A new document of the page exists and its load-start scripts have run in it. Until then a
    // script sent to the page may land in the document being replaced, or be dropped with it.
    std::function<void()> onLoadStart;

private:
    friend class WebviewManager;
    QCoro::Task<> send(QString method, embedder::Value arguments);
    QCoro::Task<> sendPosition(QString method, QPointF position);
    void setReady(bool ready);

    WebviewManager& m_manager;
    qint64 m_temporaryId;
    qint64 m_browserId = 0;
    qint64 m_textureId = 0;
    std::optional<embedder::Completer<>> m_creating;
    QPointer<WebView> m_view;
    bool m_ready = false;
    bool m_disposedController = false;
};

// The process-wide bridge to the browser's native half. Its value is the ready flag.
class WebviewManager : public embedder::ChangeNotifier {
    Q_OBJECT
public:
    WebviewManager(embedder::BinaryMessenger& messenger, embedder::NativeViewRegistry* views);
    ~WebviewManager() override;

    // The one bridge of the process, on the application's side of the engine's link.
    [[nodiscard]] static WebviewManager& instance();

    [[nodiscard]] bool value() const { return m_ready; }
    [[nodiscard]] embedder::MethodChannel& channel() { return m_channel; }
    [[nodiscard]] embedder::NativeViewRegistry* views() const { return m_views; }

    QCoro::Task<> initialize();
    QCoro::Task<> ready();
    [[nodiscard]] std::shared_ptr<WebViewController> createWebView(InjectUserScripts scripts);
    void onBrowserCreated(qint64 temporaryId, qint64 browserId);
    void removeWebView(qint64 browserId);
    void removePending(qint64 temporaryId);
    QCoro::Task<> quit();

    [[nodiscard]] int browserCount() const { return int(m_browsers.size()); }
    [[nodiscard]] int pendingCount() const { return int(m_pendingBrowsers.size()); }

private:
    QCoro::Task<embedder::Value> methodCallhandler(embedder::MethodCall call);
    QCoro::Task<> injectUserScriptIfNeeds(qint64 browserId, ScriptInjectTime time);
    [[nodiscard]] std::shared_ptr<WebViewController> browser(const embedder::Value& arguments) const;

    embedder::MethodChannel m_channel;
    embedder::NativeViewRegistry* m_views;
    embedder::Completer<> m_creating;
    bool m_ready = false;
    std::map<qint64, std::shared_ptr<WebViewController>> m_browsers;
    std::map<qint64, InjectUserScripts> m_userScripts;
    std::map<qint64, std::shared_ptr<WebViewController>> m_pendingBrowsers;
    std::map<qint64, InjectUserScripts> m_pendingScripts;
    qint64 m_nextTemporaryId = 1;
};

// Shows one browser: the native widget that the host registered for it, laid out in page-logical
// pixels. Where the widget is drawn scaled (the phone frame), `setPageScale` says by how much, so
// the size reported to the page stays the logical one.
class WebView : public QWidget {
    Q_OBJECT
public:
    WebView(std::weak_ptr<WebViewController> controller, qint64 textureId,
        embedder::NativeViewRegistry* views, QWidget* parent = nullptr);

    void setPageScale(double scale);
    [[nodiscard]] double pageScale() const { return m_scale; }
    // A page size that does not follow the widget (a phone screen drawn scaled): the view's own
    // size reports send it instead of the measured size. None follows the widget again.
    void setFixedSurfaceSize(std::optional<QSizeF> size);
    [[nodiscard]] const std::optional<QSizeF>& fixedSurfaceSize() const { return m_fixedSize; }
    [[nodiscard]] std::optional<QSizeF> lastReportedSize() const { return m_lastReported; }
    [[nodiscard]] embedder::NativeViewHost* nativeHost() const { return m_host; }

    void reportSurfaceSize(bool force = false);
    void applySurfaceSize(QSizeF size, double devicePixelRatio);
    void scheduleSurfaceSizeReport();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void pushSurfaceSize(QSizeF size, double devicePixelRatio);

    std::weak_ptr<WebViewController> m_controller;
    embedder::NativeViewHost* m_host = nullptr;
    double m_scale = 1.0;
    std::optional<QSizeF> m_fixedSize;
    std::optional<QSizeF> m_lastReported;
    bool m_reportScheduled = false;
};

} // namespace brisquel
