#pragma once

#include <QString>

#include <optional>

class QAction;

namespace menuloom {

// Gives `item` the icon standing for the system symbol `name`, from the desktop's icon theme.
// Without a name, or for a symbol the theme has nothing for, the item keeps no icon.
void applySystemImage(const std::optional<QString>& name, QAction* item);

// The icon theme's name for a system symbol, empty when there is none.
[[nodiscard]] QString themeIconName(const QString& symbol);

} // namespace menuloom
