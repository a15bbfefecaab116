#pragma once

// Overlay content next to the widget that owns it. The portal wraps a child (shown in place)
// and, while its content is visible, shows the content in the overlay of the portal's route
// (the window, outside any navigator), placed by an anchor (anchor_placement.h). The content is
// a child of the overlay's host, so it is painted above the page; its logical parent is the
// portal, so the theme, providers and the placement published here reach it as if it were
// inside the child.

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/components/record_kinds.h"
#include "packages/tovril/src/utils/anchor_placement.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tovril {

// The widget overlay content of `widget` is shown in: the host of its route's overlay, else its
// window.
[[nodiscard]] QWidget* overlayHostFor(QWidget* widget);

// What automatically placed content learns about its placement: whether the fallback anchor was
// used and how far the content was pushed to stay inside the overlay.
struct TovrilPortalPlacement {
    bool usedFallback = false;
    Offset shift {};

    friend bool operator==(const TovrilPortalPlacement&, const TovrilPortalPlacement&) = default;

    // The nearest placement's shift (zero without one); `context` hears of changes.
    [[nodiscard]] static Offset shiftOf(const QWidget* context);
    // The nearest placement's fallback flag (false without one); `context` hears of changes.
    [[nodiscard]] static bool usedFallbackOf(const QWidget* context);
};

class TovrilPortal : public QWidget {
    Q_OBJECT
public:
    // Builds the content; `context` is the portal (read inherited values through it). The
    // portal owns what it returns.
    using ContentBuilder = std::function<QWidget*(QWidget* context)>;

    TovrilPortal(
        QWidget* child, ContentBuilder contentBuilder, TovrilAnchorBase anchor, QWidget* parent = nullptr);
    ~TovrilPortal() override;

    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] const TovrilAnchorBase& anchor() const { return m_anchor; }
    // A new anchor places open content again.
    void setAnchor(const TovrilAnchorBase& anchor);
    void setContentBuilder(ContentBuilder builder) { m_builder = std::move(builder); }

    // Shows the content (building it) or hides it (dropping it).
    void setContentVisible(bool visible);
    [[nodiscard]] bool isContentVisible() const { return m_visible; }
    // The content while it is shown.
    [[nodiscard]] QWidget* content() const { return m_content; }

    // The last automatic placement (none before the first or for other anchors).
    [[nodiscard]] const std::optional<AutoPlacement>& placement() const { return m_placement; }

    // Places shown content again, at once.
    void updatePosition();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showContent();
    void hideContent();
    void watchChain();
    void unwatchChain();
    void scheduleUpdate();
    [[nodiscard]] QSize contentSize(const QSize& limit) const;

    QPointer<QWidget> m_child;
    ContentBuilder m_builder;
    TovrilAnchorBase m_anchor;
    bool m_visible = false;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_host;
    std::vector<QPointer<QWidget>> m_watched;
    std::optional<AutoPlacement> m_placement;
    Scope<TovrilPortalPlacement>* m_placementScope;
    bool m_updateScheduled = false;
    bool m_placing = false;
};

} // namespace tovril
