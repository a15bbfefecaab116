#pragma once

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>

namespace tovril::test {

// Moves the pointer far from every test window, so no widget starts out hovered.
inline void parkCursor()
{
    QCursor::setPos(4000, 4000);
    QApplication::processEvents();
}

// A shown top-level window for pointer tests, with the pointer parked outside it.
struct PointerScene {
    QWidget root;

    PointerScene()
    {
        parkCursor();
        root.setGeometry(50, 50, 400, 400);
    }
    void show()
    {
        root.show();
        root.activateWindow();
        QApplication::processEvents();
    }
};

} // namespace tovril::test
