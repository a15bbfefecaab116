#pragma once

// Activity indicators: a thin progress track with a bar showing a fraction, or two sliding bars
// while no fraction is known, and a small ring with a turning arc. Both move on the kit's
// ticker, so tests step them frame by frame.

#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/utils/color.h"
#include "packages/tovril/src/utils/curves.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <array>
#include <chrono>
#include <optional>

namespace tovril {

// One lap of the indeterminate pattern, and where its bars run within it: each edge follows its
// curve inside its interval of the lap (0 before it, 1 after it).
struct IndeterminateProgressTiming {
    static constexpr std::chrono::milliseconds cycle { 1800 };
    static constexpr double cycleMilliseconds = 1800.0;

    [[nodiscard]] static constexpr Curve firstHeadInterval()
    {
        return Curve::cubic(0.2, 0.0, 0.8, 1.0).interval(0.0, 750.0 / cycleMilliseconds);
    }
    [[nodiscard]] static constexpr Curve firstTailInterval()
    {
        return Curve::cubic(0.4, 0.0, 1.0, 1.0)
            .interval(333.0 / cycleMilliseconds, 1083.0 / cycleMilliseconds);
    }
    [[nodiscard]] static constexpr Curve secondHeadInterval()
    {
        return Curve::cubic(0.0, 0.0, 0.65, 1.0)
            .interval(1000.0 / cycleMilliseconds, 1567.0 / cycleMilliseconds);
    }
    [[nodiscard]] static constexpr Curve secondTailInterval()
    {
        return Curve::cubic(0.1, 0.0, 0.45, 1.0).interval(1267.0 / cycleMilliseconds, 1.0);
    }
};

// A bar's horizontal extent on the track, in pixels from the left edge.
struct ProgressSpan {
    double left = 0;
    double right = 0;
    [[nodiscard]] double width() const { return right - left; }
    friend bool operator==(const ProgressSpan&, const ProgressSpan&) = default;
};

// The two sliding bars at lap position `value` (0 to 1) on a track `width` wide; a bar of no
// width is not drawn and is absent.
[[nodiscard]] std::array<std::optional<ProgressSpan>, 2> indeterminateBars(double value, double width);

// The filled part of a track `width` wide for a fraction (clamped to 0 to 1), always from the
// left edge, also in right-to-left text.
[[nodiscard]] ProgressSpan determinateBar(double fraction, double width);

// A progress track: the available width, `height` high (the theme's height when none), in the
// theme's track colour and clipped to its corner radius; a bar fills the given fraction, or,
// without one, two bars slide across on a repeating 1800 ms lap while the track is shown.
class TovrilProgress final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    explicit TovrilProgress(std::optional<double> value = std::nullopt,
        std::optional<double> height = std::nullopt, QWidget* parent = nullptr);
    ~TovrilProgress() override;

    [[nodiscard]] std::optional<double> value() const { return m_value; }
    // A value makes the bar determinate (the lap stops and is dropped); none starts a new lap.
    void setValue(std::optional<double> value);
    [[nodiscard]] std::optional<double> trackHeight() const { return m_height; }
    void setTrackHeight(std::optional<double> height);

    // The lap while indeterminate, none while a value is shown.
    [[nodiscard]] AnimationController* controller() const { return m_controller; }
    [[nodiscard]] double effectiveHeight() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncController();

    std::optional<double> m_value;
    std::optional<double> m_height;
    QPointer<AnimationController> m_controller;
};

// Where a spinner draws on a canvas: the track circle and the rectangle of its arc, with the
// arc's start (12 o'clock at value 0, clockwise) and sweep in degrees, clockwise positive.
struct SpinnerGeometry {
    QPointF centre;
    double trackRadius = 0;
    QRectF arcRect;
    double startDegrees = 0;
    double sweepDegrees = 0;
};
[[nodiscard]] SpinnerGeometry spinnerGeometry(QSizeF canvas, double strokeWidth, double value);

// Paints a spinner: the track circle when its colour is not fully transparent, then the arc
// with rounded ends.
void paintSpinner(QPainter& painter, QSizeF canvas, double value, const Color& color, const Color& trackColor,
    double strokeWidth);

// A square ring with an arc turning once per the theme's spinner duration while it is shown;
// hidden, it stands still and takes no frames.
class TovrilSpinner final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    explicit TovrilSpinner(std::optional<double> size = std::nullopt,
        std::optional<Color> color = std::nullopt, QWidget* parent = nullptr);
    ~TovrilSpinner() override;

    void setSpinnerSize(std::optional<double> size);
    void setColor(std::optional<Color> color);

    [[nodiscard]] AnimationController* controller() const { return m_controller; }
    [[nodiscard]] double effectiveSize() const;
    // The arc colour: given, else the theme's, else the ambient icon colour, else primary.
    [[nodiscard]] Color effectiveColor() const;

    [[nodiscard]] QSize sizeHint() const override;
    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Painted {
        double value = -1;
        Color color;
        Color trackColor;
        double strokeWidth = 0;
        friend bool operator==(const Painted&, const Painted&) = default;
    };
    [[nodiscard]] Painted wanted() const;
    void onTick();

    std::optional<double> m_size;
    std::optional<Color> m_color;
    AnimationController* m_controller;
    Painted m_painted;
};

} // namespace tovril
