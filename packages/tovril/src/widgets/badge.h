#pragma once

// A small pill-shaped label: a child on a filled or outlined pill in one of four variants, with
// a fill that may change while the pointer is over it. It has no press behaviour of its own,
// and its cursor is whatever lies beneath unless its theme sets one.

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/components/control_themes.h"
#include "packages/tovril/src/theme/data.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tovril {

enum class TovrilBadgeVariant { primary, secondary, outline, destructive };

struct TovrilBadgeArgs {
    TovrilBadgeVariant variant = TovrilBadgeVariant::primary;
    std::optional<Color> backgroundColor {};
    std::optional<Color> hoverBackgroundColor {};
    std::optional<Color> foregroundColor {};
};

struct ResolvedBadge {
    ShapeBorder shape;
    std::optional<Color> background;
    std::optional<Color> foreground;
    Insets padding;
    MouseCursor cursor = MouseCursor::deferring;
    TextStyle textStyle;
};

[[nodiscard]] const TovrilBadgeTheme& badgeThemeFor(const TovrilThemeData& theme, TovrilBadgeVariant variant);
[[nodiscard]] ResolvedBadge resolveBadge(
    const TovrilBadgeArgs& args, const TovrilThemeData& theme, bool hovered);

class TovrilBadge final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    // The child (owned by the badge) may be null.
    explicit TovrilBadge(TovrilBadgeArgs args, QWidget* child = nullptr, QWidget* parent = nullptr);
    // A badge with a text.
    TovrilBadge(TovrilBadgeArgs args, const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] const TovrilBadgeArgs& args() const { return m_args; }
    void setArgs(TovrilBadgeArgs args);
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] const ResolvedBadge& resolved() const { return m_resolved; }
    [[nodiscard]] QWidget* child() const { return m_child; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    void dependencyChanged() override { refresh(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();

    TovrilBadgeArgs m_args;
    QPointer<QWidget> m_child;
    QVBoxLayout* m_layout = nullptr;
    bool m_hovered = false;
    ResolvedBadge m_resolved;
};

} // namespace tovril
