#pragma once

// Small building blocks the kit's components share: focus tracking, disabling a subtree, gaps
// of spacing steps, and content chosen by the window's breakpoint.

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/utils/responsive.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QGraphicsOpacityEffect;

namespace tovril {

class TovrilThemeData;

// Whether a widget holds keyboard focus, announced only when that changes. Controls stay
// focusable while disabled (a disabled checkbox still takes focus), so focusability is set
// here and not through QWidget::setEnabled.
class TovrilFocusable final : public QObject {
    Q_OBJECT
public:
    explicit TovrilFocusable(QWidget* focusWidget, bool canRequestFocus = true);

    [[nodiscard]] bool isFocused() const { return m_focused; }
    [[nodiscard]] bool canRequestFocus() const { return m_canRequestFocus; }
    void setCanRequestFocus(bool canRequestFocus);

signals:
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFocused(bool focused);

    QPointer<QWidget> m_widget;
    bool m_canRequestFocus = true;
    bool m_focused = false;
};

// Dims a subtree and keeps the pointer away from it while disabled: an invisible shield above
// the subtree takes every mouse, wheel and touch event (and, when asked, shows the forbidden
// cursor); the subtree is drawn at the given opacity, else the theme's disabled opacity (0.5,
// read when the state changes). Keyboard focus is left alone.
class TovrilDisabled final : public QObject {
    Q_OBJECT
public:
    explicit TovrilDisabled(QWidget* target, bool disabled = false, bool showForbiddenCursor = false,
        std::optional<double> opacity = std::nullopt);
    ~TovrilDisabled() override;

    [[nodiscard]] bool isDisabled() const { return m_disabled; }
    void setDisabled(bool disabled);
    void setShowForbiddenCursor(bool show);
    void setOpacity(std::optional<double> opacity);
    // The opacity the subtree is drawn at now (1 while enabled).
    [[nodiscard]] double effectiveOpacity() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Shield;
    void apply();

    QPointer<QWidget> m_target;
    QPointer<Shield> m_shield;
    QPointer<QGraphicsOpacityEffect> m_effect;
    bool m_disabled;
    bool m_showForbiddenCursor;
    std::optional<double> m_opacity;
};

// A fixed gap of spacing steps (4 px each) along its parent row or column: `steps` × 4 wide and
// 0 high in a row, the other way round in a column, a square outside any row or column.
class TovrilGap final : public QWidget {
    Q_OBJECT
public:
    explicit TovrilGap(double steps, QWidget* parent = nullptr);
    [[nodiscard]] double steps() const { return m_steps; }
    void setSteps(double steps);
    [[nodiscard]] double extent() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;

private:
    double m_steps;
};

// Adds a gap of `steps` spacing steps to a row or column layout.
void addGap(QBoxLayout* layout, double steps);

// Content chosen by the breakpoint of the window's width (not the parent's): the builder runs
// again whenever the window crosses into another breakpoint or the theme's breakpoints change.
class TovrilResponsiveBuilder final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(const TovrilBreakpoint& breakpoint)>;
    explicit TovrilResponsiveBuilder(Builder builder, QWidget* parent = nullptr);

    // The breakpoint the builder would hand over at `context`: the width of its window against
    // `theme`'s breakpoints (the defaults without a theme). For components that place their own
    // children by the breakpoint instead of building a subtree from it.
    [[nodiscard]] static TovrilBreakpoint breakpointAt(const QWidget* context, const TovrilThemeData* theme);

    [[nodiscard]] std::optional<TovrilBreakpoint> breakpoint() const { return m_breakpoint; }
    [[nodiscard]] QWidget* content() const { return m_content; }
    [[nodiscard]] QSize sizeHint() const override;

    void dependencyChanged() override { rebuild(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchWindow();
    void rebuild();

    Builder m_builder;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
    std::optional<TovrilBreakpoint> m_breakpoint;
};

} // namespace tovril
