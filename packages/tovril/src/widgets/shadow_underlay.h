#pragma once

#include "packages/tovril/src/painting/box_painting.h"

#include <QPointer>
#include <QWidget>

namespace tovril {

// Outer shadows of a widget's box. Qt clips a widget to its rectangle, so the shadows are
// painted by a click-through sibling stacked directly under the widget and grown by the
// shadows' reach: painted after whatever lies below the widget and before the widget itself,
// as a shadow should be.
class ShadowUnderlay final : public QWidget {
    Q_OBJECT
public:
    // Follows `owner` (its geometry, visibility and stacking) while it lives.
    explicit ShadowUnderlay(QWidget* owner);

    // The shadows and the box they surround, in the owner's coordinates.
    void setShadows(const TovrilShadowDecoration& decoration, const QRectF& box);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QPointer<QWidget> m_owner;
    TovrilShadowDecoration m_decoration;
    QRectF m_box;
    int m_reach = 0;
};

} // namespace tovril
