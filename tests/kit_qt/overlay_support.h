#pragma once

#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/utils/mouse_area.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/pointer_support.h"

#include <QApplication>
#include <QWidget>

#include <memory>

namespace tovril::test {

// A themed window for overlay tests: the kit's time under the test's control, the pointer
// parked outside, a mouse-area surface (as the application root gives one), a known place on
// the screen. show() puts it on screen, active.
struct OverlayScene {
    explicit OverlayScene(QSize size, TovrilThemeData theme = referenceThemeData(Brightness::light))
    {
        parkCursor();
        window = std::make_unique<QWidget>();
        window->setGeometry(QRect(QPoint(50, 50), size));
        new TovrilTheme(window.get(), std::move(theme));
        new TovrilMouseAreaSurface(window.get());
    }
    void show()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }

    TestTicker ticker;
    ScopedTicker scoped { ticker };
    std::unique_ptr<QWidget> window;
};

} // namespace tovril::test
