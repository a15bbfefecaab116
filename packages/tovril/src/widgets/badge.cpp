/*
 * Resolves a badge's colours, padding, cursor and text style from its arguments and the theme,
 * then lays out one child and paints the pill. Construction, setArgs, a hover change and
 * dependencyChanged all lead to refresh, which stores the result in m_resolved; paintEvent takes
 * its shape and colours from that copy. refresh needs the layout and the attached text style
 * scope, so the constructor creates both first.
 */
#include "packages/tovril/src/widgets/badge.h"

#include "packages/tovril/src/utils/pointer_router.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace tovril {

const TovrilBadgeTheme& badgeThemeFor(const TovrilThemeData& theme, TovrilBadgeVariant variant)
{
    switch (variant) {
    case TovrilBadgeVariant::secondary:
        return theme.secondaryBadgeTheme();
    case TovrilBadgeVariant::outline:
        return theme.outlineBadgeTheme();
    case TovrilBadgeVariant::destructive:
        return theme.destructiveBadgeTheme();
    case TovrilBadgeVariant::primary:
        // primary leaves the switch and shares the return below with any value outside the
        // enumeration.
        break;
    }
    return theme.primaryBadgeTheme();
}

ResolvedBadge resolveBadge(const TovrilBadgeArgs& args, const TovrilThemeData& theme, bool hovered)
{
    const TovrilBadgeTheme& t = badgeThemeFor(theme, args.variant);
    ResolvedBadge r;
    r.shape = t.shape.value_or(ShapeBorder {});
    // The hovered and resting fills are looked up separately, argument before theme. Setting just
    // backgroundColor therefore leaves the theme's hover fill in force, and with neither hover
    // colour present the hovered pill has no fill.
    r.background = hovered ? (args.hoverBackgroundColor ? args.hoverBackgroundColor : t.hoverBackgroundColor)
                           : (args.backgroundColor ? args.backgroundColor : t.backgroundColor);
    r.foreground = args.foregroundColor ? args.foregroundColor : t.foregroundColor;
    r.padding = t.padding.value_or(Insets::zero());
    r.cursor = t.cursor.value_or(MouseCursor::deferring);
    r.textStyle = t.textStyle.value_or(TextStyle {});
    // The foreground replaces the colour of the theme's text style, even when the foreground is
    // absent.
    r.textStyle.color = r.foreground;
    return r;
}

TovrilBadge::TovrilBadge(TovrilBadgeArgs args, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_args(args)
    , m_child(child)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new Scope<DefaultTextStyle>(this, DefaultTextStyle {});
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    if (child)
        m_layout->addWidget(child, 0, Qt::AlignCenter);
    refresh();
}

TovrilBadge::TovrilBadge(TovrilBadgeArgs args, const QString& text, QWidget* parent)
    : TovrilBadge(args, new TovrilText(text), parent)
{
    // The cast holds because the delegated constructor has just stored the TovrilText made above
    // as m_child.
    static_cast<TovrilText*>(m_child.data())->setAlignment(Qt::AlignCenter);
}

void TovrilBadge::setArgs(TovrilBadgeArgs args)
{
    m_args = args;
    refresh();
}

void TovrilBadge::refresh()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    // Without a theme the last resolved values, margins and cursor stay as they were.
    if (!theme)
        return;
    m_resolved = resolveBadge(m_args, *theme, m_hovered);
    // The child's text style lives on this widget: its children read it from here.
    Scope<DefaultTextStyle>::attached(this)->setValue(DefaultTextStyle { m_resolved.textStyle });
    const QMarginsF p = m_resolved.padding.toQMarginsF(directionOf(this));
    m_layout->setContentsMargins(int(std::lround(p.left())), int(std::lround(p.top())),
        int(std::lround(p.right())), int(std::lround(p.bottom())));
    applyCursor(this, m_resolved.cursor);
    // New padding or text style can change the size hint, so the parent layout must ask again.
    updateGeometry();
    update();
}

QSize TovrilBadge::sizeHint() const { return m_layout->sizeHint(); }

bool TovrilBadge::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: {
        const bool hovered = event->type() == QEvent::Enter;
        if (hovered != m_hovered) {
            m_hovered = hovered;
            refresh();
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void TovrilBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = rect();
    const double radius = m_resolved.shape.kind == ShapeKind::circle ? std::min(box.width(), box.height()) / 2
                                                                     : box.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(box, radius, radius);
    if (m_resolved.background)
        painter.fillPath(pill, m_resolved.background->toQColor());
    const BoxBorderSide& side = m_resolved.shape.side;
    if (side.style == BorderStyle::solid && side.width > 0) {
        // The line lies inside the edge (inside alignment), so it does not change the size.
        const double inset = -side.strokeAlign * side.width / 2;
        // With strokeAlign -1 and width 1 the inset is 0.5: a 60 by 20 box gives a 59 by 19 line,
        // and the radius drops from 10 to 9.5 so that the stroke's outer edge follows the pill.
        const QRectF line = box.adjusted(inset, inset, -inset, -inset);
        const double r = std::max(0.0, radius - inset);
        painter.setPen(QPen(side.color.toQColor(), side.width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(line, r, r);
    }
}

} // namespace tovril
