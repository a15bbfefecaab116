/*
 * Draws and lays out rows of segments on a rounded track. A segment paints itself from its
 * arguments and the theme found above it, and takes hover and taps through a gesture detector that
 * is set up again whenever its tap changes. Rows gather segments in the order they are added,
 * wrapped in their tooltips. A tap just calls back; the selected look changes when the owner calls
 * setSelected().
 */
#include "app/widgets/segmented_controls.h"

#include "app/theme/app_theme.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/theme/text_role.h"
#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/widgets/icon.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace corvane {

using namespace tovril;

namespace {

// Room around a segment's box for the selected shadow (offset 1, blur 2), which also spaces the
// segments from the track's edge.
constexpr int kShadowMargin = 2;
constexpr QSize kIconBox(28, 22);
constexpr int kTextPadding = 10;
constexpr int kTextBoxHeight = 22;

} // namespace

// An unselected segment still gets a box with the same radius, but without fill or shadow. The
// selected fill is the reverse of the track's, which is what sets it off.
TovrilShadowDecoration segmentDecoration(const TovrilThemeData& theme, bool onMuted, bool selected)
{
    if (!selected)
        return TovrilShadowDecoration::box(std::nullopt, theme.radius(), std::nullopt, nullptr);
    const TovrilColorScheme& scheme = theme.colorScheme();
    return TovrilShadowDecoration::box(std::nullopt, theme.radius(),
        onMuted ? scheme.muted : scheme.background,
        constShadows({ BoxShadow { .color = Color(0x0D000000), .offset = { 0, 1 }, .blurRadius = 2 } }));
}

// The decoration is a function of the theme, so it captures the flag by value rather than reading
// the member.
SegmentTrack::SegmentTrack(bool onMuted, QWidget* child, QWidget* parent)
    : ThemedBox(
        [onMuted](const TovrilThemeData& theme) {
            const TovrilColorScheme& scheme = theme.colorScheme();
            return TovrilShadowDecoration::box(
                std::nullopt, theme.radii().scale(1.25), onMuted ? scheme.background : scheme.muted, nullptr);
        },
        parent)
    , m_onMuted(onMuted)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

SegmentButton::SegmentButton(Args args, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_gestures = new TovrilGestureDetector(this);
    applyInteraction();
}

void SegmentButton::setSelected(bool selected)
{
    if (selected == m_args.selected)
        return;
    m_args.selected = selected;
    // A repaint is enough, because the size hint does not depend on the selection.
    update();
}

void SegmentButton::setOnTap(std::function<void()> onTap)
{
    m_args.onTap = std::move(onTap);
    applyInteraction();
    update();
}

void SegmentButton::applyInteraction()
{
    // When the tap is taken away under the pointer, the hover has to be dropped here so that
    // isHovered() does not stay true.
    if (!isTappable())
        m_hovered = false;
    // Hover shows only on a segment that can be tapped; the tooltip above hears it either way.
    setHoverAndTap(
        m_gestures,
        [this](bool hovered) {
            // A pointer over a segment without a tap counts as not hovered, and the early return
            // saves a repaint when nothing changed.
            const bool shown = hovered && isTappable();
            if (shown == m_hovered)
                return;
            m_hovered = shown;
            update();
        },
        m_args.onTap);
}

TextStyle SegmentButton::labelStyle() const
{
    const TovrilThemeData& theme = themeAbove(this);
    return TovrilTextRole { .size = 14, .weight = FontWeight::w500 }.apply(theme.textTheme().small);
}

Color SegmentButton::contentColor() const
{
    const TovrilColorScheme& scheme = themeAbove(this).colorScheme();
    // Selected wins over hover: a selected segment has the foreground colour with or without a
    // tap.
    return m_args.selected || (m_hovered && isTappable()) ? scheme.foreground : scheme.mutedForeground;
}

TovrilShadowDecoration SegmentButton::decoration() const
{
    return segmentDecoration(themeAbove(this), m_args.onMuted, m_args.selected);
}

QRect SegmentButton::boxRect() const
{
    // Takes off the margin that sizeHint() adds, so the two must use the same constant.
    return rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

QSize SegmentButton::sizeHint() const
{
    // An icon segment is 28 x 22 plus 2 px on each side, so 32 x 26. A label 41.3 px wide is
    // rounded up to 42, plus 20 of padding makes 62, and the margins make the widget 66 x 26.
    QSize box = kIconBox;
    if (m_args.icon == 0) {
        const QFontMetricsF metrics(labelStyle().toQFont());
        box = QSize(
            int(std::ceil(metrics.horizontalAdvance(m_args.label))) + 2 * kTextPadding, kTextBoxHeight);
    }
    return box + QSize(2 * kShadowMargin, 2 * kShadowMargin);
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(boxRect());
    // Painted before the painter is turned, so that the rotation affects the glyph alone.
    decoration().paint(painter, box);
    if (m_args.icon != 0) {
        painter.save();
        if (m_args.rotation != 0) {
            // Moves the origin to the centre of the box, turns, and moves back, so the glyph turns
            // in place. The rotation is in radians and the painter wants degrees: pi / 2 becomes
            // 90.
            painter.translate(box.center());
            painter.rotate(m_args.rotation * 180.0 / std::numbers::pi);
            painter.translate(-box.center());
        }
        paintIconGlyph(painter, box, m_args.icon, 16, contentColor());
        painter.restore();
        return;
    }
    painter.setFont(labelStyle().toQFont());
    painter.setPen(contentColor().toQColor());
    painter.drawText(box, Qt::AlignCenter, m_args.label);
}

SegmentRow::SegmentRow(bool onMuted, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The segments sit in a widget of their own, since the track takes a single child;
    // addSegment() fills its row later.
    auto* content = new QWidget;
    m_row = new QHBoxLayout(content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_track = new SegmentTrack(onMuted, content);
    outer->addWidget(m_track);
}

// The order of the calls matters: the segmented controls match segments() to their values by
// index.
void SegmentRow::addSegment(SegmentButton* segment)
{
    // Named before it is added, so the count is its own index and the first one is "segment.0".
    segment->setObjectName(QStringLiteral("segment.%1").arg(m_segments.size()));
    m_segments.push_back(segment);
    // The row gets whatever withTooltip() returns, while m_segments keeps the segment itself.
    m_row->addWidget(withTooltip(segment->args().tooltip, segment));
}

SegmentedIconButton::SegmentedIconButton(
    char32_t icon, const QString& tooltip, std::function<void()> onPressed, bool onMuted, QWidget* parent)
    : SegmentRow(onMuted, parent)
{
    addSegment(new SegmentButton({ .selected = false,
        .onMuted = onMuted,
        .icon = icon,
        .tooltip = tooltip,
        .onTap = std::move(onPressed) }));
}

} // namespace corvane
