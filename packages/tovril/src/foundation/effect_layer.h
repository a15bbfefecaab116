#pragma once

#include <QGraphicsEffect>
#include <QPointF>
#include <QWidget>

namespace tovril {

// What a run of animation effects does to a widget at one instant: opacity, scale and rotation
// about a point of the widget, and a translation made of pixels (move) and fractions of the
// widget's size (slide).
struct EffectState {
    double opacity = 1.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    // The point scaled about, as fractions of the size (0.5, 0.5 is the centre).
    QPointF scaleOrigin { 0.5, 0.5 };
    QPointF move { 0, 0 };
    QPointF slide { 0, 0 };
    // Rotation about the scale origin, in whole turns.
    double turns = 0;

    [[nodiscard]] bool isIdentity() const
    {
        return opacity == 1.0 && scaleX == 1.0 && scaleY == 1.0 && move.isNull() && slide.isNull()
            && turns == 0;
    }
    friend bool operator==(const EffectState&, const EffectState&) = default;
};

// Paints its widget through an EffectState. Widgets are clipped to their rectangle, but an
// effect may draw beyond it (a panel sliding in from below its slot), so the bounding rect
// grows with the transform. An identity state draws the widget untouched. Children that fill
// their background automatically (autoFillBackground, WA_OpaquePaintEvent) are painted outside
// a parent's effect by Qt 6.4 (measured); kit widgets paint their backgrounds in paintEvent.
class EffectLayer final : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit EffectLayer(QObject* parent = nullptr);

    [[nodiscard]] const EffectState& state() const { return m_state; }
    void setState(const EffectState& state);

    [[nodiscard]] QRectF boundingRectFor(const QRectF& sourceRect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    [[nodiscard]] QTransform transformFor(const QRectF& sourceRect) const;

    EffectState m_state;
};

// Sets a graphics effect of type T on `widget` while `active`, reusing the one already there, and
// removes it (only an effect of that type) otherwise. Returns the effect, or nullptr when removed.
template <class T> T* syncGraphicsEffect(QWidget* widget, bool active)
{
    auto* effect = qobject_cast<T*>(widget->graphicsEffect());
    if (!active) {
        if (effect)
            widget->setGraphicsEffect(nullptr);
        return nullptr;
    }
    if (!effect) {
        effect = new T;
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

} // namespace tovril
