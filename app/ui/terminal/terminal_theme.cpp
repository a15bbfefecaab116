/*
 * Turns the kit theme into the colours and font the terminal paints with. terminalTheme copies the
 * scheme's text, background and selection colours and picks one of two 16-colour palettes by
 * brightness. resolve then maps a cell's colour to a QColor, going through indexed for numbered
 * ones. The result is a plain value with no link back to the theme, so it has to be built again
 * after a theme change.
 */
#include "app/ui/terminal/terminal_theme.h"

#include "app/theme/app_theme.h"

namespace corvane {

using tovril::Brightness;
using tovril::Color;

QColor TerminalTheme::indexed(int index) const
{
    // An index outside 0-255 falls back to the text colour, which also keeps the palette lookup
    // below within its 16 entries.
    if (index < 0 || index > 255)
        return foreground;
    if (index < 16)
        return palette[std::size_t(index)];
    if (index < 232) {
        // Index 100 gives cube 84: 84 / 36 = 2 (red 135), (84 / 6) % 6 = 2 (green 135) and 84 % 6
        // = 0 (blue 0).
        const int cube = index - 16;
        static constexpr int kSteps[] = { 0, 95, 135, 175, 215, 255 };
        return QColor(kSteps[cube / 36], kSteps[(cube / 6) % 6], kSteps[cube % 6]);
    }
    // Runs from 8 at index 232 to 238 at index 255, so the ramp reaches neither pure black nor
    // pure white.
    const int grey = 8 + (index - 232) * 10;
    return QColor(grey, grey, grey);
}

QColor TerminalTheme::resolve(const TerminalColor& color, bool isForeground) const
{
    switch (color.kind) {
    case TerminalColor::Kind::standard:
        return isForeground ? foreground : background;
    case TerminalColor::Kind::indexed:
        return indexed(color.index);
    case TerminalColor::Kind::rgb:
        return QColor(color.red, color.green, color.blue);
    }
    return foreground;
}

TerminalTheme terminalTheme(const tovril::TovrilThemeData& theme)
{
    const tovril::TovrilColorScheme& scheme = theme.colorScheme();
    const QColor foreground = scheme.foreground.toQColor();
    const QColor muted = scheme.mutedForeground.toQColor();
    auto argb = [](std::uint32_t value) { return Color(value).toQColor(); };
    TerminalTheme t;
    t.cursor = foreground;
    t.selection = scheme.selection.withAlpha(0.35).toQColor();
    t.foreground = foreground;
    t.background = scheme.background.toQColor();
    t.searchHitBackground = argb(0x66FBBF24);
    t.searchHitBackgroundCurrent = argb(0x99F59E0B);
    t.searchHitForeground = foreground;
    if (theme.brightness() == Brightness::dark) {
        t.palette
            = { argb(0xFF1E293B), argb(0xFFEF4444), argb(0xFF22C55E), argb(0xFFF59E0B), argb(0xFF1295F0),
                  argb(0xFFA855F7), argb(0xFF14B8A6), foreground, muted, argb(0xFFFCA5A5), argb(0xFF86EFAC),
                  argb(0xFFFBBF24), argb(0xFF93C5FD), argb(0xFFC4B5FD), argb(0xFF5EEAD4), foreground };
    } else {
        // Slot 7 is a fixed dark slate here, where the dark palette uses the foreground; slots 8
        // and 15 follow the scheme in both.
        t.palette = { argb(0xFF0F172A), argb(0xFFDC2626), argb(0xFF16A34A), argb(0xFFB45309),
            argb(0xFF1295F0), argb(0xFF9333EA), argb(0xFF0F766E), argb(0xFF334155), muted, argb(0xFFEF4444),
            argb(0xFF10B981), argb(0xFFD97706), argb(0xFF3B82F6), argb(0xFFA855F7), argb(0xFF14B8A6),
            foreground };
    }
    return t;
}

const QStringList& terminalFontFamilies()
{
    static const QStringList families { kMonoFont, QStringLiteral("Menlo"), QStringLiteral("Monaco"),
        QStringLiteral("Consolas"), QStringLiteral("Liberation Mono"), QStringLiteral("Courier New"),
        QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans Mono CJK TC"),
        QStringLiteral("Noto Sans Mono CJK KR"), QStringLiteral("Noto Sans Mono CJK JP"),
        QStringLiteral("Noto Sans Mono CJK HK"), QStringLiteral("Noto Color Emoji"),
        QStringLiteral("Noto Sans Symbols"), QStringLiteral("monospace"), QStringLiteral("sans-serif") };
    return families;
}

QFont terminalFont()
{
    QFont font(kMonoFont);
    font.setFamilies(terminalFontFamilies());
    font.setPixelSize(int(kTerminalFontPixels));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Kerning would shift glyphs pair by pair, off the fixed column grid.
    font.setKerning(false);
    return font;
}

} // namespace corvane
