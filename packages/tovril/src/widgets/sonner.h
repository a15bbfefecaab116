#pragma once

// A stack of toasts over the application's content that lies collapsed as a pile and fans out
// into a column while the pointer is over it. Everything below the sonner reads a theme whose
// toast looks are those of a stacked toast (no close button, 13 px texts, padding 16).

#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/data.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

namespace tovril {

// Where the stacked layout puts each child at expansion `t` (0 collapsed, 1 expanded). Children
// are given by their widths and heights in list order; the last lies on top.
struct SonnerLayout {
    QSizeF size;
    std::vector<QRectF> children;
};
[[nodiscard]] SonnerLayout sonnerLayout(const std::vector<QSizeF>& natural, double minWidth, double maxWidth,
    double t, double expandedGap, double collapsedOffset);

// The theme below a sonner: `theme` with both toast looks made for the stack.
[[nodiscard]] TovrilThemeData sonnerSubtreeTheme(const TovrilThemeData& theme);

// One entry of the stack.
struct TovrilToastInfo {
    QPointer<QWidget> widget;
};

class TovrilSonner final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    explicit TovrilSonner(QWidget* child, QWidget* parent = nullptr);
    ~TovrilSonner() override;

    [[nodiscard]] static TovrilSonner* maybeOf(const QWidget* context);

    // Adds a toast (or any widget) on top of the stack, taking it over; remove() takes it off
    // and deletes it.
    void add(QWidget* toast);
    void remove(QWidget* toast);
    [[nodiscard]] const std::vector<TovrilToastInfo>& shownToasts() const { return m_shownToasts; }

    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    [[nodiscard]] double expansion() const;
    // Drives the expansion; made on first use.
    [[nodiscard]] AnimationController* animationController() { return controller(); }
    [[nodiscard]] QWidget* child() const { return m_child; }
    // The stack's area, in this widget's coordinates.
    [[nodiscard]] QRect stackRect() const;

    void onEnter();
    void onExit();

    void dependencyChanged() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Stack;
    void relayout();
    AnimationController* controller();

    QPointer<QWidget> m_child;
    Stack* m_stack = nullptr;
    QRect m_stackArea;
    std::vector<TovrilToastInfo> m_shownToasts;
    std::vector<TovrilToastInfo> m_otherToasts;
    AnimationController* m_controller = nullptr;
    bool m_expanded = false;
    std::optional<TovrilThemeData> m_lastThemeData;
};

} // namespace tovril
