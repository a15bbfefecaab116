/*
 * Lays out a row of buttons, each with its own drop-down menu, so that the bar has at most one
 * selected entry. The shared TovrilMenubarController holds that index: clicks, hover, focus and
 * taps only write it, and its changed signal makes every item open or close its popover and
 * refresh its button. The bar creates its items once a theme can be found above it, since they
 * read the theme while being constructed.
 */
#include "packages/tovril/src/widgets/menubar.h"

#include "packages/tovril/src/painting/box_painting.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace tovril {

TovrilMenubarController::TovrilMenubarController(QObject* parent)
    : QObject(parent)
{
}

void TovrilMenubarController::setSelectedIndex(std::optional<int> index)
{
    // Setting the same index emits nothing, so items may report their selection repeatedly without
    // reopening or restyling menus. The new index is stored before the signal, as the slots read
    // it back.
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    emit changed();
}

TovrilMenubar::TovrilMenubar(std::vector<TovrilMenubarEntry> entries, Options options, QWidget* parent)
    : QWidget(parent)
    , m_entries(std::move(entries))
    , m_options(std::move(options))
    , m_controller(new TovrilMenubarController(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    // Keeps the bar's minimum size equal to that of its layout, so the items are not squeezed
    // below their own minimum.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    if (TovrilTheme::maybeOf(this, false))
        build();
}

TovrilMenubar::TovrilMenubar(std::vector<TovrilMenubarEntry> entries, QWidget* parent)
    : TovrilMenubar(std::move(entries), Options {}, parent)
{
}

void TovrilMenubar::build()
{
    // Set before the loop, so an event that reaches the bar while items are being added takes the
    // resolve branch instead of building a second set.
    m_built = true;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        auto* item = new TovrilMenubarItem(m_entries[i], int(i), m_controller, this);
        m_items.push_back(item);
        layout()->addWidget(item);
    }
    // The stretch takes the spare width, which packs the items together at the start of the bar.
    static_cast<QHBoxLayout*>(layout())->addStretch(1);
    resolve();
}

bool TovrilMenubar::event(QEvent* event)
{
    // Built once a theme is reachable: at construction inside a themed parent, else when the
    // bar is placed and polished.
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Polish)
        && TovrilTheme::maybeOf(this, false)) {
        if (!m_built)
            build();
        else
            resolve();
    }
    return QWidget::event(event);
}

void TovrilMenubar::resolve()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme)
        return;
    const TovrilMenubarTheme& barTheme = theme->menubarTheme();
    // Values are layered from the built-in default through the theme to the bar's own options.
    // With neither theme nor option set, the border is 1 wide in the scheme's border colour and
    // the padding is 3 on each side.
    const TovrilBorder border = TovrilBorder::all({ .color = theme->colorScheme().border, .width = 1 })
                                    .merge(barTheme.border)
                                    .merge(m_options.border);
    m_border = border.toBorder();
    m_radius = m_options.radius.value_or(barTheme.radius.value_or(BorderRadius {}));
    const TextDirection direction = directionOf(this);
    layout()->setContentsMargins(m_options.padding.value_or(barTheme.padding.value_or(Insets::all(3)))
                                     .toQMarginsF(direction)
                                     .toMargins());
    update();
}

void TovrilMenubar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    BoxDecoration box;
    box.color = m_options.backgroundColor;
    box.border = m_border;
    box.borderRadius = m_radius;
    box.paint(painter, QRectF(rect()));
}

TovrilMenubarItem::TovrilMenubarItem(
    TovrilMenubarEntry entry, int index, TovrilMenubarController* bar, QWidget* parent)
    : QWidget(parent)
    , m_indexProvider(new TovrilIndexProvider(this, index))
    , m_bar(bar)
    , m_popoverController(new TovrilPopoverController(this))
{
    const TovrilThemeData& theme = TovrilTheme::of(this, false);
    const TovrilMenubarTheme& barTheme = theme.menubarTheme();
    const TovrilColorScheme& scheme = theme.colorScheme();

    TovrilDecoration decoration;
    decoration.disableSecondaryBorder = true;
    decoration = decoration.merge(barTheme.itemDecoration);
    m_selectedFill = barTheme.selectedBackgroundColor.value_or(scheme.muted);
    m_args = TovrilButtonArgs {
        .variant = barTheme.buttonVariant.value_or(TovrilButtonVariant::ghost),
        .onPressed =
            [this] {
                // Read before the index is written, since writing it makes this item selected. On
                // a first click the changed signal opens the menu; if the item was selected
                // already, no signal comes and the menu has to be shown directly.
                const bool wasSelected = selected();
                m_bar->setSelectedIndex(this->index());
                // Reopens a menu that Escape or a chosen entry closed.
                if (wasSelected && !m_popoverController->isOpen())
                    m_popoverController->show();
            },
        .onHoverChange =
            [this](bool hovered) {
                // While a menu of the bar is open, hovering another item switches to its menu.
                if (hovered && m_bar->selectedIndex() && *m_bar->selectedIndex() != this->index())
                    m_bar->setSelectedIndex(this->index());
            },
        .onFocusChange =
            [this](bool focused) {
                // Keyboard focus on an item opens its menu.
                if (focused)
                    m_bar->setSelectedIndex(this->index());
            },
        .width = barTheme.itemWidth,
        .height = barTheme.itemHeight.value_or(24),
        .gap = barTheme.gap,
        .hoverBackgroundColor = barTheme.hoverBackgroundColor.value_or(scheme.muted),
        .foregroundColor = barTheme.foregroundColor.value_or(scheme.foreground),
        .hoverForegroundColor = barTheme.hoverForegroundColor.value_or(scheme.foreground),
        .decoration = decoration,
    };
    m_button = new TovrilButton(m_args, entry.label);

    TovrilContextMenu::Options options;
    options.anchor = barTheme.anchor.value_or(
        TovrilAnchorBase(TovrilAnchor { Alignment::bottomStart(), Alignment::topStart(), Offset { -4, 8 } }));
    // The menu and this item share one popover controller, so onSelectedIndexChange can open and
    // close the menu without touching m_menu.
    options.controller = m_popoverController;
    // Clearing the index closes the menu through the changed signal and also ends hover switching,
    // which needs a selected index.
    options.onTapOutside = [this] { m_bar->setSelectedIndex(std::nullopt); };
    options.onTapUpInside = [this] { m_bar->setSelectedIndex(this->index()); };
    // Only the items are moved out of the entry; its label was already used for the button above.
    m_menu = new TovrilContextMenu(m_button, std::move(entry.items), options);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_menu);

    // Every item hears each change, in the order the items were built. Going from index 0 to 1,
    // item 0 closes its menu and then item 1 opens its own; going from 1 to 0, the opening comes
    // first.
    connect(m_bar, &TovrilMenubarController::changed, this, [this] {
        onSelectedIndexChange();
        sync();
    });
    sync();
}

void TovrilMenubarItem::sync()
{
    // Starts from a copy of m_args, which sets no background, so the selected fill disappears
    // again once another item is chosen.
    TovrilButtonArgs args = m_args;
    if (selected())
        args.backgroundColor = m_selectedFill;
    m_button->setArgs(args);
}

void TovrilMenubarItem::onSelectedIndexChange() { m_popoverController->setOpen(selected()); }

} // namespace tovril
