// The overlays, open: a select with its list, a context menu three levels deep, a popover, and a
// tooltip on a control at the window's right edge (pushed inside, its arrow still on target).

#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/context_menu.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/popover.h"
#include "packages/tovril/src/widgets/select.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "packages/tovril/src/widgets/tooltip.h"
#include "tools/gallery/gallery_scene.h"
#include "tools/gallery/scene_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tovril::gallery {
namespace {

// An outlined box with a label, standing in for a button as the overlays' trigger.
TovrilDecorator* trigger(const TovrilThemeData& theme, const QString& label, QWidget* parent = nullptr)
{
    auto* box = new TovrilDecorator(parent);
    TovrilDecoration decoration;
    decoration.border
        = TovrilBorder::all({ .color = theme.colorScheme().border, .width = 1, .radius = theme.radii().md });
    decoration.color = theme.colorScheme().background;
    box->setDecoration(decoration);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(
        new TovrilText(label, fallback(theme.textTheme().small, theme.colorScheme().foreground)), 0,
        Qt::AlignCenter);
    box->setChild(row);
    box->setFixedHeight(32);
    return box;
}

// Trailing arguments are positional, so a caller passes {} for a shortcut or sub-menu it skips:
// "Stop" gives {}, {}, false to reach the enabled flag. An entry gets its chevron from having
// items, so callers never set one themselves.
TovrilContextMenuEntry entry(const QString& label, const QString& shortcut = {},
    std::vector<TovrilContextMenuEntry> items = {}, bool enabled = true)
{
    TovrilContextMenuEntry e;
    e.label = label;
    e.shortcut = shortcut;
    e.items = std::move(items);
    e.enabled = enabled;
    // Tests e.items rather than the parameter, which was moved from above.
    if (!e.items.empty())
        e.trailing = [] { return new TovrilIcon(LucideIcons::chevronRight, 16); };
    return e;
}

// Builds on entry() with its defaults, so a checked entry is enabled and has no shortcut or
// sub-menu. The leading icon is given as a function that makes a new widget at each call.
TovrilContextMenuEntry checked(const QString& label)
{
    TovrilContextMenuEntry e = entry(label);
    e.leading = [] { return new TovrilIcon(LucideIcons::check, 16); };
    return e;
}

// Marks the siblings of a checked entry, which have no leading icon of their own.
TovrilContextMenuEntry inset(const QString& label)
{
    TovrilContextMenuEntry e = entry(label);
    e.variant = TovrilContextMenuItemVariant::inset;
    return e;
}

// No layout manages the root: each control is placed by hand in the 900 x 560 area, so it needs
// both a move and a size. The overlays stay closed while this function runs and are opened by the
// timer at its end.
QWidget* buildOverlaysScene(const SceneContext& context)
{
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = themedRoot(theme, QSize(900, 560));

    // Captures by reference, which holds only because it is called while the scene is being built.
    // The label is a direct child of the root with no layout, so adjustSize() has to give it its
    // size.
    auto caption = [&](const QString& text, QPoint at) {
        auto* label = new TovrilText(
            text, fallback(theme.textTheme().muted, theme.colorScheme().mutedForeground), root);
        label->move(at);
        label->adjustSize();
        return label;
    };

    // Select, open, its current value checked.
    caption(QStringLiteral("Select"), { 24, 16 });
    TovrilSelect::Options selectOptions;
    // Has to equal the value of one of the options below, not its label.
    selectOptions.initialValue = QStringLiteral("info");
    selectOptions.minWidth = 120;
    // Receives the option's value, not its label, so "info" is turned into "Info" here. Indexing
    // text[0] needs a non-empty string, which all four values are.
    selectOptions.selectedOptionBuilder = [](const QVariant& value) {
        QString text = value.toString();
        text[0] = text[0].toUpper();
        return new TovrilText(text);
    };
    auto* select = new TovrilSelect({ { QStringLiteral("debug"), QStringLiteral("Debug") },
                                        { QStringLiteral("info"), QStringLiteral("Info") },
                                        { QStringLiteral("warning"), QStringLiteral("Warning") },
                                        { QStringLiteral("error"), QStringLiteral("Error") } },
        selectOptions, root);
    select->move(24, 40);
    select->resize(select->sizeHint());

    // A context menu with two levels of sub-menus.
    caption(QStringLiteral("Context menu"), { 200, 16 });
    auto* menuTrigger = trigger(theme, QStringLiteral("Server"));
    // The order of these entries matters: the timer below finds "Migrations", "Apply" and
    // "Staging" by position, so adding or moving an entry means changing those indexes too.
    auto* menu = new TovrilContextMenu(menuTrigger,
        { entry(QStringLiteral("Hot restart"), QStringLiteral("Ctrl+R")),
            entry(QStringLiteral("Full restart"), QStringLiteral("Ctrl+Shift+R")),
            entry(QStringLiteral("Stop"), {}, {}, false), TovrilContextMenuEntry::divider(),
            entry(QStringLiteral("Migrations"), {},
                { entry(QStringLiteral("Create migration")),
                    entry(QStringLiteral("Apply"), {},
                        { inset(QStringLiteral("Development")), checked(QStringLiteral("Staging")),
                            inset(QStringLiteral("Production")) }),
                    entry(QStringLiteral("Repair")) }),
            entry(QStringLiteral("Logs"), QStringLiteral("Ctrl+L")) },
        root);
    menu->move(200, 40);
    // Keeps the size hint but never goes below 96 x 32: a hint of 80 x 40 would become 96 x 40.
    menu->resize(menu->sizeHint().expandedTo(QSize(96, 32)));

    // A popover below its trigger.
    caption(QStringLiteral("Popover"), { 24, 340 });
    auto* popoverController = new TovrilPopoverController(root);
    // The content builder holds its own copy of the theme, since it can run after this function
    // has returned and its local theme is gone.
    auto* popover = new TovrilPopover(
        trigger(theme, QStringLiteral("Open in editor")),
        [theme](QWidget*) {
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(6);
            TextStyle title = theme.textTheme().small;
            title.fontWeight = FontWeight::w600;
            layout->addWidget(new TovrilText(QStringLiteral("Editors found"), title));
            layout->addWidget(new TovrilText(QStringLiteral("Code, Cursor and Zed are on PATH."),
                fallback(theme.textTheme().muted, theme.colorScheme().mutedForeground)));
            return content;
        },
        popoverController, root);
    popover->move(24, 364);
    popover->resize(popover->sizeHint());

    // A tooltip on a control at the right edge of the window.
    caption(QStringLiteral("Tooltip at the edge"), { 740, 340 });
    auto* tooltip = new TovrilTooltip(
        [](QWidget*) { return new TovrilText(QStringLiteral("Restart the server and reload the preview")); },
        trigger(theme, QStringLiteral("Restart")), root);
    // The left edge is 900 - 96 - 4 = 800, so the 96 wide trigger ends at 896, four pixels short
    // of the window's edge.
    tooltip->move(900 - 96 - 4, 440);
    tooltip->resize(96, 32);

    // Everything opens once the window is on screen, and shows its final look at once.
    QTimer::singleShot(0, root, [=] {
        // Comes first because Qt gives keyboard focus only to widgets in the active window, and
        // the steps below set focus.
        QApplication::setActiveWindow(root);
        select->desktopTogglePopover();
        popoverController->show();
        tooltip->onHoverChange(true);
        menu->setMenuVisible(true);
        // Index 3 counts "Hot restart", "Full restart", "Stop" and then "Migrations", with the
        // divider left out. The menu has to be visible before its open items are asked for.
        TovrilContextMenuItem* migrations = menu->openItems().at(3);
        // Each level is opened before its items are read: the sub-menu of "Migrations" here, then
        // that of "Apply", which is item 1 after "Create migration".
        migrations->focusSubMenu();
        TovrilContextMenuItem* apply = migrations->subMenu()->openItems().at(1);
        apply->button()->setFocus();
        apply->focusSubMenu();
        // Item 1 of the innermost menu, after "Development". Focus ends here, on the deepest
        // level.
        TovrilContextMenuItem* staging = apply->subMenu()->openItems().at(1);
        staging->button()->setFocus();
        // Six animations are moved to their end value: the select, the popover, the tooltip and
        // the three menu levels. This has to follow the opening steps, since the two sub-menus are
        // reached through items of menus already open.
        for (AnimationController* run :
            { select->popover()->animationController(), popover->animationController(),
                tooltip->animationController(), menu->popover()->animationController(),
                migrations->subMenu()->popover()->animationController(),
                apply->subMenu()->popover()->animationController() })
            run->setValue(1.0);
    });
    return root;
}

// Hands over the builder function itself rather than a finished widget, so the scene can be built
// for the context it is given.
const GalleryScene overlaysScene(QStringLiteral("overlays"),
    QStringLiteral(
        "A select open, a context menu three levels deep, a popover and a tooltip at the right edge"),
    buildOverlaysScene);

} // namespace
} // namespace tovril::gallery
