#pragma once

// The preview's browser session: the user's client app, served by the project's runner, in one
// browser of the bridge. It owns the browser's whole life: it creates it when the runner reports
// the app's address, recreates it when the address changes, tears it down when the preview stops,
// tells the process controller once the app has started in the page, reloads the page (its
// caches purged) after a hot restart and keeps the page's colour scheme in step with the
// preview's. It knows nothing of widgets: the preview pane lays out what it holds and rebuilds
// whenever it says it changed.

#include "app/preview/preview_mode_controller.h"
#include "app/process/runtime_views.h"
#include "embedder/completer.h"
#include "packages/brisquel/lib/webview.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class PreviewBrowserSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kAttempts = 40;
    static constexpr std::chrono::milliseconds kAttemptPause { 200 };
    // The attempts that wait for the page's first document before looking at the page anyway.
    static constexpr int kDocumentAttempts = 10;
    static constexpr int kPurgeChecks = 5;
    // How long one look at the page may take before it counts as failed.
    static constexpr std::chrono::milliseconds kEvaluationTimeLimit { 1000 };

    // `manager` gives the browser bridge: the process's own unless a test gives another.
    PreviewBrowserSession(PreviewProcessView& process, PreviewModeController& previewMode,
        std::function<brisquel::WebviewManager&()> manager = {}, QObject* parent = nullptr);
    ~PreviewBrowserSession() override;

    // New inputs: listeners move to a different controller.
    void setProcess(PreviewProcessView& process);
    void setPreviewMode(PreviewModeController& previewMode);
    [[nodiscard]] PreviewProcessView& process() const { return *m_process; }
    [[nodiscard]] PreviewModeController& previewMode() const { return *m_previewMode; }

    // Starts the bridge to the browser ahead of the first browser, once the preview is on
    // screen: the engine then starts while the project does, not after its address is known.
    // A start that fails is tried again, and reported, by the first browser.
    void startBridge();
    [[nodiscard]] bool isBridgeStarted() const { return m_managerInitialized; }

    // Reloads the page after purging its caches; with `recoverIfStalled`, a client app that does
    // not start is handed to the process controller to recover.
    QCoro::Task<> reload(bool recoverIfStalled = false);

    [[nodiscard]] const std::shared_ptr<brisquel::WebViewController>& controller() const
    {
        return m_controller;
    }
    [[nodiscard]] bool isEnsuring() const { return m_ensuring; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::optional<QUrl>& loadedUrl() const { return m_loadedUrl; }
    [[nodiscard]] int loadedReloadCounter() const { return m_loadedReloadCounter; }
    [[nodiscard]] std::optional<tovril::Brightness> loadedBrightness() const { return m_loadedBrightness; }
    // The browser exists, is made and no new one is being made.
    [[nodiscard]] bool isBrowserReady() const;
    // The text over the surface: the session's, else the controller's, else the degraded notice.
    [[nodiscard]] std::optional<QString> errorText() const;
    // The preview is wanted and its browser is not ready yet.
    [[nodiscard]] bool isWaiting() const;

    // The project whose preview was last loaded in any session; a different project clears the
    // preview origin's data first.
    [[nodiscard]] static std::optional<QString> lastProjectPath();
    static void setLastProjectPath(std::optional<QString> path);

signals:
    // What the preview shows may have changed: the browser, its readiness, an error, the
    // process controller's state.
    void changed();

private:
    [[nodiscard]] brisquel::WebviewManager& manager() const;
    void listenToProcess();
    void onProcessChanged();
    void onModeChanged();
    void onWebViewReadyChanged();
    QCoro::Task<> initializeBridge();
    QCoro::Task<> ensureWebView();
    void tearDownWebView();
    QCoro::Task<> disposeController();
    QCoro::Task<> revealWhenAppReady(std::shared_ptr<brisquel::WebViewController> controller);
    QCoro::Task<> reloadPage(bool recoverIfStalled, bool rethrow);
    void onRenderProcessTerminated(const std::shared_ptr<brisquel::WebViewController>& controller);
    QCoro::Task<> applyPreviewTheme(tovril::Brightness brightness);
    [[nodiscard]] std::function<bool()> staleTest(
        const std::shared_ptr<brisquel::WebViewController>& controller, quint64 generation);

    PreviewProcessView* m_process;
    PreviewModeController* m_previewMode;
    std::function<brisquel::WebviewManager&()> m_manager;

    std::shared_ptr<brisquel::WebViewController> m_controller;
    bool m_ensuring = false;
    bool m_managerInitialized = false;
    // The bridge's start while it runs; whoever needs the bridge waits for it.
    std::optional<embedder::Completer<>> m_bridgeStart;
    // Completes once the current browser's first document exists.
    std::optional<embedder::Completer<>> m_firstDocument;
    // A browser whose renderer died was replaced, and no client app has started since.
    bool m_replacingLostPage = false;
    std::optional<QString> m_error;
    int m_loadedReloadCounter = 0;
    std::optional<tovril::Brightness> m_loadedBrightness;
    std::optional<QUrl> m_loadedUrl;
    tovril::Brightness m_lastModeBrightness;
    quint64 m_generation = 0;

    ListenerRegistration m_processListener;
    QMetaObject::Connection m_modeConnection;
    QMetaObject::Connection m_readyConnection;
};

} // namespace corvane
