/*
 * Builds a select: a trigger showing the current choice, and a popover list of options that opens
 * from it. A tap or key on the trigger toggles the popover, whose builder calls buildList(); an
 * option that is tapped or activated calls select(), which closes the list, stores the value in
 * the controller and reports a real change. The option widgets are made once per theme and outlive
 * the popover: each opening puts them into a new scroll view, and the closing column hands them
 * back to the select. The select also owns the scroll state and the timer behind the two chevron
 * rows. Nothing visible exists until a theme can be reached.
 */
#include "packages/tovril/src/widgets/select.h"

#include "packages/tovril/src/foundation/provider.h"
#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/styled_text.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovril {
namespace {

// In microseconds: a chevron must be hovered for 200 ms before the first step, then a step of 30
// pixels follows every 20 ms, at most about 1500 pixels a second.
constexpr Microseconds kChevronDelay { 200'000 };
constexpr Microseconds kScrollStepTime { 20'000 };
constexpr int kScrollStep = 30;

// What the select provides to its options.
struct TovrilSelectState {
    // A guarded pointer, so an option that asks after the select is gone gets null, which
    // TovrilOption::select() passes on to its callers.
    QPointer<TovrilSelect> select;
    friend bool operator==(const TovrilSelectState&, const TovrilSelectState&) = default;
};

// Shared by the trigger and the options. The keypad modifier is let through because the keypad's
// Enter carries it; with any other modifier, as in Ctrl+Space, the key does not count and goes on
// to the normal handling.
bool isActivationKey(const QKeyEvent* event)
{
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    return plain
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space);
}

// The trigger: a focusable decorated box.
class SelectTrigger final : public TovrilDecorator {
public:
    explicit SelectTrigger(TovrilSelect* select)
        : m_select(select)
    {
        setObjectName(QStringLiteral("tovril-select-trigger"));
        setFocusPolicy(Qt::StrongFocus);
        new TovrilGestureDetector(this,
            TovrilGestureOptions {
                .cursor = MouseCursor::click,
                .onTapDown =
                    [this](const TovrilTapDownDetails&) {
                        // A focused field elsewhere gives up its focus before the list opens.
                        if (QWidget* focus = QApplication::focusWidget(); focus && focus != this)
                            focus->clearFocus();
                        m_select->desktopTogglePopover();
                    },
                .behavior = HitTestBehavior::opaque,
            });
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        TovrilDecorator::focusInEvent(event);
        setFocused(true);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        TovrilDecorator::focusOutEvent(event);
        setFocused(false);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (isActivationKey(event)) {
            event->accept();
            m_select->desktopTogglePopover();
            return;
        }
        // Escape is taken only while the list is open. With the list closed it falls through to
        // the base class, so it stays available to whatever surrounds the select.
        if (event->key() == Qt::Key_Escape && m_select->popoverController()->isOpen()) {
            event->accept();
            m_select->popoverController()->hide();
            return;
        }
        TovrilDecorator::keyPressEvent(event);
    }

private:
    TovrilSelect* m_select;
};

// The list's scroll view, as tall as its content up to the list's limit.
class ListScrollArea final : public QScrollArea {
public:
    // The scroll bars are never shown, but the vertical one still holds the position and the range
    // that the chevron rows and scrollStep() work with.
    ListScrollArea()
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        // The list's surface shows through.
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
    }
    // The content's full size is the wish and zero the minimum, so a short list gets just its own
    // height, while a long one can be squeezed by the column's maximum height and then scrolls.
    [[nodiscard]] QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(0, 0); }
    [[nodiscard]] QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The arrows move the focus between options (the list's panel does that), they do
        // not scroll by themselves: the focused option is scrolled into view.
        event->ignore();
    }
};

// A row holding a scroll chevron.
class ChevronRow final : public QWidget {
public:
    // The row only reports that the pointer came or went. The select keeps the hover flags and
    // does the scrolling, so the row holds no state of its own.
    ChevronRow(TovrilSelect* select, bool top, Color color)
        : m_select(select)
        , m_top(top)
    {
        new TovrilGestureDetector(this, TovrilGestureOptions { .onHoverChange = [this](bool hovered) {
            m_select->setChevronHovered(m_top, hovered);
        } });
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->addWidget(new TovrilIcon(top ? LucideIcons::chevronUp : LucideIcons::chevronDown, 16, color),
            0, Qt::AlignCenter);
    }

private:
    TovrilSelect* m_select;
    bool m_top;
};

} // namespace

QString enumName(TovrilSelectVariant value)
{
    switch (value) {
    case TovrilSelectVariant::primary:
        return QStringLiteral("primary");
    }
    return {};
}

// ---- controller ---------------------------------------------------------------------------------

TovrilSelectController::TovrilSelectController(QVariantList values, QObject* parent)
    : QObject(parent)
    , m_values(std::move(values))
{
}

// Signals even when the new values equal the old ones, so a caller that needs to know about a real
// change has to compare, as TovrilSelect::select() does.
void TovrilSelectController::setValues(QVariantList values)
{
    m_values = std::move(values);
    emit changed();
}

// ---- select -------------------------------------------------------------------------------------

TovrilSelect::TovrilSelect(std::vector<TovrilSelectOption> options, Options settings, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_settings(std::move(settings))
    , m_popoverController(new TovrilPopoverController(this))
{
    QVariantList initial;
    if (m_settings.initialValue.isValid())
        initial.append(m_settings.initialValue);
    // The single initial value comes first and repeats are dropped: a value of A with the list B,
    // A, B gives A, B. The order matters because the display shows only the first value.
    for (const QVariant& value : m_settings.initialValues) {
        if (!initial.contains(value))
            initial.append(value);
    }
    m_controller = new TovrilSelectController(initial, this);
    new TovrilProvider<TovrilSelectState>(this, TovrilSelectState { this },
        [](const TovrilSelectState&, const TovrilSelectState&) { return true; });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Connected before anything is built, which is harmless: rebuildDisplay() returns without a
    // display, and syncOptions() returns without an option list.
    connect(m_controller, &TovrilSelectController::changed, this, [this] {
        rebuildDisplay();
        syncOptions();
    });
    if (TovrilTheme::maybeOf(this, false))
        build();
}

bool TovrilSelect::event(QEvent* event)
{
    // Built once a theme is reachable: at construction inside a themed parent, else when the
    // select is placed and polished.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::ParentChange) && !m_popover
        && TovrilTheme::maybeOf(this, false))
        build();
    return QWidget::event(event);
}

// Meant to run once. It sets m_popover, which event() tests before building, so later polish and
// parent changes do not add a second trigger and popover.
void TovrilSelect::build()
{
    const TovrilThemeData& theme = TovrilTheme::of(this, false);
    const TovrilSelectTheme& selectTheme = theme.selectTheme();
    const TextDirection direction = directionOf(this);

    auto* trigger = new SelectTrigger(this);
    m_trigger = trigger;
    const TovrilDecoration decoration
        = selectTheme.decoration.value_or(TovrilDecoration {}).merge(m_settings.decoration);
    trigger->setDecoration(decoration);
    const TovrilDecoration full = theme.decoration().merge(decoration);
    double reserve = 0;
    if (full.border && full.border->padding)
        reserve += full.border->padding->horizontal();
    if (full.secondaryBorder && full.secondaryBorder->padding)
        reserve += full.secondaryBorder->padding->horizontal();
    const double minWidth = m_settings.minWidth.value_or(selectTheme.minWidth.value_or(0));
    // The minimum width is meant to include the padding of both borders, so that padding is taken
    // off before the width is set on the trigger. With a minimum of 180 and 2 on each side of one
    // border, the reserve is 4 and the result 176. It is kept in a member because buildList()
    // gives the list the same minimum.
    m_triggerMinWidth = std::max(0, int(std::lround(minWidth - reserve)));
    trigger->setMinimumWidth(m_triggerMinWidth);
    if (selectTheme.maxWidth)
        trigger->setMaximumWidth(int(*selectTheme.maxWidth));
    if (selectTheme.minHeight)
        trigger->setMinimumHeight(int(std::lround(*selectTheme.minHeight)));

    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(
        selectTheme.padding.value_or(Insets::symmetric(12, 8)).toQMarginsF(direction).toMargins());
    rowLayout->setSpacing(0);
    m_display = new QWidget;
    auto* displayLayout = new QHBoxLayout(m_display);
    displayLayout->setContentsMargins(0, 0, 0, 0);
    // The style sits on the display widget and not on its content, because rebuildDisplay()
    // replaces the content with every change.
    new Scope<DefaultTextStyle>(
        m_display, DefaultTextStyle { fallback(theme.textTheme().muted, theme.colorScheme().foreground) });
    // The display has the only stretch in the row, so it takes the spare width and the chevron
    // stays at the far edge.
    rowLayout->addWidget(m_display, 1);
    rowLayout->addWidget(new TovrilIcon(LucideIcons::chevronDown, 16, theme.colorScheme().mutedForeground));
    trigger->setChild(row);

    TovrilPopover::Options popoverOptions;
    popoverOptions.anchor = selectTheme.anchor;
    popoverOptions.padding = Insets::zero();
    popoverOptions.decoration = selectTheme.popoverDecoration;
    popoverOptions.reverseDuration = selectTheme.popoverReverseDuration.value_or(Duration(0));
    popoverOptions.includeChildInTapRegion = true;
    m_popover = new TovrilPopover(
        trigger, [this](QWidget* context) { return buildList(context); }, m_popoverController, popoverOptions,
        this);
    layout()->addWidget(m_popover);
    // After the popover (connected before this) has shown the list: the selected option takes the focus.
    connect(m_popoverController, &TovrilPopoverController::changed, this, [this] {
        if (m_popoverController->isOpen())
            focusSelectedOption();
        else
            m_scrollTimer.reset();
    });
    // The first call that finds a display: it puts in the initial value or the placeholder, which
    // earlier calls could not show.
    rebuildDisplay();
    updateGeometry();
}

QWidget* TovrilSelect::trigger() const { return m_trigger; }

// Replaces the content of the trigger with what the settings' builders return. The old widget is
// taken out at once but deleted later, so it is still valid if this runs from one of its own event
// handlers.
void TovrilSelect::rebuildDisplay()
{
    if (!m_display)
        return;
    QLayout* layout = m_display->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    QWidget* content = nullptr;
    // Only the first value is shown. If there is a value but no builder for it, the display stays
    // empty; the placeholder is for an empty selection only.
    if (!m_controller->values().isEmpty()) {
        const QVariant& first = m_controller->values().first();
        if (m_settings.selectedOptionBuilder)
            content = m_settings.selectedOptionBuilder(first);
    } else if (m_settings.placeholder) {
        content = m_settings.placeholder();
    }
    if (content)
        layout->addWidget(content);
}

// Compared with the last initial value, not with the current selection: after the user picks B,
// passing the unchanged initial A again leaves B alone. An invalid value is ignored, so this
// cannot clear the selection.
void TovrilSelect::setInitialValue(const QVariant& value)
{
    if (!value.isValid() || value == m_settings.initialValue)
        return;
    m_settings.initialValue = value;
    m_controller->replaceSilently({ value });
    rebuildDisplay();
    syncOptions();
}

void TovrilSelect::desktopTogglePopover() { m_popoverController->toggle(); }

// Picks one value and replaces the whole selection with it. Focus returns to the trigger, so the
// keyboard can open the list again.
void TovrilSelect::select(const QVariant& value)
{
    // Copied before the values are replaced, for the comparison below. Picking A when A is the
    // only value closes the list without calling onChanged; picking A out of A and B does call it,
    // since the list of values has become shorter.
    const QVariantList before = m_controller->values();
    m_popoverController->hide();
    m_controller->setValues({ value });
    if (m_trigger)
        m_trigger->setFocus(Qt::OtherFocusReason);
    if (m_controller->values() != before) {
        m_controller->notify();
        if (m_settings.onChanged)
            m_settings.onChanged(
                m_controller->values().isEmpty() ? QVariant() : m_controller->values().first());
    }
}

// Lists the options in the current scroll view. The children also include the layout, which the
// cast filters out. Without a scroll view the result is empty.
std::vector<TovrilOption*> TovrilSelect::openOptions() const
{
    std::vector<TovrilOption*> result;
    if (m_scrollArea && m_scrollArea->widget()) {
        for (QObject* child : m_scrollArea->widget()->children()) {
            if (auto* option = qobject_cast<TovrilOption*>(child))
                result.push_back(option);
        }
    }
    return result;
}

// Gives focus to the first selected option and scrolls it into view. When none is selected the
// focus stays where it is, but the passes still run, so the chevron rows are right from the start.
void TovrilSelect::focusSelectedOption()
{
    if (!m_scrollArea)
        return;
    TovrilOption* selected = nullptr;
    for (TovrilOption* option : openOptions()) {
        if (option->isSelected()) {
            selected = option;
            break;
        }
    }
    if (selected)
        selected->setFocus(Qt::PopupFocusReason);
    // Scrolling shows the chevron rows, and a row that appears takes its height from the list's
    // view, which can push the option out of it again: scroll again until the rows stay.
    QWidget* column = m_scrollArea->parentWidget();
    for (int pass = 0; pass < 3; ++pass) {
        // The layouts are forced here because a list that has just opened may not have its final
        // geometry yet, and scrolling to an option needs its real position.
        if (QWidget* inner = m_scrollArea->widget(); inner && inner->layout())
            inner->layout()->activate();
        if (column && column->layout())
            column->layout()->activate();
        if (selected)
            m_scrollArea->ensureWidgetVisible(selected, 0, 0);
        const bool up = m_canScrollUp;
        const bool down = m_canScrollDown;
        updateScrollState();
        // The first pass never ends the loop. Its scrolling may already have updated both flags
        // through the scroll bar's signals, so equal flags do not yet mean that the layout has
        // made room for the new rows. A later pass with unchanged flags does; three passes are the
        // limit.
        if (pass > 0 && up == m_canScrollUp && down == m_canScrollDown)
            break;
    }
}

// The chevron rows and the scroll view of one opening. The options inside belong to the select:
// they are handed back to it when the list closes (its panel goes, and this with it).
class TovrilSelect::ListColumn final : public QWidget {
public:
    explicit ListColumn(TovrilSelect* select)
        : m_select(select)
    {
    }
    // This body runs before QWidget's destructor deletes the children, so the scroll view still
    // exists and the options can be taken out of it in time.
    ~ListColumn() override
    {
        if (m_select && m_scroll)
            m_select->keepOptionList(m_scroll);
    }
    void setScrollArea(QScrollArea* scroll) { m_scroll = scroll; }
    // The select is going: what is inside goes with this column.
    void forgetSelect() { m_select = nullptr; }

private:
    QPointer<TovrilSelect> m_select;
    QPointer<QScrollArea> m_scroll;
};

TovrilSelect::~TovrilSelect()
{
    // A list still on screen (or closing) holds the options; they go with it. (The column's
    // guard clears only once this select is gone, after its children.)
    if (m_listColumn)
        m_listColumn->forgetSelect();
}

void TovrilSelect::keepOptionList(QScrollArea* scroll)
{
    // Only while the options are still in that view: a list opened again before this one was
    // gone (or moved to another window) has taken them into its own.
    if (!m_optionList || m_optionList->parentWidget() != scroll->viewport())
        return;
    // takeWidget() leaves the list without a parent, so it is given to the select at once, which
    // owns it until the next opening.
    QWidget* list = scroll->takeWidget();
    list->hide();
    list->setParent(this);
    // The same option widgets appear again at the next opening and must not come back with an old
    // highlight.
    for (TovrilOption* option : list->findChildren<TovrilOption*>(Qt::FindDirectChildrenOnly))
        option->clearHighlight();
}

// Reaches the options whether the list is open or kept hidden in the select, so a change made
// while it is closed is visible when it opens. There is no list before the first opening.
void TovrilSelect::syncOptions()
{
    if (!m_optionList)
        return;
    for (TovrilOption* option : m_optionList->findChildren<TovrilOption*>(Qt::FindDirectChildrenOnly))
        option->syncSelected();
}

// The logical parent is set before the loop because the constructor of TovrilOption already looks
// up the select's state and the theme.
QWidget* TovrilSelect::buildOptionList(const TovrilThemeData& theme)
{
    const TovrilSelectTheme& selectTheme = theme.selectTheme();
    auto* inner = new QWidget(this);
    inner->hide();
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(
        selectTheme.optionsPadding.value_or(Insets::all(4)).toQMarginsF(directionOf(this)).toMargins());
    innerLayout->setSpacing(0);
    // The options reach the select's state and theme through it, wherever the list is shown.
    setLogicalParent(inner, this);
    for (const TovrilSelectOption& option : m_options)
        innerLayout->addWidget(new TovrilOption(option, inner));
    return inner;
}

QWidget* TovrilSelect::buildList(QWidget*)
{
    const TovrilThemeData& theme = TovrilTheme::of(this, false);
    const TovrilSelectTheme& selectTheme = theme.selectTheme();
    const Color chevronColor = theme.optionTheme().textStyle && theme.optionTheme().textStyle->color
        ? *theme.optionTheme().textStyle->color
        : theme.colorScheme().popoverForeground;

    // The options are reused from one opening to the next and rebuilt only when there are none or
    // the theme differs from the one they were built with, since they read parts of the theme,
    // such as their padding, only in their constructor.
    if (!m_optionList || !m_optionListTheme || !(*m_optionListTheme == theme)) {
        delete m_optionList.data();
        m_optionList = buildOptionList(theme);
        m_optionListTheme = theme;
    }

    auto* column = new ListColumn(this);
    m_listColumn = column;
    setLogicalParent(column, this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    column->setMinimumWidth(m_triggerMinWidth);
    if (selectTheme.maxWidth)
        column->setMaximumWidth(int(*selectTheme.maxWidth));
    column->setMaximumHeight(int(selectTheme.maxHeight.value_or(384)));

    if (selectTheme.showScrollToTopChevron.value_or(true)) {
        m_topChevron = new ChevronRow(this, true, chevronColor);
        m_topChevron->hide();
        layout->addWidget(m_topChevron);
    }
    auto* scroll = new ListScrollArea;
    m_scrollArea = scroll;
    column->setScrollArea(scroll);
    // The scroll area becomes the owner of the list and would delete it along with itself. That is
    // why ListColumn hands the list back in its destructor, and why keepOptionList() first checks
    // which view it is in.
    scroll->setWidget(m_optionList);
    // The scroll area fills its content with the window colour; the list's surface shows instead.
    m_optionList->setAutoFillBackground(false);
    // Needed because the list was hidden explicitly, when built or when handed back, and such a
    // child does not appear just because its parent is shown.
    m_optionList->show();
    layout->addWidget(scroll, 1);
    if (selectTheme.showScrollToBottomChevron.value_or(true)) {
        m_bottomChevron = new ChevronRow(this, false, chevronColor);
        m_bottomChevron->hide();
        layout->addWidget(m_bottomChevron);
    }
    // The chevrons depend on both position and range, so both signals are followed. The event
    // filter adds the resize and show events of the view itself.
    QScrollBar* bar = scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &TovrilSelect::updateScrollState);
    connect(bar, &QScrollBar::rangeChanged, this, &TovrilSelect::updateScrollState);
    scroll->installEventFilter(this);
    return column;
}

// Only watches: the event is passed on to the base class. An earlier view that is still closing no
// longer matches m_scrollArea and is ignored.
bool TovrilSelect::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scrollArea && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateScrollState();
    return QWidget::eventFilter(watched, event);
}

// At position 0 in a range of 0 to 120 only the bottom chevron shows, at 50 both do, and at 120
// only the top one. If everything fits, the range is empty and both stay hidden.
void TovrilSelect::updateScrollState()
{
    if (!m_scrollArea)
        return;
    const QScrollBar* bar = m_scrollArea->verticalScrollBar();
    m_canScrollUp = bar->value() > bar->minimum();
    m_canScrollDown = bar->value() < bar->maximum();
    if (m_topChevron)
        m_topChevron->setVisible(m_canScrollUp);
    if (m_bottomChevron)
        m_bottomChevron->setVisible(m_canScrollDown);
}

// Entering a chevron starts the delay and leaving it drops the timer. The flag is stored first,
// because scrollStep() reads it and stops once it is false.
void TovrilSelect::setChevronHovered(bool top, bool hovered)
{
    bool& flag = top ? m_topHovered : m_bottomHovered;
    if (flag == hovered)
        return;
    flag = hovered;
    if (hovered) {
        if (top)
            animateToTop();
        else
            animateToBottom();
    } else {
        m_scrollTimer.reset();
    }
}

void TovrilSelect::animateToTop()
{
    QPointer<TovrilSelect> self(this);
    m_scrollTimer = Ticker::instance().schedule(kChevronDelay, [self] {
        if (self)
            self->scrollStep(true);
    });
}

void TovrilSelect::animateToBottom()
{
    QPointer<TovrilSelect> self(this);
    m_scrollTimer = Ticker::instance().schedule(kChevronDelay, [self] {
        if (self)
            self->scrollStep(false);
    });
}

// Moves one step and schedules the next, so the chain runs until the pointer leaves or the end is
// reached. Going up from 70, the position becomes 40, 10 and then 0, where the last step is cut
// short.
void TovrilSelect::scrollStep(bool top)
{
    bool& flag = top ? m_topHovered : m_bottomHovered;
    if (!flag || !m_scrollArea)
        return;
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    // At the end of the range the hover flag is cleared although the pointer may still be there.
    // This ends the chain, and the next report of hovering counts as new and can start another.
    flag = top ? bar->value() > bar->minimum() : bar->value() < bar->maximum();
    if (!flag)
        return;
    bar->setValue(top ? std::max(bar->value() - kScrollStep, bar->minimum())
                      : std::min(bar->value() + kScrollStep, bar->maximum()));
    QPointer<TovrilSelect> self(this);
    m_scrollTimer = Ticker::instance().schedule(kScrollStepTime, [self, top] {
        if (self)
            self->scrollStep(top);
    });
}

// ---- option -------------------------------------------------------------------------------------

TovrilOption::TovrilOption(TovrilSelectOption option, QWidget* parent)
    : QWidget(parent)
    , m_option(std::move(option))
{
    // An option outside a select fails the way every missing provider does.
    (void)TovrilProvider<TovrilSelectState>::of(this);
    const TovrilThemeData& theme = TovrilTheme::of(this, false);
    const TovrilOptionTheme& optionTheme = theme.optionTheme();
    setFocusPolicy(Qt::StrongFocus);
    // Each report of hover or of focus sets the highlight; the latest wins.
    new TovrilGestureDetector(this,
        TovrilGestureOptions {
            .onHoverChange = [this](bool hovered) { setHighlighted(hovered); },
            .cursor = MouseCursor::click,
            .onTap =
                [this] {
                    // The select is looked up at the moment of the tap and may be null, in which
                    // case nothing is chosen.
                    if (TovrilSelect* s = select())
                        s->select(m_option.value);
                },
            .behavior = HitTestBehavior::opaque,
        });
    // Both scopes start empty and are filled by applyLook(), which fetches them with attached(),
    // so they must exist before it runs at the end of this constructor.
    new Scope<DefaultTextStyle>(this, DefaultTextStyle {});
    new Scope<IconThemeData>(this, IconThemeData {});

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(
        optionTheme.padding.value_or(Insets::symmetric(6, 4)).toQMarginsF(directionOf(this)).toMargins());
    layout->setSpacing(0);
    layout->addWidget(
        m_option.child ? m_option.child() : new TovrilText(m_option.label), 1, Qt::AlignVCenter);
    m_check = new QWidget;
    auto* checkLayout = new QHBoxLayout(m_check);
    checkLayout->setContentsMargins(0, 0, 8, 0);
    checkLayout->addWidget(new TovrilIcon(LucideIcons::check, 16));
    // Hidden but still taking its room, so options keep their width whatever is selected.
    QSizePolicy policy = m_check->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_check->setSizePolicy(policy);
    layout->addWidget(m_check, 0, Qt::AlignVCenter);
    // Done only after the check mark is in the layout: making a widget visible while it has no
    // parent would open it as a window of its own.
    syncSelected();
    applyLook();
}

void TovrilOption::syncSelected() { m_check->setVisible(isSelected()); }

TovrilSelect* TovrilOption::select() const
{
    const TovrilSelectState* state = TovrilProvider<TovrilSelectState>::maybeOf(this, false);
    return state ? state->select.data() : nullptr;
}

// Asks the controller each time instead of storing the answer; syncSelected() has to run after a
// change for the check mark to follow. Without a select the option counts as not selected.
bool TovrilOption::isSelected() const
{
    TovrilSelect* s = select();
    return s && s->controller()->contains(m_option.value);
}

void TovrilOption::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    applyLook();
}

// Passes the text style and the icon colour for the current highlight to the option's content
// through its two scopes. The background is not part of them, so update() is needed to have
// paintEvent() draw or drop it.
void TovrilOption::applyLook()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false);
    if (!theme)
        return;
    const TovrilOptionTheme& optionTheme = theme->optionTheme();
    const TextStyle style
        = (m_highlighted ? optionTheme.hoverTextStyle : optionTheme.textStyle).value_or(TextStyle {});
    const std::optional<Color> icon = m_highlighted ? optionTheme.hoverIconColor : optionTheme.iconColor;
    Scope<DefaultTextStyle>::attached(this)->setValue(DefaultTextStyle { style });
    Scope<IconThemeData>::attached(this)->setValue(IconThemeData { 16, icon });
    update();
}

void TovrilOption::paintEvent(QPaintEvent*)
{
    if (!m_highlighted)
        return;
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this, false);
    if (!theme || !theme->optionTheme().hoverBackgroundColor)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One radius serves all four corners: the top left one of the theme's border radius.
    const Radius r = theme->optionTheme().radius.value_or(BorderRadius {}).topLeft;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), r.x, r.y);
    painter.fillPath(path, theme->optionTheme().hoverBackgroundColor->toQColor());
}

void TovrilOption::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    setHighlighted(true);
}

void TovrilOption::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    setHighlighted(false);
}

void TovrilOption::keyPressEvent(QKeyEvent* event)
{
    if (isActivationKey(event)) {
        event->accept();
        if (TovrilSelect* s = select())
            s->select(m_option.value);
        return;
    }
    // Other keys, the arrows among them, are left unaccepted by the base class and so travel up to
    // the parents, through ListScrollArea, which ignores them as well.
    QWidget::keyPressEvent(event);
}

} // namespace tovril
