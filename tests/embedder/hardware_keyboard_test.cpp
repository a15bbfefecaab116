// The keyboard's handlers see each key a window gets once, before the focused widget, in the
// order they were added; a handled key reaches no widget.

#include "embedder/hardware_keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace embedder {
namespace {

// A focused field inside a window; it records the letters that reach it.
struct KeyWindow {
    KeyWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        field = new Recorder;
        layout->addWidget(field);
        window.resize(200, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QApplication::processEvents();
    }

    class Recorder final : public QWidget {
    public:
        Recorder() { setFocusPolicy(Qt::StrongFocus); }
        QStringList keys;

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
                keys << QStringLiteral("press ") + QChar(event->key());
            // Left for the parents: the window's filter must still count the key once.
            event->ignore();
        }
    };

    QWidget window;
    Recorder* field = nullptr;
};

QString letter(const QKeyEvent& event)
{
    const QString type
        = event.type() == QEvent::KeyPress ? QStringLiteral("press ") : QStringLiteral("release ");
    return type + QChar(event.key());
}

TEST(hardware_keyboard, handlers_see_each_key_once_in_order_and_a_handled_key_reaches_no_widget)
{
    KeyWindow scene;
    QStringList seen;
    HardwareKeyHandler first([&seen](const QKeyEvent& event) {
        if (event.key() < Qt::Key_A || event.key() > Qt::Key_Z)
            return false;
        seen << QStringLiteral("first ") + letter(event);
        return event.type() == QEvent::KeyPress && event.key() == Qt::Key_H;
    });
    HardwareKeyHandler second([&seen](const QKeyEvent& event) {
        if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
            seen << QStringLiteral("second ") + letter(event);
        return false;
    });

    QTest::keyClick(scene.window.windowHandle(), Qt::Key_G);
    QTest::keyClick(scene.window.windowHandle(), Qt::Key_H);
    EXPECT_EQ(seen,
        (QStringList { "first press G", "second press G", "first release G", "second release G",
            "first press H", "first release H", "second release H" }));
    EXPECT_EQ(scene.field->keys, QStringList { "press G" });

    // Removed, a handler sees nothing more, and its key goes to the widget again.
    seen.clear();
    first.remove();
    QTest::keyClick(scene.window.windowHandle(), Qt::Key_H);
    EXPECT_EQ(seen, (QStringList { "second press H", "second release H" }));
    EXPECT_EQ(scene.field->keys, (QStringList { "press G", "press H" }));
}

TEST(hardware_keyboard, a_handler_may_remove_another_while_a_key_is_offered)
{
    KeyWindow scene;
    QStringList seen;
    auto later = std::make_unique<HardwareKeyHandler>();
    HardwareKeyHandler remover([&seen, &later](const QKeyEvent& event) {
        if (event.type() == QEvent::KeyPress && event.key() == Qt::Key_Q) {
            seen << QStringLiteral("remover");
            later.reset();
        }
        return false;
    });
    later = std::make_unique<HardwareKeyHandler>([&seen](const QKeyEvent& event) {
        if (event.key() == Qt::Key_Q)
            seen << QStringLiteral("later ") + letter(event);
        return false;
    });
    QTest::keyClick(scene.window.windowHandle(), Qt::Key_Q);
    EXPECT_EQ(seen, QStringList { "remover" });
    EXPECT_EQ(scene.field->keys, QStringList { "press Q" });
}

} // namespace
} // namespace embedder
