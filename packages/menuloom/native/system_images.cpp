/*
 * Turns a system symbol name into a themed icon in two lookups: a fixed table gives the theme's
 * name for the symbol, then the desktop theme is asked for an icon of that name. A miss in either
 * lookup leaves the item as it was.
 */
#include "packages/menuloom/native/system_images.h"

#include <QAction>
#include <QIcon>

namespace menuloom {

QString themeIconName(const QString& symbol)
{
    // The symbols the application's menus use, by the icon theme's standard names.
    static const struct {
        const char* symbol;
        const char* icon;
    } kIcons[] = {
        { "plus", "list-add" },
        { "arrow.up.right", "document-open" },
        { "clock", "document-open-recent" },
        { "xmark", "window-close" },
        { "circle.lefthalf.filled", "preferences-desktop-theme" },
        { "desktopcomputer", "computer" },
        { "sun.max", "weather-clear" },
        { "moon", "weather-clear-night" },
        { "bolt", "view-refresh" },
        { "arrow.counterclockwise", "view-refresh" },
        { "cylinder.split.1x2", "drive-harddisk" },
        { "wrench.and.screwdriver", "preferences-system" },
        { "sidebar.left", "view-list-details" },
        { "line.3.horizontal.decrease", "view-filter" },
        { "sparkles", "help-browser" },
        { "arrow.down.circle", "system-software-update" },
        { "trash", "user-trash" },
        { "info.circle", "help-about" },
    };
    // The match is exact and case-sensitive: "moon" gives "weather-clear-night", while "Moon"
    // falls through to the empty string.
    for (const auto& entry : kIcons) {
        if (symbol == QLatin1String(entry.symbol))
            return QString::fromLatin1(entry.icon);
    }
    return QString();
}

void applySystemImage(const std::optional<QString>& name, QAction* item)
{
    if (!name)
        return;
    const QString iconName = themeIconName(*name);
    if (iconName.isEmpty())
        return;
    // The theme may lack even a name from the table. Setting the null icon would clear one the
    // item already has.
    const QIcon icon = QIcon::fromTheme(iconName);
    if (!icon.isNull())
        item->setIcon(icon);
}

} // namespace menuloom
