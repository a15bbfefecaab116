#pragma once

#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/pixel_support.h"

#include <QImage>
#include <QTest>
#include <QWidget>

namespace tovril::test {

// A window filled with the reference theme's background, publishing that theme to what is put
// in it.
struct ThemedWindow {
    explicit ThemedWindow(Brightness brightness = Brightness::light, QSize size = QSize(320, 200))
        : theme(referenceThemeData(brightness))
    {
        window.resize(size);
        window.setAutoFillBackground(true);
        new TovrilThemeScope(&window, theme);
    }

    [[nodiscard]] QImage shot() { return window.grab().toImage(); }
    // A click routed the way the platform routes it: to whatever lies under the point.
    void click(QPoint at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); }
    void click(const QWidget* widget, QPoint at) { click(widget->mapTo(&window, at)); }
    [[nodiscard]] const TovrilColorScheme& scheme() const { return theme.colorScheme(); }
    [[nodiscard]] QColor background() const { return theme.colorScheme().background.toQColor(); }
    // A colour as it shows over the window's background.
    [[nodiscard]] QColor shown(const Color& colour) const { return over(colour.toQColor(), background()); }

    TovrilThemeData theme;
    QWidget window;
};

} // namespace tovril::test
