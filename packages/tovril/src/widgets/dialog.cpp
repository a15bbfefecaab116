/*
 * Shows modal dialogs: a themed box with a title, description, body and actions, set on a page
 * whose barrier can blur what lies below. showTovrilDialog() pushes a route and waits for its
 * value; the route builds the page, the page holds the content, and the route's progress drives
 * the fade and scale. A dialog creates its parts once and restyles them when the theme or the
 * available width changes: the resolved values are stored first, and layout, size hints and
 * painting then read them. The page must hand over its width before it asks the dialog for a
 * placement, because the width decides the style and so the size.
 */
#include "packages/tovril/src/widgets/dialog.h"

#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/effect_layer.h"
#include "packages/tovril/src/foundation/provider.h"
#include "packages/tovril/src/foundation/ticker.h"
#include "packages/tovril/src/painting/box_painting.h"
#include "packages/tovril/src/painting/gaussian_blur.h"
#include "packages/tovril/src/utils/geometry.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace tovril {

const TovrilDialogTheme& dialogThemeFor(const TovrilThemeData& theme, TovrilDialogVariant variant)
{
    return variant == TovrilDialogVariant::alert ? theme.alertDialogTheme() : theme.primaryDialogTheme();
}

// Each value comes from the call's arguments where they have a say, then from the theme's record,
// then from a built-in default. A negative areaWidth means the width is not known, and the dialog
// then counts as wide.
ResolvedDialog resolveDialog(
    const TovrilDialogArgs& args, const TovrilThemeData& theme, double areaWidth, TextDirection direction)
{
    const TovrilDialogTheme& t = dialogThemeFor(theme, args.variant);
    const TovrilColorScheme& scheme = theme.colorScheme();
    ResolvedDialog r;
    // At exactly the sm breakpoint the dialog is wide.
    r.narrow = areaWidth >= 0 && areaWidth < theme.breakpoints().sm.value;
    r.closeIcon = t.closeIconData;
    r.closePosition = t.closeIconPosition.value_or(TovrilPosition::directional(direction));
    r.constraints = args.constraints.value_or(t.constraints.value_or(BoxConstraints {}));
    r.backgroundColor = t.backgroundColor.value_or(scheme.popover);
    // Square corners need both a narrow area and the theme's flag; the theme's radius is then
    // ignored altogether.
    r.radius = (r.narrow && t.squareCornersWhenNarrow.value_or(false))
        ? BorderRadius::zero()
        : t.radius.value_or(BorderRadius::zero());
    r.border = t.border;
    r.shadows = t.shadows.value_or(ShadowList {});
    r.padding = t.padding.value_or(Insets::zero());
    r.gap = t.gap.value_or(0);
    r.titleStyle = fallback(t.titleStyle.value_or(TextStyle {}), scheme.foreground);
    r.descriptionStyle = fallback(t.descriptionStyle.value_or(TextStyle {}), scheme.mutedForeground);
    r.titleAlign = t.titleTextAlign.value_or(r.narrow ? TextAlign::center : TextAlign::start);
    // Falls back to the title's resolved alignment, not to a default of its own: a theme that
    // centres the title and says nothing of the description centres both.
    r.descriptionAlign = t.descriptionTextAlign.value_or(r.titleAlign);
    r.alignment = t.alignment.value_or(Alignment::center());
    r.actionsDirection = t.actionsDirection.value_or(r.narrow ? Axis::vertical : Axis::horizontal);
    r.actionsMainAxisSize
        = args.actionsMainAxisSize.value_or(t.actionsMainAxisSize.value_or(MainAxisSize::min));
    r.actionsMainAxisAlignment
        = args.actionsMainAxisAlignment.value_or(t.actionsMainAxisAlignment.value_or(MainAxisAlignment::end));
    r.actionsVerticalDirection
        = t.actionsVerticalDirection.value_or(r.narrow ? VerticalDirection::up : VerticalDirection::down);
    r.actionSpacing = t.actionSpacing.value_or(8);
    // Needs to know that there are actions, so the caller has to pass a list of the right
    // emptiness even if its entries mean nothing.
    r.stretchActions = r.narrow && t.stretchActionsWhenNarrow.value_or(false) && !args.actions.empty();
    r.scrollable = t.scrollable.value_or(true);
    // Pinning means staying outside the scrolling column, so it has an effect only in a scrollable
    // dialog. By default the title and description scroll with the body while the actions stay in
    // place.
    r.pinTitle = r.scrollable && t.pinTitle.value_or(false);
    r.pinDescription = r.scrollable && t.pinDescription.value_or(false);
    r.pinActions = r.scrollable && t.pinActions.value_or(true);
    return r;
}

namespace {

// The height a part takes at the given width. A missing or hidden part counts as zero, so a part
// that is about to be measured has to be shown first.
int heightFor(const QWidget* widget, int width)
{
    if (!widget || widget->isHidden())
        return 0;
    // Wrapped content gets taller as the width shrinks; its minimum size hint is a floor under
    // whatever heightForWidth() answers.
    if (widget->hasHeightForWidth())
        return std::max(widget->heightForWidth(width), widget->minimumSizeHint().height());
    return widget->sizeHint().height();
}

// Reduces the text alignments to Qt's three horizontal ones: end goes with right, and justify goes
// with start and left.
Qt::Alignment qtAlignment(TextAlign align)
{
    switch (align) {
    case TextAlign::center:
        return Qt::AlignHCenter;
    case TextAlign::right:
    case TextAlign::end:
        return Qt::AlignRight;
    case TextAlign::justify:
    case TextAlign::left:
    case TextAlign::start:
        break;
    }
    return Qt::AlignLeft;
}

// A part of the dialog (title, description, body) under the text style it is shown in.
QWidget* styledPart(QWidget* content)
{
    auto* box = new QWidget;
    box->setAttribute(Qt::WA_TranslucentBackground);
    // The scope is attached to the box and not kept in a variable; restyle() finds it again
    // through attached() and replaces this empty style with the resolved one.
    new Scope<DefaultTextStyle>(box, DefaultTextStyle {});
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return box;
}

// Finds the text that styledPart() put in as the first layout item. Gives null for a null part and
// for content that is some other widget, so callers can pass an optional part and style the text
// only if there is one.
TovrilText* textIn(QWidget* part)
{
    auto* layout = part ? part->layout() : nullptr;
    if (!layout || layout->count() == 0)
        return nullptr;
    return qobject_cast<TovrilText*>(layout->itemAt(0)->widget());
}

// Copies the five button records with an infinite width and leaves the rest of the theme as it is.
// The given theme is not changed, so buttons outside the action block keep their own width.
TovrilThemeData withStretchedButtons(const TovrilThemeData& theme)
{
    const double infinity = std::numeric_limits<double>::infinity();
    auto stretched = [&](TovrilButtonTheme record) {
        record.width = infinity;
        return record;
    };
    TovrilThemeData::Changes changes;
    changes.primaryButtonTheme = stretched(theme.primaryButtonTheme());
    changes.secondaryButtonTheme = stretched(theme.secondaryButtonTheme());
    changes.destructiveButtonTheme = stretched(theme.destructiveButtonTheme());
    changes.outlineButtonTheme = stretched(theme.outlineButtonTheme());
    changes.ghostButtonTheme = stretched(theme.ghostButtonTheme());
    return theme.copyWith(changes);
}

} // namespace

// ---- dialog ------------------------------------------------------------------------------------

TovrilDialog::TovrilDialog(TovrilDialogArgs args, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    setObjectName(QStringLiteral("tovril-dialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The order matters: restyle() sets styles on the parts and scopes that build() creates.
    build();
    restyle();
}

TovrilDialog::~TovrilDialog() = default;

// Creates the widgets, once per dialog. Everything that depends on the theme (styles, order of
// actions, pinned or scrolling) is left to restyle() and layoutParts(), which can run again and
// again on the same widgets.
void TovrilDialog::build()
{
    auto textPart = [](const QString& text) {
        auto* label = new TovrilText(text);
        label->setWrap(true);
        return styledPart(label);
    };
    // The title part exists even with an empty title, as the child part does without a child, so
    // later code uses both without a null check. The description and the actions may be missing
    // and are checked each time.
    m_title = styledPart(m_args.titleWidget ? m_args.titleWidget : new TovrilText(m_args.title));
    // Covers a title widget from the caller as well, if it is itself a TovrilText.
    if (auto* text = textIn(m_title))
        text->setWrap(true);
    if (m_args.descriptionWidget)
        m_description = styledPart(m_args.descriptionWidget);
    else if (m_args.description)
        m_description = textPart(*m_args.description);
    if (auto* text = textIn(m_description))
        text->setWrap(true);
    m_child = styledPart(m_args.child ? m_args.child : new QWidget);
    // The parts own these widgets now. The pointers are cleared so that nothing reads them from
    // the arguments once the parts have deleted them.
    m_args.titleWidget = nullptr;
    m_args.descriptionWidget = nullptr;
    m_args.child = nullptr;

    if (!m_args.actions.empty()) {
        m_actions = new QWidget;
        m_actions->setObjectName(QStringLiteral("tovril-dialog-actions"));
        m_actions->setAttribute(Qt::WA_TranslucentBackground);
        m_actionsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_actions);
        m_actionsLayout->setContentsMargins(0, 0, 0, 0);
        // The actions are just remembered here. Their order, spacing and stretch come from the
        // theme, so restyle() puts them into the layout.
        for (QWidget* action : m_args.actions)
            m_actionWidgets.emplace_back(action);
    }
    m_args.actions.clear();

    m_scrolled = new QWidget;
    m_scrolled->setAttribute(Qt::WA_TranslucentBackground);
    m_scrolledLayout = new QVBoxLayout(m_scrolled);
    m_scrolledLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the viewport's width, so text wraps instead of running off sideways; only
    // the height can overflow and scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->setWidget(m_scrolled);
    // Has to come after setWidget(), which turns the background fill on for the widget it is
    // given; a filled column would cover the box painted beneath it.
    m_scrolled->setAutoFillBackground(false);
    if (m_actions)
        m_actions->setParent(this);
    // Gives each part an owner at once, before layoutParts() decides whether it goes into the
    // scrolling column or stays a direct child.
    for (QWidget* part : { m_title.data(), m_description.data(), m_child.data() }) {
        if (part)
            part->setParent(this);
    }
    // The parts are laid out by layouts of their own, whose requests stop there: the dialog
    // passes them on, so that whatever places it hears that its height changed.
    m_scrolled->installEventFilter(this);
    if (m_actions)
        m_actions->installEventFilter(this);
}

bool TovrilDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only noticed, not consumed: the base class result is returned, so the part's
    // own layout still handles it.
    if (event->type() == QEvent::LayoutRequest && (watched == m_scrolled || watched == m_actions))
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

// Tells the dialog how wide the place it is shown in is, which decides between narrow and wide.
// The early return also ends a loop: restyle() asks for a new layout, the page answers by placing
// the content, and that calls this again with the same width.
void TovrilDialog::setAreaWidth(double width)
{
    if (width == m_areaWidth)
        return;
    m_areaWidth = width;
    restyle();
}

void TovrilDialog::dependencyChanged() { restyle(); }

// Resolves the look anew and applies it to the existing widgets, ending with layout, size hint and
// repaint. Without a theme in reach it leaves everything as it was; a later dependencyChanged() or
// change of width tries again.
void TovrilDialog::restyle()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme)
        return;
    // Until someone calls setAreaWidth(), the width of the window stands in for the area.
    const double area = m_areaWidth >= 0 ? m_areaWidth : (window() ? window()->width() : width());
    const TextDirection direction = directionOf(this);
    TovrilDialogArgs shape;
    shape.variant = m_args.variant;
    shape.constraints = m_args.constraints;
    shape.actionsMainAxisSize = m_args.actionsMainAxisSize;
    shape.actionsMainAxisAlignment = m_args.actionsMainAxisAlignment;
    // build() emptied the list in m_args, so one of the right length is made here. The entries
    // stay null; resolveDialog() looks only at whether the list is empty.
    shape.actions.resize(m_actionWidgets.size());
    m_resolved = resolveDialog(shape, *theme, area, direction);
    const ResolvedDialog& r = m_resolved;
    // The room kept free around the box for its shadows, rounded up to whole pixels: an extent of
    // 12.3 gives 13 on each side, so the widget is 26 wider and taller than its box.
    m_margin = int(std::ceil(shadowExtent(r.shadows ? *r.shadows : std::vector<BoxShadow> {})));

    Scope<DefaultTextStyle>::attached(m_title)->setValue(DefaultTextStyle { r.titleStyle });
    if (auto* text = textIn(m_title))
        text->setAlignment(qtAlignment(r.titleAlign));
    if (m_description) {
        Scope<DefaultTextStyle>::attached(m_description)->setValue(DefaultTextStyle { r.descriptionStyle });
        if (auto* text = textIn(m_description))
            text->setAlignment(qtAlignment(r.descriptionAlign));
    }
    // The body is shown in the description's style, but its alignment is left alone.
    Scope<DefaultTextStyle>::attached(m_child)->setValue(DefaultTextStyle { r.descriptionStyle });

    // Close button: only when the record names a glyph.
    if (r.closeIcon && !m_closeButton) {
        const Color foreground = theme->colorScheme().foreground;
        auto* button = new TovrilIconButton(
            TovrilIconButtonArgs {
                .variant = TovrilButtonVariant::ghost,
                .onPressed =
                    [this] {
                        // The navigator is looked up when the button is pressed, not when it is
                        // made, so the dialog may be built before it is placed under one. Without
                        // a navigator the press does nothing.
                        if (TovrilNavigator* navigator = TovrilNavigator::maybeOf(this))
                            navigator->pop();
                    },
                .width = 20,
                .height = 20,
                .padding = Insets::zero(),
                .hoverBackgroundColor = Color::transparent(),
                .foregroundColor = foreground.withAlpha(0.5),
                .hoverForegroundColor = foreground,
                .pressedForegroundColor = foreground,
            },
            new TovrilIcon(char32_t(r.closeIcon->codePoint), 16), this);
        button->setObjectName(QStringLiteral("tovril-dialog-close"));
        m_closeButton = button;
    } else if (!r.closeIcon && m_closeButton) {
        // A changed theme may no longer name a glyph; clearing the pointer lets a later restyle
        // build the button again.
        delete m_closeButton;
        m_closeButton = nullptr;
    }

    if (m_actions) {
        // Narrow, every action button spans the width: the block has a theme of its own.
        TovrilThemeData actionsTheme = r.stretchActions ? withStretchedButtons(*theme) : *theme;
        // The first pass attaches the block's theme and later passes replace its value. The plain
        // theme is set too when nothing is stretched, so buttons stretched while narrow get their
        // width back once the dialog is wide.
        if (auto* scope = Scope<TovrilThemeData>::attached(m_actions))
            scope->setValue(std::move(actionsTheme));
        else
            new TovrilTheme(m_actions, std::move(actionsTheme));
        // Deleting a layout item frees the item and not its widget, so the buttons survive and are
        // added again below, while old stretches disappear.
        while (m_actionsLayout->count() > 0)
            delete m_actionsLayout->takeAt(0);
        const bool vertical = r.actionsDirection == Axis::vertical;
        // Bottom to top puts the first action lowest and the last one on top. In a row, the first
        // action starts at the side where reading starts.
        if (vertical)
            m_actionsLayout->setDirection(r.actionsVerticalDirection == VerticalDirection::up
                    ? QBoxLayout::BottomToTop
                    : QBoxLayout::TopToBottom);
        else
            m_actionsLayout->setDirection(
                direction == TextDirection::rtl ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
        m_actionsLayout->setSpacing(px(r.actionSpacing));
        // QBoxLayout has no main axis alignment, so stretches stand in for it: one before the
        // buttons pushes them to the end, one after keeps them at the start, and one on both sides
        // centres them. A column gets none.
        const bool leadStretch = !vertical
            && (r.actionsMainAxisAlignment == MainAxisAlignment::end
                || r.actionsMainAxisAlignment == MainAxisAlignment::center);
        const bool trailStretch = !vertical
            && (r.actionsMainAxisAlignment == MainAxisAlignment::start
                || r.actionsMainAxisAlignment == MainAxisAlignment::center);
        if (leadStretch)
            m_actionsLayout->addStretch(1);
        for (std::size_t i = 0; i < m_actionWidgets.size(); ++i) {
            QWidget* action = m_actionWidgets[i];
            if (!action)
                continue;
            // A stretch before each button but the first: three buttons get two, with none at the
            // edges, so the outer buttons touch both ends.
            if (!vertical && i > 0 && r.actionsMainAxisAlignment == MainAxisAlignment::spaceBetween)
                m_actionsLayout->addStretch(1);
            // An alignment makes a button keep its own size within its cell, so a stretched button
            // must be added with an empty one to fill the width.
            const Qt::Alignment cross = vertical && !r.stretchActions ? Qt::AlignHCenter : Qt::AlignVCenter;
            m_actionsLayout->addWidget(action, 0, r.stretchActions ? Qt::Alignment() : cross);
        }
        if (trailStretch)
            m_actionsLayout->addStretch(1);
    }
    // The layout reads m_resolved and m_margin, so it comes after everything that sets them.
    // updateGeometry() then tells the parent that the size hint may be different.
    layoutParts();
    updateGeometry();
    update();
}

// Shares the parts out between the scrolling column and fixed places above and below it, then sets
// their geometry by hand. The column is emptied and refilled each time, so a part whose pinning
// changed with the theme moves to its new place.
void TovrilDialog::layoutParts()
{
    const ResolvedDialog& r = m_resolved;
    while (m_scrolledLayout->count() > 0)
        delete m_scrolledLayout->takeAt(0);
    m_scrolledLayout->setSpacing(px(r.gap));
    if (!r.pinTitle)
        m_scrolledLayout->addWidget(m_title);
    if (m_description && !r.pinDescription)
        m_scrolledLayout->addWidget(m_description);
    m_scrolledLayout->addWidget(m_child);
    // Takes up spare height so the parts stay at the top. Actions that scroll come after it and so
    // sit at the bottom when there is room.
    m_scrolledLayout->addStretch(1);
    if (m_actions && !r.pinActions)
        m_scrolledLayout->addWidget(m_actions, 0, Qt::AlignRight);

    const QRect box = boxRect();
    const QMarginsF padding = r.padding.toQMarginsF(directionOf(this));
    const QRect inner
        = box.adjusted(px(padding.left()), px(padding.top()), -px(padding.right()), -px(padding.bottom()));
    const int gap = px(r.gap);
    int y = inner.top();
    // Puts a part at y over the full inner width and moves y past it and one gap, so the calls
    // have to follow the order from top to bottom.
    auto place = [&](QWidget* part, int height) {
        part->setGeometry(inner.left(), y, inner.width(), height);
        y += height + gap;
    };
    if (r.pinTitle) {
        // A change of parent hides a widget, so show() must follow. It also has to come before
        // heightFor(), which would count the hidden title as zero and let the column overlap it.
        m_title->setParent(this);
        m_title->show();
        place(m_title, heightFor(m_title, inner.width()));
    }
    if (m_description && r.pinDescription) {
        m_description->setParent(this);
        m_description->show();
        place(m_description, heightFor(m_description, inner.width()));
    }
    int actionsHeight = 0;
    if (m_actions && r.pinActions) {
        m_actions->setParent(this);
        m_actions->show();
        // Measured before the scroll area is placed, because the scroll area gets only what the
        // actions leave over.
        actionsHeight = m_actions->sizeHint().height();
    }
    // The rest of the height, never below zero. QRect::bottom() is the last row inside, hence the
    // + 1. With an inner top of 24, a height of 300, actions of 40 and a gap of 16, nothing else
    // pinned: 323 + 1 - 24 - 56 = 244. The actions then start at 24 + 244 + 16 = 284 and end
    // exactly at 324.
    const int scrollHeight
        = std::max(0, inner.bottom() + 1 - y - (actionsHeight > 0 ? actionsHeight + gap : 0));
    m_scroll->setGeometry(inner.left(), y, inner.width(), scrollHeight);
    y += scrollHeight + gap;
    if (m_actions && r.pinActions) {
        // The block takes the whole inner width when its buttons are stretched or when a row asks
        // for the maximum size; otherwise it takes its size hint, cut to the inner width.
        const bool fills = r.stretchActions
            || (r.actionsDirection == Axis::horizontal && r.actionsMainAxisSize == MainAxisSize::max);
        const int width = fills ? inner.width() : std::min(inner.width(), m_actions->sizeHint().width());
        // The block sits at the end of the column's cross axis.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int x = rtl ? inner.left() : inner.right() + 1 - width;
        m_actions->setGeometry(x, y, width, actionsHeight);
    }
    if (m_closeButton) {
        const QSize size = m_closeButton->sizeHint();
        const TovrilPosition& position = r.closePosition;
        // Measured from the edges of the box and not from the padded content, so the padding does
        // not move the button. If both left and right are given, left wins.
        int x = box.right() + 1 - size.width() - px(position.right.value_or(0));
        if (position.left)
            x = box.left() + px(*position.left);
        m_closeButton->setGeometry(x, box.top() + px(position.top.value_or(0)), size.width(), size.height());
        // Parts that were given a new parent above are stacked on top, and the button has to stay
        // clickable over them.
        m_closeButton->raise();
    }
}

// The height of all parts at full length, pinned or not, which is what the dialog needs to show
// everything without scrolling. Parts of 28, 40, 100 and 36 with a gap of 16 give 204 + 3 * 16 =
// 252.
int TovrilDialog::contentHeightForWidth(int innerWidth) const
{
    const ResolvedDialog& r = m_resolved;
    const int gap = px(r.gap);
    std::vector<int> entries { heightFor(m_title, innerWidth) };
    if (m_description)
        entries.push_back(heightFor(m_description, innerWidth));
    entries.push_back(heightFor(m_child, innerWidth));
    if (m_actions)
        entries.push_back(m_actions->sizeHint().height());
    // The column's entries with a spacer of `gap` between each pair.
    const std::vector<int> column = separatedBy(entries, [gap] { return gap; });
    return std::accumulate(column.begin(), column.end(), 0);
}

// Takes and returns sizes of the whole widget, shadow margin included, while the constraints speak
// of the box alone. With a maximum width of 512 and a margin of 10, an offer of 900 is cut to 532;
// side paddings of 24 then leave 532 - 20 - 48 = 464 for the content.
int TovrilDialog::heightForWidth(int width) const
{
    // The box never grows past its constraints' width, so an offer of more (a layout that centres
    // the dialog offers it the whole row) gets the height of the widest box.
    const double maxWidth = m_resolved.constraints.maxWidth;
    if (!std::isinf(maxWidth))
        width = std::min(width, px(maxWidth) + 2 * m_margin);
    // The direction makes no difference here, since left and right are only used as a sum.
    const QMarginsF padding = m_resolved.padding.toQMarginsF(TextDirection::ltr);
    const int inner = width - 2 * m_margin - px(padding.left()) - px(padding.right());
    int box = contentHeightForWidth(inner) + px(padding.top()) + px(padding.bottom());
    // std::clamp() requires the lower bound not to exceed the upper, so minHeight must not be
    // greater than maxHeight. An infinite maximum is replaced by the largest int, because infinity
    // cannot be converted to one.
    box = std::clamp(box, px(m_resolved.constraints.minHeight),
        std::isinf(m_resolved.constraints.maxHeight) ? std::numeric_limits<int>::max()
                                                     : px(m_resolved.constraints.maxHeight));
    return box + 2 * m_margin;
}

QSize TovrilDialog::sizeHint() const
{
    const double maxWidth = m_resolved.constraints.maxWidth;
    // Without a maximum width in the constraints, the box asks for 512 pixels.
    const int box = std::isinf(maxWidth) ? 512 : px(maxWidth);
    const int width = box + 2 * m_margin;
    return QSize(width, heightForWidth(width));
}

// The rectangle for the whole widget such that its box lies in the area. For an area of 800 x 600,
// a centred box of 512 x 300 and a margin of 10, the free space is 288 x 300, the box starts at
// (144, 150), and the result is (134, 140) with a size of 532 x 320. The margin may reach outside
// the area.
QRect TovrilDialog::placementIn(const QRect& area) const
{
    const BoxConstraints& c = m_resolved.constraints;
    double boxWidth = std::min<double>(c.maxWidth, area.width());
    // Applied after the limit of the area, so in a very small area the minimum width wins and the
    // box is wider than the area.
    boxWidth = std::max(boxWidth, c.minWidth);
    const int width = px(boxWidth) + 2 * m_margin;
    // A dialog taller than the area is cut to its height; the scroll area then shrinks and its
    // content scrolls.
    const int boxHeight = std::min(heightForWidth(width) - 2 * m_margin, area.height());
    const QSizeF box(px(boxWidth), boxHeight);
    // The box is aligned in the area; the shadow margin lies around it.
    const QRectF free(area.topLeft(), QSizeF(area.width() - box.width(), area.height() - box.height()));
    const QPointF topLeft = m_resolved.alignment.withinRect(free, TextDirection::ltr);
    return QRect(QPoint(px(topLeft.x()) - m_margin, px(topLeft.y()) - m_margin),
        QSize(px(box.width()) + 2 * m_margin, px(box.height()) + 2 * m_margin));
}

QRect TovrilDialog::boxRect() const { return rect().adjusted(m_margin, m_margin, -m_margin, -m_margin); }

void TovrilDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ResolvedDialog& r = m_resolved;
    // The shadows fall into the margin around the box. A widget's painting is clipped to its own
    // rectangle, so without that margin they would be cut off.
    TovrilShadowDecoration::box(r.border, r.radius, r.backgroundColor, r.shadows)
        .paint(painter, QRectF(boxRect()));
}

// The pinned parts, the scroll area and the close button are in no layout, so each resize has to
// place them again.
void TovrilDialog::resizeEvent(QResizeEvent*) { layoutParts(); }

// An ignored press travels on to the parent. If the dialog is the page's direct content, a click
// on its shadow therefore counts as a click on the barrier.
void TovrilDialog::mousePressEvent(QMouseEvent* event)
{
    // The box takes the press (it is no barrier tap); the shadow around it does not.
    if (boxRect().contains(event->position().toPoint()))
        event->accept();
    else
        event->ignore();
}

// ---- route -------------------------------------------------------------------------------------

// The route's page: the barrier (a blurred picture of the routes below, then the barrier colour,
// both fading with the route) and the content placed on it.
class TovrilDialogRoute::Page final : public QWidget {
public:
    Page(TovrilDialogRoute* route, QWidget* layer)
        : QWidget(layer)
        , m_route(route)
    {
        setObjectName(QStringLiteral("tovril-dialog-page"));
        setAttribute(Qt::WA_TranslucentBackground);
        // Lets the page itself hold the focus, so that Escape and Tab arrive here even if the
        // dialog has nothing to focus.
        setFocusPolicy(Qt::StrongFocus);
    }

    void setContent(QWidget* content)
    {
        m_content = content;
        if (!content)
            return;
        content->setParent(this);
        // Other content does not sort out its presses as a TovrilDialog does, so its mouse events
        // are stopped at its edge; a click it leaves unhandled would otherwise reach the page and
        // count as a barrier tap.
        if (!qobject_cast<TovrilDialog*>(content))
            content->setAttribute(Qt::WA_NoMousePropagation);
        content->show();
        placeContent();
    }
    [[nodiscard]] QWidget* content() const { return m_content; }

    // Shows a blurred picture of the routes below, taken now and again whenever something
    // below is painted anew while the route rests (the picture is no frozen moment: a status
    // that changes behind the dialog changes in the picture too).
    void startBackdrop(double sigma, Color background)
    {
        m_sigma = sigma;
        m_background = background;
        // The sharp picture is kept next to the blurred one, because later pictures are compared
        // with it to see whether anything changed.
        m_backdrop = captureBelow();
        m_blurred = blurReduced(m_backdrop);
        // Installed on the application, since the widgets below can be anywhere in other routes;
        // eventFilter() picks out the ones that matter.
        qApp->installEventFilter(this);
    }
    // False both when no blur was asked for and when no picture could be taken.
    [[nodiscard]] bool hasBlur() const { return !m_blurred.isNull(); }

    // `settled`: the route has entered and is not leaving.
    void setProgress(double t, bool settled)
    {
        m_t = std::clamp(t, 0.0, 1.0);
        const bool rests = settled && m_t >= 1.0;
        if (rests && !m_rests && hasBlur())
            refreshBackdropNextFrame(); // what changed below while the route came in
        // A picture still waiting to be taken is dropped when the route starts to move; coming to
        // rest asks for a new one.
        if (!rests)
            m_refresh.reset();
        m_rests = rests;
        if (m_content) {
            if (settled && m_t >= 1.0) {
                // The effect is needed only while the content moves; at rest the content is
                // painted directly. The widget deletes its effect here, which clears m_effect, and
                // the next transition makes a new one.
                if (m_effect && m_content->graphicsEffect() == m_effect)
                    m_content->setGraphicsEffect(nullptr);
            } else {
                if (!m_effect || m_content->graphicsEffect() != m_effect) {
                    m_effect = new EffectLayer;
                    m_content->setGraphicsEffect(m_effect);
                }
                // Enter: fade 0 → 1 and scale 0.95 → 1; exit: the same backwards, at the same pace.
                EffectState state;
                // Halfway, at 0.5, the content has an opacity of 0.5 and a scale of 0.975.
                state.opacity = m_t;
                state.scaleX = state.scaleY = 0.95 + 0.05 * m_t;
                m_effect->setState(state);
            }
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!m_blurred.isNull()) {
            painter.setOpacity(m_t);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Enlarges the reduced picture back to full size: 200 pixels at a scale of 4 cover
            // 800.
            painter.drawImage(QRectF(QPointF(0, 0), QSizeF(m_blurred.size()) * m_scale), m_blurred);
            // Back to full opacity, because the barrier colour carries its own fade in its alpha
            // and would otherwise be faded twice.
            painter.setOpacity(1);
        }
        painter.fillRect(rect(), m_route->barrierColor().withAlphaScaled(m_t).toQColor());
    }

    void resizeEvent(QResizeEvent*) override
    {
        placeContent();
        // The picture was taken at the old size of the navigator, so a new one is needed.
        if (hasBlur())
            refreshBackdropNextFrame();
    }

    bool event(QEvent* event) override
    {
        // The content's size wish changed (its text, its theme, a part shown or hidden): it is
        // placed again at its new size.
        if (event->type() == QEvent::LayoutRequest)
            placeContent();
        return QWidget::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only paints of widgets below, while the route rests, ask for a new picture. Taking a
        // picture makes those widgets paint too; m_capturing keeps that from asking for the next
        // one without end.
        if (event->type() == QEvent::Paint && m_rests && !m_capturing && liesBelow(watched))
            refreshBackdropNextFrame();
        return QWidget::eventFilter(watched, event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Another button pressed in between clears the flag, so the tap is given up.
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Press and release must both land on the page. A press that began in the dialog's box
        // never set m_pressed, so dragging a text selection out over the barrier does not close
        // the dialog.
        const bool tap = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        if (tap && m_route->barrierDismissible() && m_route->navigator() && m_route->isCurrent())
            m_route->navigator()->maybePop();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape that the content leaves unhandled comes up to here. If the route may not be
        // dismissed, the key goes on to the base class.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier
            && m_route->handleDismiss()) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    // Tab and Backtab cycle through the page's own focusable widgets.
    bool focusNextPrevChild(bool next) override
    {
        std::vector<QWidget*> chain;
        // The focus chain is a ring through the whole window, so the walk ends when it is back at
        // this page; widgets outside the page are passed over on the way.
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this)
                && w->isEnabled())
                chain.push_back(w);
        }
        // True claims the key as handled, so with nothing to focus Tab stays here instead of
        // moving into a route below.
        if (chain.empty())
            return true;
        QWidget* current = QApplication::focusWidget();
        auto it = std::find(chain.begin(), chain.end(), current);
        QWidget* target = nullptr;
        // The focus may be on the page itself, which is not in the chain: Tab then starts at the
        // front and Backtab at the back. Otherwise both wrap around, so with A, B and C, Tab goes
        // from C to A.
        if (it == chain.end())
            target = next ? chain.front() : chain.back();
        else if (next)
            target = std::next(it) == chain.end() ? chain.front() : *std::next(it);
        else
            target = it == chain.begin() ? chain.back() : *std::prev(it);
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    // The dialog the content is: the content itself, or the one dialog that a widget keeping the
    // dialog's state wraps (its layout holds nothing else).
    [[nodiscard]] TovrilDialog* surface() const
    {
        if (auto* dialog = qobject_cast<TovrilDialog*>(m_content.data()))
            return dialog;
        // Reads m_content without a check, so callers have to make sure that there is content
        // first.
        QLayout* layout = m_content->layout();
        if (!layout || layout->count() != 1)
            return nullptr;
        return qobject_cast<TovrilDialog*>(layout->itemAt(0)->widget());
    }

    void placeContent()
    {
        if (!m_content)
            return;
        if (TovrilDialog* dialog = surface()) {
            // Must come before placementIn(): the width can switch the dialog between narrow and
            // wide, which changes the size it asks for.
            dialog->setAreaWidth(width());
            QRect placed = dialog->placementIn(rect());
            // The rectangle is meant for the dialog, but the wrapper is what gets placed. Growing
            // it by its own margins, such as 8 on each side, puts the dialog inside exactly where
            // it asked to be.
            if (dialog != m_content)
                placed = placed.marginsAdded(
                    m_content->contentsMargins() + m_content->layout()->contentsMargins());
            m_content->setGeometry(placed);
            return;
        }
        // Other content is centred at its preferred size, cut to the page in both directions.
        const int w = std::min(m_content->sizeHint().width(), width());
        const int h
            = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
        const QSize size(w, std::min(h, height()));
        m_content->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }

    // Whether `object` is a widget of a route under this one.
    [[nodiscard]] bool liesBelow(QObject* object) const
    {
        auto* widget = qobject_cast<QWidget*>(object);
        TovrilNavigator* navigator = m_routeAlive ? m_route->navigator() : nullptr;
        if (!widget || !navigator || isAncestorOf(widget))
            return false;
        for (TovrilRoute* below : navigator->routes()) {
            // The routes are walked from the bottom up, so reaching this one means that the widget
            // belongs to it or to a route above, and not below.
            if (below == m_route)
                return false;
            if (below->layer() && below->layer()->isAncestorOf(widget))
                return true;
        }
        return false;
    }

    // The routes below, painted over the background at a reduced scale: the blur spreads every
    // pixel over several anyway, and the small copy costs a fraction to paint and to blur.
    [[nodiscard]] QImage captureBelow()
    {
        TovrilNavigator* navigator = m_routeAlive ? m_route->navigator() : nullptr;
        if (!navigator)
            return {};
        // The sigma rounded down, kept between 1 and 4: 0.5 gives 1, 2.7 gives 2 and 10 gives 4.
        // So a weak blur is taken at full size, and the picture never gets smaller than a quarter
        // in each direction.
        m_scale = std::clamp(std::floor(m_sigma), 1.0, 4.0);
        const QSize full = navigator->size();
        // Rounded up so that the last columns and rows are covered: 801 pixels at a scale of 4
        // give 201. The minimum of 1 x 1 below keeps an empty navigator from making a null image.
        const QSize reduced(int(std::ceil(full.width() / m_scale)), int(std::ceil(full.height() / m_scale)));
        QImage picture(reduced.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        picture.fill(m_background.toQColor());
        m_capturing = true;
        {
            // The block ends the painter before the picture is returned.
            QPainter painter(&picture);
            painter.scale(1 / m_scale, 1 / m_scale);
            for (TovrilRoute* below : navigator->routes()) {
                if (below == m_route)
                    break;
                // The layer's window background is not drawn, so the colour filled in above shows
                // wherever a route paints nothing.
                if (below->layer() && below->layer()->isVisible())
                    below->layer()->render(&painter, below->layer()->pos(), QRegion(), QWidget::DrawChildren);
            }
        }
        m_capturing = false;
        return picture;
    }

    [[nodiscard]] QImage blurReduced(const QImage& picture) const
    {
        // The blur shrinks with the picture: a sigma of 10 at a scale of 4 blurs with 2.5, which
        // is 10 again once enlarged. m_scale is set by captureBelow(), so the picture has to be
        // taken first.
        return picture.isNull() ? QImage() : gaussianBlurImage(picture, m_sigma / m_scale);
    }

    // A new picture on the next frame, but at most one per refresh interval, however much is
    // painted below meanwhile: a spinner below repaints at every frame, and taking and blurring
    // the picture that often would keep the window's thread busy for a change nobody can make
    // out through the blur.
    void refreshBackdropNextFrame()
    {
        // A request is already on its way, and it will see this change too.
        if (m_refresh)
            return;
        Ticker& ticker = Ticker::instance();
        // What is left of the interval since the last picture. Zero or less, as for the first
        // refresh, means that the next frame can take it.
        const Microseconds wait
            = m_refreshedAt ? *m_refreshedAt + kBackdropRefreshInterval - ticker.now() : Microseconds(0);
        auto onFrame = [this] {
            m_refresh = Ticker::instance().onFrame([this](Microseconds now) {
                // Cleared first, so that changes from here on can ask for another picture.
                m_refresh.reset();
                // Noted even if the picture turns out to be the same, so that repaints without a
                // visible change are held back by the interval as well.
                m_refreshedAt = now;
                QImage picture = captureBelow();
                // Painting the barrier paints what lies under it too; only a change is taken up.
                if (picture.isNull() || picture == m_backdrop)
                    return;
                m_backdrop = std::move(picture);
                m_blurred = blurReduced(m_backdrop);
                update();
            });
        };
        if (wait <= Microseconds(0))
            onFrame();
        else
            m_refresh = ticker.schedule(wait, onFrame);
    }

    TovrilDialogRoute* m_route;
    // The page may see events after its route has gone (a navigator torn down at once).
    QPointer<TovrilDialogRoute> m_routeAlive { m_route };
    QPointer<QWidget> m_content;
    QPointer<EffectLayer> m_effect;
    double m_sigma = 0;
    Color m_background;
    // How many page pixels one pixel of the picture stands for, along each axis.
    double m_scale = 1;
    // The picture before the blur, kept for comparison.
    QImage m_backdrop;
    QImage m_blurred;
    // Set from the moment a refresh is asked for until its frame comes; being set is what holds
    // back further requests.
    std::unique_ptr<TickerHandle> m_refresh;
    // When the picture was last taken (none before the first refresh).
    std::optional<Microseconds> m_refreshedAt;
    double m_t = 0;
    // Whether the route has fully entered and is not leaving; only then is the picture kept up to
    // date.
    bool m_rests = false;
    bool m_capturing = false;
    bool m_pressed = false;
};

TovrilDialogRoute::TovrilDialogRoute(Builder builder, TovrilDialogRouteOptions options, QObject* parent)
    : TovrilRoute(QString(), parent)
    , m_builder(std::move(builder))
    , m_options(std::move(options))
{
    setTransitionDuration(m_options.transitionDuration);
}

// True means that the request was passed to the navigator, not that the route has gone. False
// leaves Escape to be handled elsewhere.
bool TovrilDialogRoute::handleDismiss()
{
    if (!m_options.barrierDismissible || !navigator() || !isCurrent())
        return false;
    navigator()->maybePop();
    return true;
}

QWidget* TovrilDialogRoute::content() const { return m_page ? m_page->content() : nullptr; }

bool TovrilDialogRoute::hasBlurLayer() const { return m_page && m_page->hasBlur(); }

// The order matters: the theme scope is attached before the builder runs, so widgets built with
// the page as context find that theme, and the content is set before setProgress(), which puts the
// transition effect on it.
QWidget* TovrilDialogRoute::buildPage(QWidget* layer)
{
    animation()->setReverseDuration(m_options.reverseTransitionDuration);
    auto* page = new Page(this, layer);
    m_page = page;
    page->resize(layer->size());
    // The dialog keeps the theme of the call, wherever the route lives.
    if (m_options.theme)
        new TovrilThemeScope(page, *m_options.theme, true);

    // Without a sigma no picture is taken and no event filter is installed, so the barrier is just
    // its colour.
    if (m_options.blurSigma > 0 && navigator()) {
        // What lies below: the background and the routes.
        Color background = m_options.theme ? m_options.theme->colorScheme().background : Color(0xFFFFFFFF);
        if (TovrilApp* app = TovrilApp::maybeOf(navigator()))
            background = app->appBuilder()->effectiveColor();
        page->startBackdrop(m_options.blurSigma, background);
    }
    // The builder gets the page as its context. Without a builder, or if it returns null, the page
    // shows the barrier alone.
    page->setContent(m_builder ? m_builder(page) : nullptr);
    // Starts fully transparent, so the dialog does not flash at full opacity before the first step
    // of the transition.
    page->setProgress(0, false);
    // The keyboard goes to the dialog: Escape reaches it, Tab cycles inside.
    QPointer<Page> guard(page);
    // Queued, so that the content has a chance to take the focus first; the page takes it only
    // when it is not already inside. The page may be gone by then, hence the guard.
    QMetaObject::invokeMethod(
        page,
        [guard] {
            if (!guard)
                return;
            QWidget* focus = QApplication::focusWidget();
            if (!focus || !guard->isAncestorOf(focus))
                guard->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
    return page;
}

void TovrilDialogRoute::applyTransition(double t)
{
    // A popped route counts as unsettled even at 1, so the effect is in place from the first step
    // of the way out.
    if (m_page)
        m_page->setProgress(t, !isPopped());
}

// ---- showing -----------------------------------------------------------------------------------

namespace {

// Completes once, on a later turn of the event loop, with the route's value.
class DialogCompletion final : public QObject {
    Q_OBJECT
public:
    void complete(std::optional<QVariant> value)
    {
        // Both the end of the route and its destruction arrive here, and the first one wins. The
        // destruction that follows a normal end must not replace its value.
        if (m_done)
            return;
        m_done = true;
        // Sent later, so that a route ending while it is being pushed cannot emit before the
        // caller has started to wait; the signal would be missed and the wait would never end.
        QMetaObject::invokeMethod(
            this, [this, value] { emit completed(value); }, Qt::QueuedConnection);
    }

signals:
    void completed(std::optional<QVariant> value);

private:
    bool m_done = false;
};

// The time until the last effect is over when all start together. No list gives zero, and an
// effect without a duration counts as 300 ms: one of 200 ms next to one without gives 300 ms.
Microseconds longestEffect(const EffectList& effects)
{
    Microseconds longest { 0 };
    if (!effects)
        return longest;
    for (const AnimationEffect& effect : *effects) {
        const Microseconds duration = effect.duration
            ? std::chrono::duration_cast<Microseconds>(*effect.duration)
            : Microseconds(300'000);
        longest = std::max(longest, duration);
    }
    return longest;
}

} // namespace

// Resumes with the value the route was finished with, or with nothing if it ended without one. The
// context must lie under a navigator and a theme.
QCoro::Task<std::optional<QVariant>> showTovrilDialog(QWidget* context,
    std::function<QWidget*(QWidget* context)> builder, bool barrierDismissible,
    std::optional<double> barrierBlurSigma)
{
    TovrilNavigator& navigator = TovrilNavigator::of(context);
    const TovrilThemeData theme = TovrilTheme::of(context, false);
    const TovrilDialogTheme& record = theme.primaryDialogTheme();

    // Only the durations of these effects are used here. The fade and scale on screen are computed
    // in the page's setProgress(), so a change to the figures has to be made in both places.
    static const EffectList enter
        = constEffects({ AnimationEffect::fade(0, 1), AnimationEffect::scale(0.95, 1) });
    static const EffectList exit
        = constEffects({ AnimationEffect::fade(1, 0), AnimationEffect::scale(1, 0.95) });
    TovrilDialogRouteOptions options;
    options.barrierDismissible = barrierDismissible;
    options.barrierColor = record.barrierColor.value_or(Color(0x1A000000));
    // The call's own sigma comes before the theme's, and an explicit 0 turns off a blur that the
    // theme asks for.
    options.blurSigma = barrierBlurSigma.value_or(record.barrierBlurSigma.value_or(0));
    options.transitionDuration = longestEffect(enter);
    options.reverseTransitionDuration = longestEffect(exit);
    options.theme = theme;
    auto* route = new TovrilDialogRoute(std::move(builder), std::move(options));

    auto* completion = new DialogCompletion;
    QObject::connect(route, &TovrilRoute::finished, completion, [completion](const QVariant& value) {
        completion->complete(value.isValid() ? std::optional<QVariant>(value) : std::nullopt);
    });
    // A navigator that goes away takes its routes with it: the caller still hears the end.
    QObject::connect(
        route, &QObject::destroyed, completion, [completion] { completion->complete(std::nullopt); });
    // The dialog belongs to the widget that opened it: once that is gone, nothing is left to
    // act on its answer, so the dialog goes too.
    QPointer<TovrilDialogRoute> routeGuard(route);
    // The route is the receiver, so the connection ends with it and a context that outlives the
    // dialog triggers nothing. A route no longer active is left to finish by itself.
    QObject::connect(context, &QObject::destroyed, route, [routeGuard, context] {
        if (!routeGuard || !routeGuard->navigator() || !routeGuard->isActive())
            return;
        // The owner may be where the focus goes back to when the dialog pops; it is half
        // destroyed now, and the focus given to it would outlive it.
        routeGuard->navigator()->forgetFocus(context);
        routeGuard->navigator()->removeRoute(routeGuard);
    });
    // Pushed after all connections are made, so that an end during the push is heard too.
    navigator.push(route);

    // The navigator, the context and the route may all be gone after the wait, so from here on
    // only the completion object is used.
    const std::optional<QVariant> value = co_await qCoro(completion, &DialogCompletion::completed);
    // Deleted later and not at once, because the coroutine is resumed from within this object's
    // own signal.
    completion->deleteLater();
    co_return value;
}

} // namespace tovril

#include "dialog.moc"
