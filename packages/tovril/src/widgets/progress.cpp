/*
 * Paints two activity indicators, a track and a ring, from a lap position that an animation
 * controller advances. Free functions turn that position, or a known fraction, into plain
 * geometry, and the paint handlers combine it with theme values. The track owns a controller only
 * while it has no value, whereas the spinner keeps one for life and restarts it when the turn time
 * changes. Sizes given to a widget win over the theme's, and constants serve where neither is set.
 */
#include "packages/tovril/src/widgets/progress.h"

#include "packages/tovril/src/foundation/shown_animation.h"
#include "packages/tovril/src/painting/box_painting.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovril {
namespace {

constexpr double defaultTrackHeight = 4;

// The tail is the left edge and the head the right one. At lap 0.7 on a 200 pixel track both edges
// of the first bar have finished, the head at 750/1800 and the tail at 1083/1800, so the span runs
// from 200 to 200 and the bar is absent.
std::optional<ProgressSpan> barBetween(const Curve& tail, const Curve& head, double value, double width)
{
    const ProgressSpan span { tail.transform(value) * width, head.transform(value) * width };
    if (span.width() <= 0)
        return std::nullopt;
    return span;
}

} // namespace

std::array<std::optional<ProgressSpan>, 2> indeterminateBars(double value, double width)
{
    using Timing = IndeterminateProgressTiming;
    // Both bars can be present at once: the second head starts at 1000 ms while the first tail
    // runs until 1083 ms. At 0 and at 1 neither is, so the lap repeats without a visible jump.
    return {
        barBetween(Timing::firstTailInterval(), Timing::firstHeadInterval(), value, width),
        barBetween(Timing::secondTailInterval(), Timing::secondHeadInterval(), value, width),
    };
}

ProgressSpan determinateBar(double fraction, double width)
{
    // On a 200 pixel track a fraction of 1.3 fills all 200 and -0.2 fills nothing.
    return { 0, std::clamp(fraction, 0.0, 1.0) * width };
}

// ---- progress --------------------------------------------------------------------------------

TovrilProgress::TovrilProgress(std::optional<double> value, std::optional<double> height, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
    , m_height(height)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The width hint is 0, so the track relies on the expanding policy for its width, while its
    // height is fixed to the hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    syncController();
}

TovrilProgress::~TovrilProgress() = default;

void TovrilProgress::setValue(std::optional<double> value)
{
    // Setting none again also stops here, so a running lap is not disturbed.
    if (value == m_value)
        return;
    m_value = value;
    syncController();
    update();
}

void TovrilProgress::setTrackHeight(std::optional<double> height)
{
    if (height == m_height)
        return;
    m_height = height;
    updateGeometry();
    update();
}

void TovrilProgress::syncController()
{
    // Keeps one rule: a controller exists exactly while there is no value. Deleting it clears the
    // QPointer, which lets a later call create a new one.
    if (m_value) {
        // A known fraction: the lap is over for good; a later unknown one starts afresh.
        delete m_controller.data();
        return;
    }
    // A lap already running is kept, so repeated calls do not restart it or connect twice.
    if (m_controller)
        return;
    m_controller = new AnimationController(this);
    m_controller->setDuration(IndeterminateProgressTiming::cycle);
    connect(m_controller, &AnimationController::valueChanged, this, [this] { update(); });
    repeatWhileShown(m_controller, this);
}

double TovrilProgress::effectiveHeight() const
{
    if (m_height)
        return *m_height;
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    return theme ? theme->progressTheme().height.value_or(defaultTrackHeight) : defaultTrackHeight;
}

// Rounded up so a fractional track is not cut off: a height of 2.5 asks for 3 pixels, while
// painting still uses 2.5.
QSize TovrilProgress::sizeHint() const { return QSize(0, int(std::ceil(effectiveHeight()))); }

QSize TovrilProgress::minimumSizeHint() const { return sizeHint(); }

void TovrilProgress::dependencyChanged()
{
    updateGeometry();
    update();
}

void TovrilProgress::paintEvent(QPaintEvent*)
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    // Without a theme nothing is painted, although the widget still takes up its fallback height.
    if (!theme)
        return;
    const TovrilProgressTheme& record = theme->progressTheme();
    const QRectF track(0, 0, width(), effectiveHeight());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The clip covers the bars as well as the background, so a bar touching either end follows the
    // track's rounded corners.
    painter.setClipPath(roundedRectPath(track, record.borderRadius.value_or(BorderRadius::zero())));
    painter.fillRect(track, record.backgroundColor.value_or(Color()).toQColor());
    const QColor bar = record.color.value_or(Color()).toQColor();
    auto fill = [&](const ProgressSpan& span) {
        painter.fillRect(QRectF(span.left, 0, span.width(), track.height()), bar);
    };
    if (m_value) {
        fill(determinateBar(*m_value, track.width()));
        return;
    }
    // Lap 0 yields no bars, so without a controller only the background shows.
    const double lap = m_controller ? m_controller->value() : 0.0;
    for (const std::optional<ProgressSpan>& span : indeterminateBars(lap, track.width())) {
        if (span)
            fill(*span);
    }
}

// ---- spinner ---------------------------------------------------------------------------------

SpinnerGeometry spinnerGeometry(QSizeF canvas, double strokeWidth, double value)
{
    // A pen is centred on its outline, so half the stroke is kept free inside the canvas. For a
    // 16x16 canvas and a stroke of 2 the radius is 8 - 1 = 7 and the arc's rectangle is 14x14 at
    // (1, 1), which puts arc and track on the same circle.
    const double half = strokeWidth / 2;
    SpinnerGeometry geometry;
    geometry.centre = QPointF(canvas.width() / 2, canvas.height() / 2);
    geometry.trackRadius = std::min(canvas.width(), canvas.height()) / 2 - half;
    geometry.arcRect = QRectF(QPointF(0, 0), canvas).adjusted(half, half, -half, -half);
    // Angles grow clockwise on the screen, starting at 3 o'clock; a quarter turn back is 12.
    geometry.startDegrees = value * 360.0 - 90.0;
    // This is three tenths of a turn. At value 0.25 the start is 0.25 * 360 - 90 = 0, so the arc
    // runs from 3 o'clock to 108 degrees clockwise of it.
    geometry.sweepDegrees = 108.0;
    return geometry;
}

void paintSpinner(QPainter& painter, QSizeF canvas, double value, const Color& color, const Color& trackColor,
    double strokeWidth)
{
    const SpinnerGeometry geometry = spinnerGeometry(canvas, strokeWidth, value);
    // The painter belongs to the caller, so the pen, brush and render hint changed below are
    // restored at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // drawEllipse would otherwise fill the ring with the caller's brush.
    painter.setBrush(Qt::NoBrush);
    if (trackColor.alpha() > 0) {
        painter.setPen(QPen(trackColor.toQColor(), strokeWidth));
        painter.drawEllipse(geometry.centre, geometry.trackRadius, geometry.trackRadius);
    }
    QPen arc(color.toQColor(), strokeWidth);
    arc.setCapStyle(Qt::RoundCap);
    // Both angles change sign for Qt. At value 0 the start of -90 becomes 1440, which is 12
    // o'clock, and the sweep becomes -1728, which runs clockwise.
    painter.setPen(arc);
    // Qt counts angles counter-clockwise in sixteenths of a degree.
    painter.drawArc(geometry.arcRect, int(std::lround(-geometry.startDegrees * 16)),
        int(std::lround(-geometry.sweepDegrees * 16)));
    painter.restore();
}

TovrilSpinner::TovrilSpinner(std::optional<double> size, std::optional<Color> color, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(color)
    , m_controller(new AnimationController(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_controller, &AnimationController::valueChanged, this, &TovrilSpinner::onTick);
    // Called once by hand so the turn time is taken up without waiting for a theme change.
    dependencyChanged();
}

TovrilSpinner::~TovrilSpinner() = default;

void TovrilSpinner::setSpinnerSize(std::optional<double> size)
{
    m_size = size;
    // The size is not part of Painted, so onTick would see no difference; layout and repaint are
    // requested directly.
    updateGeometry();
    update();
}

void TovrilSpinner::setColor(std::optional<Color> color)
{
    m_color = color;
    // The colour is part of Painted, so a repaint follows only if the effective colour really
    // differs from the one last drawn.
    onTick();
}

double TovrilSpinner::effectiveSize() const
{
    if (m_size)
        return *m_size;
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    return theme ? theme->spinnerTheme().size.value_or(16) : 16;
}

Color TovrilSpinner::effectiveColor() const
{
    if (m_color)
        return *m_color;
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (theme && theme->spinnerTheme().color)
        return *theme->spinnerTheme().color;
    const IconThemeData* icons = Scope<IconThemeData>::maybeOf(this);
    if (icons && icons->color)
        return *icons->color;
    // With a theme the search ends at its primary colour; the constant is reached only without
    // one.
    return theme ? theme->colorScheme().primary : Color(IconThemeData::fallbackColor);
}

QSize TovrilSpinner::sizeHint() const
{
    const int side = int(std::ceil(effectiveSize()));
    return QSize(side, side);
}

void TovrilSpinner::dependencyChanged()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    // Converted to microseconds so it can be compared with the controller's duration; 900 ms
    // applies when the theme gives none.
    const Microseconds turn = theme && theme->spinnerTheme().duration
        ? std::chrono::duration_cast<Microseconds>(*theme->spinnerTheme().duration)
        : Microseconds(std::chrono::milliseconds(900));
    // A changed turn time restarts the lap; an unchanged one keeps it running smoothly.
    if (turn != m_controller->duration()) {
        m_controller->setDuration(turn);
        repeatWhileShown(m_controller, this);
    }
    updateGeometry();
    onTick();
}

TovrilSpinner::Painted TovrilSpinner::wanted() const
{
    // One colour drives both parts: the track is the arc's colour at an alpha of 0.2.
    const Color color = effectiveColor();
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false);
    return { m_controller->value(), color, color.withAlpha(0.2),
        theme ? theme->spinnerTheme().strokeWidth.value_or(2) : 2 };
}

// m_painted starts with a value of -1, outside the 0 to 1 lap, so the first check asks for a
// paint.
void TovrilSpinner::onTick()
{
    // Only what the painter draws decides whether to paint again.
    if (wanted() != m_painted)
        update();
}

void TovrilSpinner::paintEvent(QPaintEvent*)
{
    // Recorded when painting rather than on the tick, so later ticks compare against what is
    // really on screen.
    m_painted = wanted();
    QPainter painter(this);
    // The unrounded size is used from the top left corner: at 15.5 the ring spans 15.5 pixels of a
    // widget whose hint is 16.
    const double side = effectiveSize();
    paintSpinner(painter, QSizeF(side, side), m_painted.value, m_painted.color, m_painted.trackColor,
        m_painted.strokeWidth);
}

} // namespace tovril
