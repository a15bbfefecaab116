#pragma once

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/painting/decorator_painting.h"
#include "packages/tovril/src/widgets/overflow_layer.h"
#include "packages/tovril/src/widgets/shadow_underlay.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tovril {

// The box of a control: fill, border, corners and shadows from the theme's decoration merged
// with its own, its content inside the primary border's padding, and the ring (the secondary
// border) outside. The ring usually lies beyond the widget's rectangle, so it is painted by the
// overflow layer of the widget's host; shadows are painted by an underlay stacked just below the
// widget. Room for the ring is reserved only by the secondary border's own padding. The decorator does not
// watch focus: its owner says whether it is focused.
class TovrilDecorator : public QWidget, public ScopeDependent, private OverflowPainter {
    Q_OBJECT
public:
    explicit TovrilDecorator(QWidget* parent = nullptr);
    ~TovrilDecorator() override;

    // The content, laid out inside the paddings (the decorator takes ownership).
    void setChild(QWidget* child);
    [[nodiscard]] QWidget* child() const { return m_child; }

    void setDecoration(std::optional<TovrilDecoration> decoration);
    [[nodiscard]] const std::optional<TovrilDecoration>& decoration() const { return m_decoration; }
    void setFocused(bool focused);
    [[nodiscard]] bool isFocused() const { return m_focused; }

    [[nodiscard]] const ResolvedDecorator& resolved() const { return m_resolved; }
    // The box inside the ring's padding, in this widget's coordinates.
    [[nodiscard]] QRectF boxRect() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] QRectF overflowRect() const override;
    void paintOverflow(QPainter& painter) const override;

    void resolve();
    void layoutChild();
    void syncOverflow();
    void syncShadows();
    [[nodiscard]] QMargins outerMargins() const;

    QPointer<QWidget> m_child;
    std::optional<TovrilDecoration> m_decoration;
    bool m_focused = false;
    ResolvedDecorator m_resolved;
    QPointer<OverflowLayer> m_layer;
    QPointer<ShadowUnderlay> m_shadows;
};

} // namespace tovril
