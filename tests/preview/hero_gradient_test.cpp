// The moving gradient behind the preview: how often it draws while the project starts. It
// shares the window's thread with the browser that loads the app in the phone.

#include "app/preview/preview_bars.h"
#include "tests/screens/screen_test.h"

#include <QEvent>
#include <QObject>

namespace corvane::test {
namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

class hero_gradient : public ScreenTest { };

TEST_F(hero_gradient, DrawsAboutTwelveTimesASecondWhileMovingAndNotAtAllWhenStill)
{
    struct Row {
        const char* name;
        bool animate;
        int fewest;
        int most;
    };
    const std::vector<Row> rows {
        { "moving: the field's drift in a frame is far below one cell", true, 10, 13 },
        { "still", false, 0, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* hero = new PreviewHeroGradient(row.animate);
        hero->setFixedSize(400, 300);
        show(hero, QSize(400, 300));
        settle();
        PaintCounter counter;
        hero->installEventFilter(&counter);
        // One second of frames, each one drawn out.
        for (int frame = 0; frame < 60; ++frame) {
            ticker().advance(std::chrono::microseconds(16'667));
            QApplication::processEvents();
        }
        hero->removeEventFilter(&counter);
        EXPECT_GE(counter.paints, row.fewest);
        EXPECT_LE(counter.paints, row.most);
    }
}

} // namespace
} // namespace corvane::test
