#pragma once

// The preview pane: the widget that shows the preview's browser session (the user's client app
// in the embedded browser), framed as a phone or filling the pane as a desktop page. Around the
// browser's view it lays out the header, the phone, the status overlay and the code toast, and in
// the compact window the compact layout. The session owns the browser's life; the pane owns its
// session, starts the session's bridge when it is first shown and rebuilds whenever the session
// changes. The shell builds one pane and moves it between its layouts, so the browser lives as
// long as the pane.

#include "app/preview/preview_browser_session.h"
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
    PreviewPane(PreviewProcessView& process, PreviewModeController& previewMode, bool isStarting = false,
        PreviewPaneOptions options = {}, QWidget* parent = nullptr);
    ~PreviewPane() override;

    // New inputs: listeners move to a different controller.
    void setProcess(PreviewProcessView& process);
    void setPreviewMode(PreviewModeController& previewMode);

    // Reloads the page after purging its caches; with `recoverIfStalled`, a client app that does
    // not start is handed to the process controller to recover.
    QCoro::Task<> reload(bool recoverIfStalled = false) { return m_session->reload(recoverIfStalled); }

    // The browser session and the state around it, for the views and tests.
    [[nodiscard]] PreviewBrowserSession& session() const { return *m_session; }
    [[nodiscard]] const std::shared_ptr<brisquel::WebViewController>& controller() const
    {
        return m_session->controller();
    }
    [[nodiscard]] bool isEnsuring() const { return m_session->isEnsuring(); }
    [[nodiscard]] const std::optional<QString>& paneError() const { return m_session->error(); }
    [[nodiscard]] const std::optional<QUrl>& loadedUrl() const { return m_session->loadedUrl(); }
    [[nodiscard]] int loadedReloadCounter() const { return m_session->loadedReloadCounter(); }
    [[nodiscard]] std::optional<tovril::Brightness> loadedBrightness() const
    {
        return m_session->loadedBrightness();
    }
    [[nodiscard]] bool isBrowserReady() const { return m_session->isBrowserReady(); }
    // The text over the surface: the session's, else the controller's, else the degraded notice.
    [[nodiscard]] std::optional<QString> errorText() const { return m_session->errorText(); }
    [[nodiscard]] bool isWaiting() const { return m_session->isWaiting(); }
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
    [[nodiscard]] static std::optional<QString> lastProjectPath()
    {
        return PreviewBrowserSession::lastProjectPath();
    }
    static void setLastProjectPath(std::optional<QString> path)
    {
        PreviewBrowserSession::setLastProjectPath(std::move(path));
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The gradient moves only while the project starts.
    void startingChanged() override;

private:
    [[nodiscard]] PreviewProcessView& process() const { return m_session->process(); }
    [[nodiscard]] PreviewModeController& previewMode() const { return m_session->previewMode(); }
    void listenToPreviewMode();
    void onModeChanged();
    void requestSurfaceSync();
    void rebuild();
    void relayout();
    void attachBrowser();
    void rebuildCompactBar();
    void rebuildCompactHandles();

    PreviewBrowserSession* m_session;
    PreviewViewMode m_lastViewMode;
    quint64 m_syncGeneration = 0;

    QMetaObject::Connection m_modeConnection;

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
