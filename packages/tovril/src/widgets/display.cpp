/*
 * Builds an alert, a card and a separator, whose looks come from the theme and, for the card and
 * the separator, first from their own arguments. The alert and the card create their child widgets
 * once in the constructor and then call resolve(), which dependencyChanged() runs again to restyle
 * the same widgets. The card's resolve() also stores the decoration and clip mode that painting,
 * resizing and the child's event filter read later, so it sets these before it clips. The
 * separator stores no resolved style: its size hint and painting look up thickness, colour and
 * margins on each call.
 */
#include "packages/tovril/src/widgets/display.h"

#include "packages/tovril/src/painting/box_painting.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/shadow_underlay.h"
#include "packages/tovril/src/widgets/slot.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

namespace tovril {
namespace {

// Stretch gives an empty alignment because a Qt layout fills the cell only when no alignment flag
// is set. Baseline has no counterpart here and is handled as start.
Qt::Alignment crossAlignment(CrossAxisAlignment alignment)
{
    switch (alignment) {
    case CrossAxisAlignment::start:
    case CrossAxisAlignment::baseline:
        return Qt::AlignLeft;
    case CrossAxisAlignment::end:
        return Qt::AlignRight;
    case CrossAxisAlignment::center:
        return Qt::AlignHCenter;
    case CrossAxisAlignment::stretch:
        return {};
    }
    return Qt::AlignLeft;
}

} // namespace

// ---- alert -----------------------------------------------------------------------------------

TovrilAlert::TovrilAlert(const Args& args, QWidget* parent)
    : QWidget(parent)
    , m_variant(args.variant)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_decorator = new TovrilDecorator;
    outer->addWidget(m_decorator);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_icon = new ScopedSlot(args.icon);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QWidget;
    m_texts = new QVBoxLayout(texts);
    m_texts->setContentsMargins(0, 0, 0, 0);
    // Without a title no slot is made, m_title stays null and resolve() skips its style.
    if (args.title) {
        m_title = new ScopedSlot(args.title);
        m_texts->addWidget(m_title);
    }
    m_description = new ScopedSlot(args.description);
    m_texts->addWidget(m_description);
    // The stretch of 1 hands the texts all the width the icon leaves, while top alignment keeps
    // both at the upper edge when their heights differ.
    row->addWidget(texts, 1, Qt::AlignTop);
    column->addLayout(row);
    if (args.child)
        column->addWidget(args.child, 0, Qt::AlignLeft);
    m_decorator->setChild(body);
    // Comes last because resolve() uses the decorator, the slots and the text column without
    // checking that they exist, the title slot excepted.
    resolve();
}

void TovrilAlert::dependencyChanged() { resolve(); }

// Without a theme in scope this returns early and leaves the widgets as they are, so a later
// dependencyChanged() has to apply the styles.
void TovrilAlert::resolve()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme)
        return;
    const TovrilColorScheme& scheme = theme->colorScheme();
    const TovrilAlertTheme& record = m_variant == TovrilAlertVariant::primary
        ? theme->primaryAlertTheme()
        : theme->destructiveAlertTheme();

    const TovrilDecoration base {
        .border = TovrilBorder::all(
            { .color = scheme.border, .radius = theme->radius(), .padding = Insets::all(16) }),
    };
    m_decorator->setDecoration(base.merge(record.decoration));
    m_decorator->setFocused(false);

    m_icon->setPadding(record.iconPadding.value_or(Insets::zero()));
    m_icon->setIconTheme(IconThemeData { record.iconSize, record.iconColor });
    if (m_title) {
        TextStyle title
            = theme->textTheme().p.copyWith({ .color = scheme.foreground, .fontWeight = FontWeight::w500 });
        m_title->setTextStyle(title.merge(record.titleStyle));
    }
    m_description->setTextStyle(record.descriptionStyle.value_or(TextStyle {}));
    // Layout spacing is in whole pixels, so the gap is rounded, halves away from zero: 4.5 becomes
    // 5.
    m_texts->setSpacing(int(std::lround(record.titleDescriptionGap.value_or(0))));
}

// ---- card ------------------------------------------------------------------------------------

TovrilCard::TovrilCard(const Args& args, QWidget* parent)
    : QWidget(parent)
    , m_args(args)
    , m_child(args.child)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_column = new QVBoxLayout(this);
    if (args.title) {
        m_header = new QWidget;
        m_headerRow = new QHBoxLayout(m_header);
        m_headerRow->setContentsMargins(0, 0, 0, 0);
        m_headerRow->setSpacing(0);
        m_title = new ScopedSlot(args.title);
        m_headerRow->addWidget(m_title, 1, Qt::AlignTop);
        if (args.trailing)
            m_headerRow->addWidget(args.trailing, 0, Qt::AlignTop);
        m_column->addWidget(m_header);
    }
    if (args.child) {
        m_column->addWidget(args.child, 1);
        // The layout can move or resize the child while the card keeps its size, for instance when
        // the title grows taller, and resizeEvent() would not see that.
        args.child->installEventFilter(this);
    }
    // The caller's widgets now belong to the card.
    m_args.title = m_args.child = m_args.trailing = nullptr;
    resolve();
}

// The QPointer reads null once the underlay has been destroyed elsewhere, so this cannot delete it
// twice.
TovrilCard::~TovrilCard() { delete m_shadows.data(); }

void TovrilCard::dependencyChanged() { resolve(); }

void TovrilCard::resolve()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme)
        return;
    const TovrilColorScheme& scheme = theme->colorScheme();
    const TovrilCardTheme& record = theme->cardTheme();
    const TextDirection direction = directionOf(this);

    const double titleGap = record.titleDescriptionGap.value_or(0);
    // The title gap serves only as the fallback here: with no header gap and a title gap of 6 the
    // spacing is 6, with neither it is 0.
    const double headerGap = record.headerContentGap.value_or(titleGap);
    const Insets padding = m_args.padding.value_or(record.padding.value_or(Insets::zero()));
    const Color fill = m_args.backgroundColor.value_or(record.backgroundColor.value_or(scheme.card));
    const std::optional<BorderRadius> radius = m_args.radius ? m_args.radius : record.radius;
    const TovrilBorder border = m_args.border.value_or(
        record.border.value_or(TovrilBorder::all({ .color = scheme.border, .width = 1 })));
    m_clip = m_args.clipBehavior.value_or(ClipBehavior::antiAlias);

    const TovrilBoxBorder painted = border.toBorder();
    m_decoration = TovrilShadowDecoration::box(painted, radius, fill, record.shadows.value_or(nullptr));

    // Like any decorated box, the border's widths are room taken from the content.
    const QMarginsF borderWidths(
        painted.left.width, painted.top.width, painted.right.width, painted.bottom.width);
    // The direction is already applied to the padding here, so the sums are physical left and
    // right sides. A padding of 24 with a border 1 wide insets the content by 25.
    const QMarginsF inner = padding.toQMarginsF(direction) + borderWidths;
    m_column->setContentsMargins(roundedMargins(
        Insets::fromLTRB(inner.left(), inner.top(), inner.right(), inner.bottom()), direction));
    m_column->setSpacing(int(std::lround(headerGap)));
    if (m_child) {
        // Content that takes all the width it is offered (a table, a progress bar) fills the
        // card's width whatever the alignment; other content keeps its own width.
        const CrossAxisAlignment cross = record.columnCrossAxisAlignment.value_or(CrossAxisAlignment::start);
        const bool fills = m_child->sizePolicy().expandingDirections() & Qt::Horizontal;
        // With no horizontal flag the child gets the full width; the top flag keeps it at the
        // upper edge of a cell taller than it needs.
        m_column->setAlignment(m_child, (fills ? Qt::Alignment() : crossAlignment(cross)) | Qt::AlignTop);
    }
    if (m_title) {
        // The first style found wins as a whole, and its colour is then replaced, so a colour set
        // in titleStyle has no effect.
        const TextStyle style = m_args.titleStyle.value_or(record.titleStyle.value_or(theme->textTheme().h3));
        m_title->setTextStyle(style.copyWith({ .color = scheme.cardForeground }));
    }

    // The underlay exists only while both conditions hold. Otherwise it is deleted, which nulls
    // the QPointer and makes resizeEvent() skip it.
    if (m_decoration.isComplex() && parentWidget()) {
        if (!m_shadows)
            m_shadows = new ShadowUnderlay(this);
        m_shadows->setShadows(m_decoration, QRectF(rect()));
    } else {
        delete m_shadows.data();
    }
    clipContent();
    update();
}

// Both hardEdge and antiAlias end in the same pixel mask. The mask is in the child's coordinates,
// so the card's outline is shifted back by the child's position: with the child at (25, 60), the
// card's point (25, 60) becomes (0, 0).
void TovrilCard::clipContent()
{
    if (!m_child)
        return;
    if (m_clip == ClipBehavior::none) {
        // A resize before any theme was found clips with the default mode, so a mask may already
        // be set and has to be dropped.
        m_child->clearMask();
        return;
    }
    // Child widgets cannot be clipped with soft edges; a mask of the inner rounded outline keeps
    // a content that paints to its edges (a table's row tint) inside the corners.
    const QPainterPath outline = m_decoration.clipPath(QRectF(rect()));
    const QPainterPath local = outline.translated(-QPointF(m_child->pos()));
    m_child->setMask(QRegion(local.toFillPolygon().toPolygon()));
}

void TovrilCard::resizeEvent(QResizeEvent*)
{
    if (m_shadows)
        m_shadows->setShadows(m_decoration, QRectF(rect()));
    clipContent();
}

bool TovrilCard::eventFilter(QObject* watched, QEvent* event)
{
    // A move matters as much as a resize, since the mask depends on the child's position.
    // Returning false lets the child still handle the event.
    if (watched == m_child && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        clipContent();
    return false;
}

void TovrilCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    m_decoration.decoration.paint(painter, QRectF(rect()));
}

// ---- separator -------------------------------------------------------------------------------

TovrilSeparator::TovrilSeparator(const Args& args, QWidget* parent)
    : QWidget(parent)
    , m_args(args)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The rule grows along its length and stays fixed across it, at the thickness plus margins
    // that sizeHint() reports.
    if (args.variant == TovrilSeparatorVariant::horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

double TovrilSeparator::effectiveThickness() const
{
    if (m_args.thickness)
        return *m_args.thickness;
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    return theme ? theme->separatorTheme().thickness.value_or(1) : 1;
}

Color TovrilSeparator::effectiveColor() const
{
    if (m_args.color)
        return *m_args.color;
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    return theme ? theme->separatorTheme().color.value_or(theme->colorScheme().border) : Color();
}

QMarginsF TovrilSeparator::margins() const { return m_args.margin.toQMarginsF(directionOf(this)); }

// The thickness is measured from the top or left inner edge. A horizontal rule of thickness 1 in a
// 200 by 9 widget with margins of 4 gives a line at (4, 4), 192 wide and 1 high.
QRectF TovrilSeparator::lineRect() const
{
    const QRectF inner = QRectF(rect()) - margins();
    const double thickness = effectiveThickness();
    if (m_args.variant == TovrilSeparatorVariant::horizontal)
        return QRectF(inner.left(), inner.top(), inner.width(), thickness);
    return QRectF(inner.left(), inner.top(), thickness, inner.height());
}

// Along its length the hint holds just the margins, as the expanding policy supplies the rest.
// Rounding up keeps a fractional line from being cut: 1.5 plus margins of 4 and 4 gives 10.
QSize TovrilSeparator::sizeHint() const
{
    const QMarginsF m = margins();
    const double thickness = effectiveThickness();
    if (m_args.variant == TovrilSeparatorVariant::horizontal)
        return QSize(int(std::ceil(m.left() + m.right())), int(std::ceil(thickness + m.top() + m.bottom())));
    return QSize(int(std::ceil(thickness + m.left() + m.right())), int(std::ceil(m.top() + m.bottom())));
}

QSize TovrilSeparator::minimumSizeHint() const { return sizeHint(); }

void TovrilSeparator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(lineRect(), effectiveColor().toQColor());
}

bool TovrilSeparator::event(QEvent* event)
{
    // The margins are resolved against the layout direction, so the line may shift without any
    // change of size and needs a repaint.
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
    return QWidget::event(event);
}

} // namespace tovril
