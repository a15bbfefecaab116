#include "app/preview/preview_bars.h"

#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/widgets/server_status_indicator.h"
#include "packages/tovril/src/widgets/building_blocks.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace corvane {

namespace {

using tovril::Brightness;
using tovril::TovrilThemeData;

QHBoxLayout* barRow(QWidget* owner, QMargins margins)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(margins);
    row->setSpacing(0);
    return row;
}

} // namespace

std::vector<IconSegment<PreviewViewMode>> previewViewModeSegments()
{
    return {
        { PreviewViewMode::phonePortrait, QStringLiteral("Phone preview"), AppIcons::phonePreview, 0 },
        { PreviewViewMode::phoneLandscape, QStringLiteral("Phone preview (landscape)"),
            AppIcons::phonePreview, std::numbers::pi / 2 },
        { PreviewViewMode::desktop, QStringLiteral("Desktop preview"), AppIcons::desktopPreview, 0 },
    };
}

std::vector<IconSegment<Brightness>> previewBrightnessSegments()
{
    return {
        { Brightness::light, QStringLiteral("App theme: Light"), AppIcons::lightTheme, 0 },
        { Brightness::dark, QStringLiteral("App theme: Dark"), AppIcons::darkTheme, 0 },
    };
}

// --- PreviewHeaderBar
// ------------------------------------------------------------------------

PreviewHeaderBar::PreviewHeaderBar(Brightness brightness, PreviewViewMode mode, bool minimized,
    PreviewBarCallbacks callbacks, QWidget* parent)
    : ThemedBox(
        [](const TovrilThemeData& theme) {
            const tovril::BoxBorderSide bottom = paneBorderSide(theme.colorScheme().border);
            return tovril::TovrilShadowDecoration::box(
                tovril::TovrilBoxBorder { .top = {}, .right = {}, .bottom = bottom, .left = {} },
                std::nullopt, theme.colorScheme().muted, {});
        },
        parent)
    , m_callbacks(std::move(callbacks))
    , m_minimized(minimized)
{
    setObjectName(QStringLiteral("preview.header"));
    setFixedHeight(kHeight);
    auto* row = barRow(this, QMargins(16, 0, 16, 0));
    auto* label = new TextSegmentedControl<PreviewHeaderLabel>(PreviewHeaderLabel::preview, {},
        { { PreviewHeaderLabel::preview, QStringLiteral("Preview") } }, false);
    label->setObjectName(QStringLiteral("preview.header.label"));
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_viewModes = new IconSegmentedControl<PreviewViewMode>(
        mode, m_callbacks.onViewMode, previewViewModeSegments(), true);
    m_viewModes->setObjectName(QStringLiteral("preview.header.viewMode"));
    row->addWidget(m_viewModes, 0, Qt::AlignVCenter);
    tovril::addGap(row, 2);
    m_brightnesses = new IconSegmentedControl<Brightness>(
        brightness, m_callbacks.onBrightness, previewBrightnessSegments(), true);
    m_brightnesses->setObjectName(QStringLiteral("preview.header.brightness"));
    row->addWidget(m_brightnesses, 0, Qt::AlignVCenter);
    tovril::addGap(row, 2);
    rebuildToggle(minimized);
}

void PreviewHeaderBar::rebuildToggle(bool minimized)
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (m_toggle) {
        row->removeWidget(m_toggle);
        m_toggle->deleteLater();
    }
    m_minimized = minimized;
    m_toggle = new SegmentedIconButton(
        minimized ? AppIcons::expandPreview : AppIcons::minimizePreview,
        minimized ? QStringLiteral("Expand preview") : QStringLiteral("Minimize preview"),
        [this] {
            if (m_callbacks.onToggle)
                m_callbacks.onToggle();
        },
        true);
    m_toggle->setObjectName(QStringLiteral("preview.header.toggle"));
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
}

void PreviewHeaderBar::setValues(Brightness brightness, PreviewViewMode mode, bool minimized)
{
    m_viewModes->setValue(mode);
    m_brightnesses->setValue(brightness);
    if (minimized != m_minimized)
        rebuildToggle(minimized);
}

// --- CompactControlBar
// -----------------------------------------------------------------------

CompactControlBar::CompactControlBar(ServerStatusView& status, PreviewViewMode mode, Brightness brightness,
    PreviewBarCallbacks callbacks, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("preview.compactBar"));
    setFixedHeight(kHeight);
    auto* strip = barRow(this, QMargins());
    auto* box = new ThemedBox([](const TovrilThemeData& theme) {
        return tovril::TovrilShadowDecoration::box(
            tovril::TovrilBoxBorder::all(
                { .color = theme.colorScheme().border, .width = 1, .style = tovril::BorderStyle::solid }),
            theme.radii().scale(1.25), theme.colorScheme().background, {});
    });
    box->setObjectName(QStringLiteral("preview.compactBar.box"));
    auto* row = barRow(box, QMargins(6, 4, 6, 4));
    auto* indicator = new ServerStatusIndicator(&status, false);
    indicator->setObjectName(QStringLiteral("preview.compactBar.status"));
    tovril::addGap(row, 1.5);
    row->addWidget(indicator, 0, Qt::AlignVCenter);
    tovril::addGap(row, 1.5 + 1);
    m_viewModes = new IconSegmentedControl<PreviewViewMode>(
        mode, callbacks.onViewMode, previewViewModeSegments(), false);
    m_viewModes->setObjectName(QStringLiteral("preview.compactBar.viewMode"));
    row->addWidget(m_viewModes, 0, Qt::AlignVCenter);
    tovril::addGap(row, 2);
    m_brightnesses = new IconSegmentedControl<Brightness>(
        brightness, callbacks.onBrightness, previewBrightnessSegments(), false);
    m_brightnesses->setObjectName(QStringLiteral("preview.compactBar.brightness"));
    row->addWidget(m_brightnesses, 0, Qt::AlignVCenter);
    tovril::addGap(row, 2);
    m_expand = new SegmentedIconButton(
        AppIcons::expandPreview, QStringLiteral("Expand preview"),
        [onExpand = callbacks.onToggle] {
            if (onExpand)
                onExpand();
        },
        false);
    m_expand->setObjectName(QStringLiteral("preview.compactBar.expand"));
    row->addWidget(m_expand, 0, Qt::AlignVCenter);
    strip->addStretch(1);
    strip->addWidget(box, 0, Qt::AlignVCenter);
    strip->addStretch(1);
}

void CompactControlBar::setValues(Brightness brightness, PreviewViewMode mode)
{
    m_viewModes->setValue(mode);
    m_brightnesses->setValue(brightness);
}

// --- PreviewHeroGradient
// ---------------------------------------------------------------------

namespace {

// Our mesh gradient: four colour points drifting on small circles over the
// area, each pixel blended by inverse distance. The gradient's four settings
// map onto it as: 3.5 the power of that distance (how sharply each colour holds
// its region), 28 the degrees by which the whole field swirls at most over a
// lap, 1.2 the zoom of the field, 0.06 the laps per second.
constexpr double kDistortion = 3.5;
static_assert(kDistortion == 3.5, "the weights below take the distance to the power 1.75 in closed form");
constexpr double kSwirlDegrees = 28;
constexpr double kZoom = 1.2;
constexpr double kLapsPerSecond = 0.06;
constexpr std::array<QRgb, 4> kColors { 0xFF7ADCFD, 0xFF3A8AE6, 0xFF2E46A3, 0xFF1A2262 };
constexpr std::array<std::array<double, 2>, 4> kAnchors { { { 0.15, 0.10 }, { 0.85, 0.25 }, { 0.30, 0.80 },
    { 0.90, 0.95 } } };
// The gradient is smooth, so it is computed on a coarse grid and drawn
// smoothed.
constexpr int kCoarseness = 8;
// A lap takes about 17 s, so a twelfth of a second moves the field by a fraction of one coarse
// cell: redrawn at every frame it looks no smoother, and only keeps the window's thread busy,
// which the browser in the phone shares while it loads the app.
constexpr double kRedrawStep = kLapsPerSecond / 12;

} // namespace

PreviewHeroGradient::PreviewHeroGradient(bool animate, QWidget* parent)
    : QWidget(parent)
    , m_animate(false)
    , m_controller(new tovril::AnimationController(this))
{
    setObjectName(QStringLiteral("preview.hero"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_controller->setDuration(std::chrono::microseconds(qint64(1e6 / kLapsPerSecond)));
    connect(m_controller, &tovril::AnimationController::valueChanged, this, [this] {
        if (movedSinceDrawn())
            update();
    });
    setAnimate(animate);
}

void PreviewHeroGradient::setAnimate(bool animate)
{
    if (animate == m_animate)
        return;
    m_animate = animate;
    if (animate)
        m_controller->repeat();
    else
        m_controller->stop();
}

QImage PreviewHeroGradient::render(QSize size, double t)
{
    QImage image(size, QImage::Format_RGB32);
    if (size.isEmpty())
        return image;
    const double lap = 2 * std::numbers::pi * t;
    std::array<std::array<double, 2>, 4> points {};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double phase = lap + double(i) * std::numbers::pi / 2;
        points[i] = { kAnchors[i][0] + 0.12 * std::cos(phase), kAnchors[i][1] + 0.12 * std::sin(phase) };
    }
    const double swirl = kSwirlDegrees * std::numbers::pi / 180 * std::sin(lap);
    const double aspect = double(size.width()) / std::max(1, size.height());
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Sample point in the unit square, swirled about the centre more towards
            // the edges.
            double u = (double(x) / std::max(1, size.width() - 1) - 0.5) / kZoom;
            double v = (double(y) / std::max(1, size.height() - 1) - 0.5) / kZoom;
            const double angle = swirl * std::min(1.0, std::hypot(u, v) * 2);
            const double su = u * std::cos(angle) - v * std::sin(angle) + 0.5;
            const double sv = u * std::sin(angle) + v * std::cos(angle) + 0.5;
            double weights = 0;
            double r = 0;
            double g = 0;
            double b = 0;
            for (std::size_t i = 0; i < points.size(); ++i) {
                const double dx = (su - points[i][0]) * aspect;
                const double dy = sv - points[i][1];
                // The distance squared to the power kDistortion / 2 = 1.75, as d * sqrt(d * sqrt(d)):
                // two square roots cost a fraction of a general power.
                const double d = dx * dx + dy * dy + 1e-4;
                const double w = 1.0 / (d * std::sqrt(d * std::sqrt(d)));
                weights += w;
                r += w * qRed(kColors[i]);
                g += w * qGreen(kColors[i]);
                b += w * qBlue(kColors[i]);
            }
            line[x] = qRgb(int(r / weights), int(g / weights), int(b / weights));
        }
    }
    return image;
}

void PreviewHeroGradient::drawFrame(QImage& picture, double t)
{
    const QSizeF area = QSizeF(picture.size()) / picture.devicePixelRatio();
    const QSize coarse(int(area.width()) / kCoarseness + 2, int(area.height()) / kCoarseness + 2);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), area), render(coarse, t));
}

bool PreviewHeroGradient::movedSinceDrawn() const
{
    if (!m_drawnAt)
        return true;
    const double moved = std::abs(m_controller->value() - *m_drawnAt);
    // The lap wraps from 1 back to 0.
    return std::min(moved, 1 - moved) >= kRedrawStep;
}

void PreviewHeroGradient::paintEvent(QPaintEvent* event)
{
    // Whatever moves above the gradient (the status overlay's progress bar, a spinner) makes it
    // paint its part again at every frame: that part comes from the picture drawn for the field's
    // last position, which is drawn anew only when the field moved by a step or the size changed.
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    const bool resized = m_frame.size() != pixels || m_frame.devicePixelRatio() != ratio;
    if (resized) {
        m_frame = QImage(pixels, QImage::Format_RGB32);
        m_frame.setDevicePixelRatio(ratio);
    }
    // The picture is drawn over in place: a new one at every step would be a few megabytes taken
    // from the system and given back twelve times a second.
    if (resized || movedSinceDrawn()) {
        const double t = m_controller->value();
        drawFrame(m_frame, t);
        m_drawnAt = t;
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, m_frame);
}

} // namespace corvane
