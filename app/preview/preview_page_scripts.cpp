/*
 * Supplies the JavaScript for the previewed page: a colour scheme override, a delayed start of the
 * Dart program, a readiness test and a cache purge. The scripts keep their state in properties of
 * the page's window, so it is lost whenever a new document loads. Two pairs depend on order: the
 * theme shim defines the function that the apply call uses, and the purge script sets the flag
 * that its check reads.
 */
#include "app/preview/preview_page_scripts.h"

namespace corvane {

namespace {

// Only a query spelled exactly like QUERY gets the fake list; others go to the browser's own
// matchMedia. The fake is created once and shared, so every holder sees the same isDark. A first
// run stores the value without an event, while a later one with a different value calls the
// listeners. They are called from a copy, since a listener may remove itself during the loop.
const char kThemeShimTemplate[] = R"JS((function () {
  var QUERY = '(prefers-color-scheme: dark)';
  function makeFakeMediaQueryList() {
    var listeners = window.__appCorvaneThemePatch.listeners;
    var fake = {
      get matches() { return window.__appCorvaneThemePatch.isDark; },
      media: QUERY,
      onchange: null,
      addEventListener: function (type, listener) {
        if (type === 'change') listeners.push(listener);
      },
      removeEventListener: function (type, listener) {
        var index = listeners.indexOf(listener);
        if (index >= 0) listeners.splice(index, 1);
      },
      addListener: function (listener) { this.addEventListener('change', listener); },
      removeListener: function (listener) { this.removeEventListener('change', listener); },
      dispatchEvent: function () { return true; }
    };
    return fake;
  }
  window.appCorvaneApplyPreviewTheme = function (isDark) {
    try { document.documentElement.style.colorScheme = isDark ? 'dark' : 'light'; } catch (e) {}
    if (!window.__appCorvaneThemePatch) {
      window.__appCorvaneThemePatch = { isDark: isDark, mql: null, listeners: [] };
      var previous = window.matchMedia ? window.matchMedia.bind(window) : null;
      window.matchMedia = function (query) {
        if (query === QUERY) {
          var patch = window.__appCorvaneThemePatch;
          if (!patch.mql) patch.mql = makeFakeMediaQueryList();
          return patch.mql;
        }
        return previous ? previous(query) : undefined;
      };
    }
    var patch = window.__appCorvaneThemePatch;
    var changed = patch.isDark !== isDark;
    patch.isDark = isDark;
    if (!changed) return;
    var event = { matches: isDark, media: QUERY };
    var listeners = patch.listeners.slice();
    for (var i = 0; i < listeners.length; i++) {
      try { listeners[i](event); } catch (e) {}
    }
    if (patch.mql && typeof patch.mql.onchange === 'function') {
      try { patch.mql.onchange(event); } catch (e) {}
    }
  };
  try { window.appCorvaneApplyPreviewTheme(%1); } catch (e) {}
})();)JS";

} // namespace

// Starts the Dart program only if the page has not done so itself. Ticks come at 500 ms and then
// every 250 ms, at most 240 of them, so polling ends after about 60 seconds. The start function
// must have been present for 2500 ms before it is called, and it is called once, even if it
// throws. The guard flag keeps a second injection from running a parallel timer.
const char kPreviewBootstrapScript[] = R"JS((function () {
  if (window.__appCorvanePreviewBootstrap) return;
  window.__appCorvanePreviewBootstrap = true;
  var firstSeen = null;
  var ticks = 0;
  var LIMIT = 240;
  function tick() {
    ticks++;
    if (window.$dartMainExecuted) return;
    if (typeof window.$dartRunMain === 'function') {
      var now = Date.now();
      if (firstSeen === null) firstSeen = now;
      if (now - firstSeen >= 2500) {
        try { window.$dartRunMain(); } catch (e) {
          console.error('App Corvane preview bootstrap failed:', e);
        }
        return;
      }
    }
    if (ticks < LIMIT) setTimeout(tick, 250);
  }
  setTimeout(tick, 500);
})();)JS";

// Either sign is enough: the flag for an executed main, or a Flutter host element in the document.
const char kPreviewReadinessExpression[] = "window.$dartMainExecuted === true || "
                                           "document.querySelector(\"flt-glass-pane, flt-scene-host, "
                                           "flutter-view\") != null";

// The flag is cleared first so that an earlier purge cannot pass for this one. It is set once all
// jobs have settled, including failed ones, so true means finished rather than emptied. With no
// jobs it is still set, just after the script ends.
const char kPreviewCachePurgeScript[] = R"JS((function () {
  window.__appCorvaneCachesPurged = false;
  var jobs = [];
  try {
    if (navigator.serviceWorker) {
      jobs.push(navigator.serviceWorker.getRegistrations().then(function (registrations) {
        return Promise.all(registrations.map(function (r) { return r.unregister(); }));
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
    Promise.allSettled(jobs).then(
      function () { window.__appCorvaneCachesPurged = true; },
      function () { window.__appCorvaneCachesPurged = true; });
  } catch (e) {
    window.__appCorvaneCachesPurged = true;
  }
})();)JS";

const char kPreviewPurgeFlagCheck[] = "window.__appCorvaneCachesPurged === true";

// The argument is inserted unquoted to become a JavaScript boolean, which the shim's strict
// comparison needs.
QString previewThemeShimScript(bool isDark)
{
    return QString::fromLatin1(kThemeShimTemplate)
        .arg(isDark ? QStringLiteral("true") : QStringLiteral("false"));
}

// Needs the shim to have run in the current document; otherwise the function is undefined and the
// call throws.
QString previewThemeApplyCall(bool isDark)
{
    return QStringLiteral("window.appCorvaneApplyPreviewTheme(") + (isDark ? "true" : "false")
        + QStringLiteral(");");
}

} // namespace corvane
