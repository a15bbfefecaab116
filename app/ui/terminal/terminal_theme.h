#pragma once

// The terminal's colours, derived from the kit theme in force each time the view paints, so a
// switch between light and dark recolours it at once.

#include "app/terminal/terminal_model.h"
#include "packages/tovril/src/theme/data.h"

#include <QColor>
#include <QFont>
#include <QStringList>

#include <array>

namespace corvane {

struct TerminalTheme {
    QColor cursor;
    QColor selection;
    QColor foreground;
    QColor background;
    QColor searchHitBackground;
    QColor searchHitBackgroundCurrent;
    QColor searchHitForeground;
    // Black, red, green, yellow, blue, magenta, cyan, white, then their bright forms.
    std::array<QColor, 16> palette;

    // Colours 16-255 are the standard 6×6×6 cube and the 24-step grey ramp.
    [[nodiscard]] QColor indexed(int index) const;
    // What a cell's colour resolves to; the default colour is the text or background colour.
    [[nodiscard]] QColor resolve(const TerminalColor& color, bool foreground) const;
};

[[nodiscard]] TerminalTheme terminalTheme(const tovril::TovrilThemeData& theme);

// The families the terminal font tries, in order.
[[nodiscard]] const QStringList& terminalFontFamilies();
// 12 px in the terminal families.
[[nodiscard]] QFont terminalFont();
// The font size times this is the height of a row.
inline constexpr double kTerminalLineHeight = 1.2;
inline constexpr double kTerminalFontPixels = 12;

} // namespace corvane
