#pragma once

#include <QString>

namespace corvane {

// Programs the preview runs in the previewed client app. The page globals they use are the
// contract with the page and keep these exact names.

// Injected at every load start, first: takes over the page's dark-mode media query so that the
// preview's light or dark choice reaches the app, and applies `isDark` at once.
[[nodiscard]] QString previewThemeShimScript(bool isDark);
// Switches the page to `isDark` later on; needs the shim in the current page.
[[nodiscard]] QString previewThemeApplyCall(bool isDark);

// Injected at every load start, after the shim: starts the app's main function when its loader
// has not done so within 2.5 s of offering it.
extern const char kPreviewBootstrapScript[];
// True once the client app has started in the page.
extern const char kPreviewReadinessExpression[];
// Unregisters the page's service workers and deletes its caches before a reload.
extern const char kPreviewCachePurgeScript[];
// True once the purge has finished.
extern const char kPreviewPurgeFlagCheck[];

} // namespace corvane
