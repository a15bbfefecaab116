#pragma once

// What the kit's theme makes of Qt's own look, for the plain Qt widgets that live among the
// kit's controls: the palette, the font family, scroll bars (8 px in every state, round thumbs
// in the scheme's border colour, 1 px from the edges), divider lines from the separator record,
// the selection colour, and the text cursor and icon look that kit widgets read from here.

#include "packages/tovril/src/foundation/brightness.h"
#include "packages/tovril/src/theme/data.h"
#include "packages/tovril/src/utils/color.h"

#include <QFont>
#include <QPalette>
#include <QProxyStyle>
#include <QString>

class QWidget;

namespace tovril {

struct TovrilScrollbarLook {
    double thickness = 8;
    double thumbRadius = 999;
    Color thumbColor;
    double crossAxisMargin = 1;
    double mainAxisMargin = 1;
    friend bool operator==(const TovrilScrollbarLook&, const TovrilScrollbarLook&) = default;
};

struct TovrilToolkitTheme {
    QString fontFamily;
    Brightness brightness = Brightness::light;
    Color primary;
    Color onPrimary;
    Color secondary;
    Color onSecondary;
    Color error;
    Color onError;
    Color surface;
    Color onSurface;
    Color scaffoldBackground;
    Color dividerColor;
    double dividerThickness = 1;
    Color cursorColor;
    Color selectionColor;
    Color selectionHandleColor;
    double iconSize = 16;
    Color iconColor;
    TovrilScrollbarLook scrollbar;
    // The palette the theme data gives Qt's widgets.
    QPalette palette;

    friend bool operator==(const TovrilToolkitTheme&, const TovrilToolkitTheme&) = default;
};

[[nodiscard]] TovrilToolkitTheme tovrilToolkitThemeFrom(const TovrilThemeData& data);

// The font a host under `theme` gives the widgets below it: `base` (what it had) in the theme's
// family.
[[nodiscard]] QFont toolkitFont(QFont base, const QString& family);

// Gives `host` and everything below it the palette and font of `theme`, and makes sure the
// application paints scroll bars and dividers through TovrilToolkitStyle.
void applyToolkitTheme(QWidget* host, const TovrilToolkitTheme& theme);

// Paints scroll bars and divider lines from the kit theme found above each widget (the
// palette's mid colour where there is none). Installed once for the whole application.
class TovrilToolkitStyle final : public QProxyStyle {
    Q_OBJECT
public:
    TovrilToolkitStyle();

    // Installs the style unless it is already the application's.
    static void ensureInstalled();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
};

} // namespace tovril
