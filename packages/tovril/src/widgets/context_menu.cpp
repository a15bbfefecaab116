/*
 * Shows a list of entries in a popover beside a child widget or at a point. The menu builds its
 * panel when the popover asks for it; an entry there builds a button and, when it has sub-entries,
 * another menu around that button. Hover and focus meet in the entry's controller, whose signal
 * queues a rebuild that recolours the entry and opens or closes its sub-menu. Entries find their
 * parent entry and the outermost menu through providers, so the panel is tied to its menu before
 * its entries are made.
 */
#include "packages/tovril/src/widgets/context_menu.h"

#include "packages/tovril/src/utils/callback.h"
#include "packages/tovril/src/utils/mouse_area.h"
#include "packages/tovril/src/utils/tap_region.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/display.h"
#include "packages/tovril/src/widgets/styled_text.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovril {
namespace {

// What an entry with sub-entries provides to the entries of its sub-menu.
struct ContextMenuItemRef {
    // Tracked, so a sub-entry reads null here once the parent entry is deleted.
    QPointer<TovrilContextMenuItem> item;
    friend bool operator==(const ContextMenuItemRef&, const ContextMenuItemRef&) = default;
};

// Resolves start and end for the direction, then rounds to whole pixels, since layouts take
// integer margins. A start inset of 8 is the left margin in left-to-right text and the right
// margin in right-to-left.
QMargins marginsOf(const Insets& insets, TextDirection direction)
{
    return insets.toQMarginsF(direction).toMargins();
}

// Holds a slot's content in the slot's insets and text style.
QWidget* slotHolder(QWidget* content, const Insets& insets, TextDirection direction)
{
    // Made without a parent: the layout it is later added to takes it over.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(marginsOf(insets, direction));
    layout->setSpacing(0);
    layout->addWidget(content, 0, Qt::AlignVCenter);
    return holder;
}

} // namespace

// ---- item controller ----------------------------------------------------------------------------

TovrilContextMenuItemController::TovrilContextMenuItemController(QObject* parent)
    : QObject(parent)
{
}

void TovrilContextMenuItemController::setHovered(bool hovered)
{
    // An unchanged value sends no signal, so repeated reports cost no rebuild.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    emit changed();
}

void TovrilContextMenuItemController::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    emit changed();
}

bool TovrilContextMenuItemController::selected() const
{
    // Asks the sub-entries' controllers, which ask theirs in turn, so a hovered entry three levels
    // down makes the entries above it selected. Sub-entries already deleted read as null and are
    // skipped.
    return m_hovered || m_focused || std::any_of(m_subItems.begin(), m_subItems.end(), [](const auto& sub) {
        return sub && sub->selected();
    });
}

void TovrilContextMenuItemController::registerSubItem(TovrilContextMenuItemController* controller)
{
    // Null and repeated controllers are ignored, so subItemCount counts an entry once.
    if (!controller || std::find(m_subItems.begin(), m_subItems.end(), controller) != m_subItems.end())
        return;
    m_subItems.emplace_back(controller);
}

void TovrilContextMenuItemController::unregisterSubItem(TovrilContextMenuItemController* controller)
{
    // Clears out deleted entries along with the one named, so dead pointers do not pile up over
    // repeated openings.
    std::erase_if(m_subItems, [controller](const auto& sub) { return !sub || sub == controller; });
}

// ---- menu ---------------------------------------------------------------------------------------

TovrilContextMenu::TovrilContextMenu(
    QWidget* child, std::vector<TovrilContextMenuEntry> items, Options options, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_items(std::move(items))
    , m_options(std::move(options))
{
    // A sub-menu provides itself in the same way, so a lookup from an entry meets the nearest menu
    // first and outermost has to climb on from there.
    new TovrilProvider<TovrilContextMenuState>(this, TovrilContextMenuState { this });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_items.empty()) {
        // Nothing to show: the child alone.
        if (child)
            layout->addWidget(child);
        // m_popover stays null in this case, which is why openAt tests it.
        return;
    }
    if (child) {
        // The child joins the tap group here with no action of its own, and the popover is told
        // below not to add it a second time.
        new TovrilTapRegion(child, {}, tapGroup);
        if (m_options.onHoverChange) {
            const auto onHover = m_options.onHoverChange;
            new TovrilMouseArea(
                child, m_options.areaGroupId, [onHover](const TovrilPointerCrossing&) { onHover(true); },
                [onHover](const TovrilPointerCrossing&) { onHover(false); });
        }
    }
    TovrilPopover::Options popoverOptions;
    popoverOptions.anchor = m_options.anchor;
    popoverOptions.groupId = tapGroup;
    popoverOptions.areaGroupId = m_options.areaGroupId;
    popoverOptions.includeChildInTapRegion = false;
    popoverOptions.takesFocus = m_options.takesFocus;
    // The call to controller() may create the menu's own controller at this point, already open if
    // the options ask for that.
    m_popover = new TovrilPopover(
        child, [this](QWidget* context) { return buildPanel(context); }, controller(), popoverOptions, this);
    layout->addWidget(m_popover);
    if (child && m_options.opensOnContextMenu) {
        child->setContextMenuPolicy(Qt::DefaultContextMenu);
        child->installEventFilter(this);
    }
}

void TovrilContextMenu::openAt(const QPointF& position)
{
    if (!m_popover)
        return;
    // Works on a copy of the current options so that just the anchor changes. buildPanel updates
    // them the same way, so the point set here survives when the panel is built after show.
    TovrilPopover::Options options = m_popover->options();
    options.anchor = TovrilGlobalAnchor { Offset { position.x(), position.y() } };
    m_popover->setOptions(options);
    // A menu already open moves to the new place.
    if (controller()->isOpen())
        m_popover->portal()->setAnchor(*options.anchor);
    controller()->show();
}

bool TovrilContextMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_child && event->type() == QEvent::ContextMenu) {
        // The event gives a screen position while the anchor is in the overlay's coordinates, so
        // it is mapped. Without an overlay host the event goes on as if there were no menu.
        if (QWidget* host = overlayHostFor(m_child)) {
            const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            openAt(QPointF(host->mapFromGlobal(menuEvent->globalPos())));
            // Accepting and filtering the event keeps it from the child and from the widgets
            // above, which could open a menu of their own.
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

TovrilContextMenu::TovrilContextMenu(
    QWidget* child, std::vector<TovrilContextMenuEntry> items, QWidget* parent)
    : TovrilContextMenu(child, std::move(items), Options {}, parent)
{
}

TovrilContextMenu::~TovrilContextMenu() = default;

// A controller given in the options wins. Otherwise one is made on first use as a child of the
// menu, starting from the requested state, or closed when none was requested.
TovrilPopoverController* TovrilContextMenu::controller()
{
    if (m_options.controller)
        return m_options.controller;
    if (!m_ownController)
        m_ownController = new TovrilPopoverController(this, m_options.visible.value_or(false));
    return m_ownController;
}

void TovrilContextMenu::setMenuVisible(bool visible) { controller()->setOpen(visible); }

void TovrilContextMenu::setVisibleRequest(std::optional<bool> visible)
{
    m_options.visible = visible;
    // An absent request leaves the menu as it is; it does not close it.
    if (visible)
        controller()->setOpen(*visible);
}

// Climbs from scope to scope and keeps the last menu seen. From an entry in a sub-menu of menu A,
// the sub-menu is found first, then A, and A is returned. The result is null when there is no menu
// around.
TovrilContextMenu* TovrilContextMenu::outermost(const QWidget* context)
{
    TovrilContextMenu* found = nullptr;
    const QWidget* from = context;
    if (const auto* menu = qobject_cast<const TovrilContextMenu*>(context))
        found = const_cast<TovrilContextMenu*>(menu);
    while (auto* scope = Scope<TovrilContextMenuState>::nearest(from)) {
        if (scope->value().menu)
            found = scope->value().menu;
        // Going on from the scope's host is what moves the search up; starting from the same
        // widget again would find the same scope without end.
        from = scope->host();
    }
    return found;
}

std::vector<TovrilContextMenuItem*> TovrilContextMenu::openItems() const
{
    std::vector<TovrilContextMenuItem*> result;
    // Null before the panel is first built, and again once it has been deleted.
    if (!m_column)
        return result;
    // Looks at direct children alone: separators and the layout fail the cast, and the entries of
    // open sub-menus sit in columns of their own.
    for (QObject* child : m_column->children()) {
        if (auto* item = qobject_cast<TovrilContextMenuItem*>(child))
            result.push_back(item);
    }
    return result;
}

QWidget* TovrilContextMenu::buildPanel(QWidget*)
{
    const TovrilThemeData& theme = TovrilTheme::of(this, false);
    const TovrilContextMenuTheme& menuTheme = theme.contextMenuTheme();
    const BoxConstraints constraints = menuTheme.constraints.value_or(BoxConstraints { 128 });

    auto* column = new QWidget;
    m_column = column;
    // The entries are built here, in the menu's place, so they reach its state and theme.
    setLogicalParent(column, this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // The least width goes into the layout itself: the size constraint above sets the column's
    // minimum from its layout, over any minimum given to the column.
    layout->addSpacerItem(
        new QSpacerItem(int(std::ceil(constraints.minWidth)), 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    // An unbounded width is infinity, which has no int value, so no maximum is set for it.
    if (std::isfinite(constraints.maxWidth))
        column->setMaximumWidth(int(constraints.maxWidth));
    // Entries get the column as parent at construction, not later through the layout, because
    // their constructor already looks up the menu and the theme.
    for (const TovrilContextMenuEntry& entry : m_items) {
        if (entry.separator)
            layout->addWidget(new TovrilSeparator({ .margin = Insets::fromLTRB(0, 4, 0, 4) }));
        else
            layout->addWidget(new TovrilContextMenuItem(entry, column));
    }
    auto* region = new TovrilTapRegion(
        column,
        [onTapOutside = m_options.onTapOutside](const PointerEventInfo&) {
            if (onTapOutside)
                onTapOutside();
        },
        tapGroup);
    if (m_options.onTapUpInside)
        region->setOnTapInside([onTapUpInside = m_options.onTapUpInside](const PointerEventInfo& event) {
            if (event.kind == PointerEventInfo::Kind::press)
                onTapUpInside();
        });

    // The popover is given the panel's insets and surface here, where the theme is known.
    TovrilPopover::Options options = m_popover->options();
    options.padding = menuTheme.padding.value_or(Insets::fromLTRB(0, 4, 0, 4));
    options.decoration = menuTheme.decoration.value_or(TovrilDecoration {});
    m_popover->setOptions(options);
    return column;
}

// ---- item ---------------------------------------------------------------------------------------

TovrilContextMenuItem::TovrilContextMenuItem(TovrilContextMenuEntry entry, QWidget* parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_controller(new TovrilContextMenuItemController(this))
    , m_states(new TovrilStatesController({}, this))
{
    // An entry outside any menu fails the way every missing provider does.
    (void)read<TovrilContextMenuState>(this);
    // Has to come before build(), which places the sub-menu by whether there is a parent entry. An
    // entry of the outermost menu finds none and keeps both parent pointers null.
    if (const ContextMenuItemRef* parentRef = TovrilProvider<ContextMenuItemRef>::maybeOf(this, false)) {
        m_parentItem = parentRef->item;
        if (m_parentItem)
            m_parentController = m_parentItem->controller();
    }
    if (m_parentController)
        m_parentController->registerSubItem(m_controller);
    if (!m_entry.items.empty())
        new TovrilProvider<ContextMenuItemRef>(this, ContextMenuItemRef { this });
    build();
    connect(m_controller, &TovrilContextMenuItemController::changed, this,
        &TovrilContextMenuItem::scheduleRebuild);
    // The signal covers the whole application, so an entry hears of focus moves elsewhere too and
    // works out for itself whether it holds the focus.
    connect(qApp, &QApplication::focusChanged, this, &TovrilContextMenuItem::updateFocus);
    // Called directly rather than queued, so the entry has its colours before the constructor
    // returns.
    rebuild();
}

TovrilContextMenuItem::~TovrilContextMenuItem()
{
    // The button below gives up the focus as it goes, after the entry's controller is gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The parent entry can be gone first, in which case there is no list left to leave.
    if (m_parentController)
        m_parentController->unregisterSubItem(m_controller);
}

bool TovrilContextMenuItem::isHighlighted() const
{
    // setHovered is driven by the hover callback of a sub-menu, so hover on a plain entry is known
    // from the button's states.
    return m_states->contains(TovrilState::hovered) || m_controller->selected();
}

void TovrilContextMenuItem::build()
{
    const TovrilThemeData& theme = TovrilTheme::of(this, false);
    const TovrilContextMenuTheme& menuTheme = theme.contextMenuTheme();
    const TovrilColorScheme& scheme = theme.colorScheme();
    const TextDirection direction = directionOf(this);

    const Insets outer = menuTheme.itemPadding.value_or(Insets::fromLTRB(4, 0, 4, 0));
    // With the default outer padding of 4, the content of an inset entry starts 4 + 30 = 34 pixels
    // from the entry's edge, against 4 + 6 = 10 for a primary one. The wide side follows the text
    // direction.
    const Insets inner = m_entry.variant == TovrilContextMenuItemVariant::inset
        ? Insets::directional(30, 0, 6, 0)
        : Insets::fromLTRB(6, 0, 6, 0);
    const Insets leadingInsets = menuTheme.leadingPadding.value_or(Insets::directional(0, 0, 8, 0));
    const Insets trailingInsets = menuTheme.trailingPadding.value_or(Insets::directional(8, 0, 0, 0));
    const double height = menuTheme.itemHeight.value_or(32);

    TextStyle small = theme.textTheme().small;
    small.fontWeight = FontWeight::w400;
    m_look.label = fallback(menuTheme.textStyle.value_or(small), scheme.popoverForeground);
    m_look.selectedLabel
        = fallback(menuTheme.selectedTextStyle.value_or(m_look.label), scheme.accentForeground);
    m_look.trailing = fallback(menuTheme.trailingTextStyle.value_or(theme.textTheme().muted.copyWith(
                                   TextStyle { .fontSize = 12, .height = 1.0 })),
        scheme.mutedForeground);
    // Takes the selected label's colour, so label and shortcut change together unless the theme
    // gives the selected trailing text a style of its own.
    TextStyle selectedTrailing = m_look.trailing;
    selectedTrailing.color = m_look.selectedLabel.color;
    m_look.selectedTrailing = menuTheme.selectedTrailingTextStyle.value_or(selectedTrailing);
    m_look.highlight = menuTheme.selectedBackgroundColor.value_or(scheme.accent);

    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    if (m_entry.leading)
        rowLayout->addWidget(slotHolder(m_entry.leading(), leadingInsets, direction));
    // The row takes over the widget, so the function has to return a new one at each call.
    QWidget* labelWidget = m_entry.child ? m_entry.child() : new TovrilText(m_entry.label);
    rowLayout->addWidget(labelWidget, 1, Qt::AlignVCenter);
    // A trailing widget wins over the shortcut text. With neither, no holder is made and
    // m_trailingStyle stays null.
    QWidget* trailingWidget = m_entry.trailing ? m_entry.trailing()
        : !m_entry.shortcut.isEmpty()          ? new TovrilText(m_entry.shortcut)
                                               : nullptr;
    if (trailingWidget) {
        QWidget* holder = slotHolder(trailingWidget, trailingInsets, direction);
        // The style goes around the slot, not on the text, so rebuild can restyle the slot's
        // content by changing this one value.
        m_trailingStyle = new Scope<DefaultTextStyle>(holder, DefaultTextStyle { m_look.trailing });
        rowLayout->addWidget(holder);
    }

    // No focus ring: the highlight shows where the focus is.
    TovrilDecoration decoration;
    decoration.secondaryBorder = TovrilBorder { .canMerge = false };
    decoration.secondaryFocusedBorder = TovrilBorder { .canMerge = false };
    decoration = decoration.merge(menuTheme.itemDecoration);
    TovrilButtonArgs args {
        .variant = menuTheme.buttonVariant.value_or(TovrilButtonVariant::ghost),
        .onPressed = [this] { activate(); },
        .enabled = m_entry.enabled,
        .statesController = m_states,
        .width = std::numeric_limits<double>::infinity(),
        .height = height,
        .padding = inner,
        .hoverBackgroundColor = m_look.highlight,
        .foregroundColor = m_look.label.color,
        .hoverForegroundColor = m_look.selectedLabel.color,
        .decoration = decoration,
        .textStyle = m_look.label,
        .expands = true,
    };
    // Passing false keeps the focus where it is on an entry with sub-entries. On a plain entry
    // runAction closes the whole menu as the pointer goes down.
    if (m_entry.onTapDown) {
        args.onTapDown = [this](const TovrilTapDownDetails& details) {
            runAction([onTapDown = m_entry.onTapDown, details] { onTapDown(details); }, false);
        };
    }
    m_button = new TovrilButton(args, row);
    // The button in its outer insets is what a sub-menu is placed against: it opens just inside
    // the menu's edge, clear of the texts of the entries it covers.
    auto* padded = new QWidget;
    auto* paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(marginsOf(outer, direction));
    paddedLayout->setSpacing(0);
    paddedLayout->addWidget(m_button);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_entry.items.empty()) {
        layout->addWidget(padded);
    } else {
        const bool nested = m_parentController != nullptr;
        TovrilContextMenu::Options options;
        options.anchor = TovrilAnchorAuto { Offset { -8, nested ? -5.0 : -3.0 }, Alignment::bottomRight(),
            Alignment::topRight() };
        options.visible = false;
        // Trigger and sub-menu panel share one area id belonging to this entry, so moving the
        // pointer from one to the other does not end the hover and close the sub-menu.
        options.areaGroupId = groupIdFor(this);
        // Held weakly, because a pointer crossing can be reported while the entry is being taken
        // apart.
        options.onHoverChange = [controller = QPointer(m_controller)](bool hovered) {
            if (controller)
                controller->setHovered(hovered);
        };
        // A sub-menu opens on mere hover, which should not pull the keyboard focus along;
        // focusSubMenu moves it in on request.
        options.takesFocus = false;
        // The menu's child is the button with its outer insets, so the pointer over those insets
        // counts as hovering too.
        m_subMenu = new TovrilContextMenu(padded, m_entry.items, options);
        layout->addWidget(m_subMenu);
    }
    m_built = true;
}

void TovrilContextMenuItem::scheduleRebuild()
{
    // One pointer move changes several entries at once (leaving one, entering another): the
    // entries look at each other only once all of them have heard of it.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // Qt drops the queued call if the entry is deleted before it runs.
    QMetaObject::invokeMethod(this, &TovrilContextMenuItem::rebuild, Qt::QueuedConnection);
}

void TovrilContextMenuItem::rebuild()
{
    // Cleared first, so a change caused by this rebuild queues another pass instead of being lost.
    m_rebuildScheduled = false;
    if (!m_built)
        return;
    const bool selected = m_controller->selected();
    const bool highlighted = isHighlighted();
    // Starts from the button's present arguments so that those set in build, such as callbacks and
    // sizes, are kept.
    TovrilButtonArgs args = m_button->args();
    // The fill follows selected, not highlighted: under the pointer the button has its own hover
    // colour, while an entry whose sub-menu holds the pointer or the focus needs the colour set
    // here.
    args.backgroundColor = selected ? std::optional<Color>(m_look.highlight) : std::nullopt;
    args.foregroundColor = selected ? m_look.selectedLabel.color : m_look.label.color;
    args.textStyle = highlighted ? m_look.selectedLabel : m_look.label;
    m_button->setArgs(args);
    if (m_trailingStyle)
        m_trailingStyle->setValue(
            DefaultTextStyle { highlighted ? m_look.selectedTrailing : m_look.trailing });
    // The value that fills the entry also drives its sub-menu, which is asked to close once
    // neither the entry nor anything below it is hovered or focused.
    if (m_subMenu)
        m_subMenu->setVisibleRequest(selected);
}

void TovrilContextMenuItem::updateFocus()
{
    // Focus anywhere in this entry's sub-menus still counts as focus on the entry.
    QWidget* focus = QApplication::focusWidget();
    // No focus widget, as when the application is inactive, counts as not focused. The test
    // follows logical parents, set in buildPanel, since a panel is not a widget child of the entry
    // that opens it.
    m_controller->setFocused(focus && isLogicalAncestor(this, focus));
}

void TovrilContextMenuItem::activate() { runAction(m_entry.onPressed, true); }

void TovrilContextMenuItem::runAction(const std::function<void()>& action, bool intoSubMenu)
{
    // The action may delete what the menu belongs to, and this entry with it (a row's "Remove"):
    // whatever is needed after it is taken before it runs.
    const bool leaf = m_entry.items.empty();
    const QPointer<TovrilContextMenu> outermost = TovrilContextMenu::outermost(this);
    const QPointer<TovrilContextMenuItem> self(this);
    // The reference can point into m_entry, so an action that deletes this entry would destroy
    // itself while running; a copy lives until it returns.
    runFromCopy(action);
    // A leaf needs just the two values taken above, so it does not test self. Any use of a member
    // after the action has to.
    if (leaf) {
        if (outermost)
            outermost->setMenuVisible(false);
    } else if (self && intoSubMenu) {
        focusSubMenu();
    }
}

bool TovrilContextMenuItem::focusSubMenu()
{
    if (!m_subMenu || !m_entry.enabled)
        return false;
    // Opening comes before the lookup, as there may be no panel while the menu is closed. The
    // result is false if no panel came up or the focus could not be moved into it, and the key
    // then gets its usual handling.
    m_subMenu->setMenuVisible(true);
    TovrilPopoverPanel* panel = m_subMenu->popover() ? m_subMenu->popover()->panel() : nullptr;
    return panel && panel->moveFocus(true);
}

void TovrilContextMenuItem::keyPressEvent(QKeyEvent* event)
{
    // Right enters a sub-menu and Left goes back in left-to-right text; the two swap in
    // right-to-left.
    const bool rtl = directionOf(this) == TextDirection::rtl;
    const int into = rtl ? Qt::Key_Left : Qt::Key_Right;
    const int outOf = rtl ? Qt::Key_Right : Qt::Key_Left;
    if (event->key() == into && focusSubMenu()) {
        event->accept();
        return;
    }
    // With the focus back on its button the parent entry stays selected, so its sub-menu stays
    // open. In the outermost menu there is no parent entry and the key falls through.
    if (event->key() == outOf && m_parentItem) {
        m_parentItem->button()->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TovrilContextMenuItem::event(QEvent* event) { return QWidget::event(event); }

} // namespace tovril
