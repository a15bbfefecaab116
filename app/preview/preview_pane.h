#pragma once

// The preview pane: the user's client app, served by the project's runner, in
// the embedded browser, framed as a phone or filling the pane as a desktop
// page. The pane owns the browser's whole life: it creates it when the runner
// reports the app's address, recreates it when the address changes, tears it
// down when the preview stops, tells the process controller once the app has
// started in the page, and reloads the page (its caches purged) after a hot
// restart. Around the browser it lays out the header, the phone, the status
// overlay and the code toast, and in the compact window the compact layout. The
// shell builds one pane and moves it between its layouts, so the browser lives
// as long as the pane.

#include "app/preview/preview_mode_controller.h"
#include "app/preview/preview_place.h"
#include "app/preview/preview_surface_sync.h"
#include "app/process/runtime_views.h"
#include "packages/brisquel/lib/webview.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class CompactControlBar;
class CompactWindowHandles;
class PhoneDeviceFrame;
class PhoneScreenBorder;
class PreviewHeaderBar;
class PreviewHeroGradient;
class PreviewStatusOverlay;
class RegistrationCodeToast;

struct PreviewPaneOptions {
    // The browser bridge: the process's own unless a test gives another.
    std::function<brisquel::WebviewManager&()> manager;
};

// The surface stack: backdrop, the browser's view (or the placeholder) and the
// status overlay, clipped to the phone screen in the phone modes.
class PreviewSurface : public QWidget {
    Q_OBJECT
public:
    explicit PreviewSurface(QWidget* parent = nullptr);
    void setLook(bool phone, tovril::Brightness brightness, bool showsBrowser);
    [[nodiscard]] bool showsBrowser() const { return m_showsBrowser; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_phone = true;
    tovril::Brightness m_brightness = tovril::Brightness::light;
    bool m_showsBrowser = false;
};

class PreviewPane : public PreviewPaneWidget {
    Q_OBJECT
public:
    static constexpr int kAttempts = 40;
    static constexpr std::chrono::milliseconds kAttemptPause { 200 };
    static constexpr int kPurgeChecks = 5;
    // How long one look at the page may take before it counts as failed.
    static constexpr std::chrono::milliseconds kEvaluationTimeLimit { 1000 };

    PreviewPane(PreviewProcessView& process, PreviewModeController& previewMode, bool isStarting = false,
        PreviewPaneOptions options = {}, QWidget* parent = nullptr);
    ~PreviewPane() override;

    // New inputs: listeners move to a different controller.
    void setProcess(PreviewProcessView& process);
    void setPreviewMode(PreviewModeController& previewMode);

    // Reloads the page after purging its caches; with `recoverIfStalled`, a
    // client app that does not start is handed to the process controller to
    // recover.
    QCoro::Task<> reload(bool recoverIfStalled = false);

    // The browser and the state around it, for the views and tests.
    [[nodiscard]] const std::shared_ptr<brisquel::WebViewController>& controller() const
    {
        return m_controller;
    }
    [[nodiscard]] bool isEnsuring() const { return m_ensuring; }
    [[nodiscard]] const std::optional<QString>& paneError() const { return m_error; }
    [[nodiscard]] const std::optional<QUrl>& loadedUrl() const { return m_loadedUrl; }
    [[nodiscard]] int loadedReloadCounter() const { return m_loadedReloadCounter; }
    [[nodiscard]] std::optional<tovril::Brightness> loadedBrightness() const { return m_loadedBrightness; }
    [[nodiscard]] bool isBrowserReady() const;
    // The text over the surface: the pane's, else the controller's, else the
    // degraded notice.
    [[nodiscard]] std::optional<QString> errorText() const;
    [[nodiscard]] bool isWaiting() const;
    [[nodiscard]] QSizeF phoneScreenSize() const;

    [[nodiscard]] PreviewHeaderBar* header() const { return m_header; }
    [[nodiscard]] PreviewHeroGradient* hero() const { return m_hero; }
    [[nodiscard]] PreviewSurface* surface() const { return m_surface; }
    [[nodiscard]] PreviewStatusOverlay* overlay() const { return m_overlay; }
    [[nodiscard]] PhoneDeviceFrame* phoneFrame() const { return m_frame; }
    [[nodiscard]] PhoneScreenBorder* screenBorder() const { return m_border; }
    [[nodiscard]] RegistrationCodeToast* codeToast() const { return m_toast; }
    [[nodiscard]] CompactControlBar* compactBar() const { return m_compactBar; }
    // The compact window's move and resize handles over the phone frame.
    [[nodiscard]] CompactWindowHandles* compactHandles() const { return m_compactHandles; }
    [[nodiscard]] PreviewSurfaceSync* surfaceSync() const { return m_surfaceSync; }
    // The phone frame's box in the pane (empty in the desktop mode) and the
    // page's scale there.
    [[nodiscard]] QRectF phoneFrameRect() const { return m_frameRect; }
    [[nodiscard]] double pageScale() const { return m_pageScale; }

    // The project whose preview was last loaded in any pane; a different project
    // clears the preview origin's data first.
    [[nodiscard]] static std::optional<QString> lastProjectPath();
    static void setLastProjectPath(std::optional<QString> path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The gradient moves only while the project starts.
    void startingChanged() override;

private:
    [[nodiscard]] brisquel::WebviewManager& manager() const;
    void listenToProcess();
    void onProcessChanged();
    void onModeChanged();
    void onWebViewReadyChanged();
    QCoro::Task<> ensureWebView();
    void tearDownWebView();
    QCoro::Task<> disposeController();
    QCoro::Task<> revealWhenAppReady(std::shared_ptr<brisquel::WebViewController> controller);
    QCoro::Task<> reloadPage(bool recoverIfStalled, bool rethrow);
    void onRenderProcessTerminated(const std::shared_ptr<brisquel::WebViewController>& controller);
    QCoro::Task<> applyPreviewTheme(tovril::Brightness brightness);
    void requestSurfaceSync();
    void rebuild();
    void relayout();
    void attachBrowser();
    void rebuildCompactBar();
    void rebuildCompactHandles();
    [[nodiscard]] std::function<bool()> staleTest(
        const std::shared_ptr<brisquel::WebViewController>& controller, quint64 generation);

    PreviewProcessView* m_process;
    PreviewModeController* m_previewMode;
    PreviewPaneOptions m_options;

    std::shared_ptr<brisquel::WebViewController> m_controller;
    bool m_ensuring = false;
    bool m_managerInitialized = false;
    // A browser whose renderer died was replaced, and no client app has started since.
    bool m_replacingLostPage = false;
    std::optional<QString> m_error;
    int m_loadedReloadCounter = 0;
    std::optional<tovril::Brightness> m_loadedBrightness;
    std::optional<QUrl> m_loadedUrl;
    PreviewViewMode m_lastViewMode;
    tovril::Brightness m_lastModeBrightness;
    quint64 m_syncGeneration = 0;
    quint64 m_generation = 0;

    ListenerRegistration m_processListener;
    QMetaObject::Connection m_modeConnection;
    QMetaObject::Connection m_readyConnection;

    PreviewHeaderBar* m_header;
    PreviewHeroGradient* m_hero;
    PhoneDeviceFrame* m_frame;
    PreviewSurface* m_surface;
    PreviewStatusOverlay* m_overlay;
    PhoneScreenBorder* m_border;
    RegistrationCodeToast* m_toast = nullptr;
    CompactControlBar* m_compactBar = nullptr;
    CompactWindowHandles* m_compactHandles = nullptr;
    QPointer<brisquel::WebView> m_attachedView;
    QPointer<PreviewSurfaceSync> m_surfaceSync;
    QRectF m_frameRect;
    double m_pageScale = 1;
};

// The shell's builder of its one preview pane (its preview place holds what this makes).
[[nodiscard]] std::function<PreviewPaneWidget*()> previewPaneBuilder(
    PreviewProcessView& process, PreviewModeController& previewMode, PreviewPaneOptions options = {});

} // namespace corvane
