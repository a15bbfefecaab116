#pragma once

#include "packages/tovril/src/painting/box_painting.h"

#include <QPointer>
#include <QWidget>

namespace tovril {

// Qt clips a widget to its rectangle, so what belongs to a widget but lies outside it (its
// shadows, a tooltip's arrow) is painted by a click-through sibling stacked directly under the
// widget and grown by a reach on every side: painted after whatever lies below the widget and
// before the widget itself. The underlay follows its owner's geometry, visibility and stacking.
class OwnerUnderlay : public QWidget {
    Q_OBJECT
public:
    OwnerUnderlay(QWidget* owner, int reach);

    [[nodiscard]] QWidget* owner() const { return m_owner; }
    [[nodiscard]] int reach() const { return m_reach; }
    void setReach(int reach);
    // Takes the owner's place again (its parent, geometry grown by the reach, stacking, visibility).
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_owner;
    int m_reach;
};

// Outer shadows of a widget's box.
class ShadowUnderlay final : public OwnerUnderlay {
    Q_OBJECT
public:
    // Follows `owner` (its geometry, visibility and stacking) while it lives.
    explicit ShadowUnderlay(QWidget* owner);

    // The shadows and the box they surround, in the owner's coordinates.
    void setShadows(const TovrilShadowDecoration& decoration, const QRectF& box);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TovrilShadowDecoration m_decoration;
    QRectF m_box;
};

} // namespace tovril
