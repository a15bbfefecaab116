// The moving gradient behind the preview: how often it draws while the project starts. It
// shares the window's thread with the browser that loads the app in the phone.

#include "app/preview/preview_bars.h"
#include "tests/screens/screen_test.h"

#include <QEvent>
#include <QObject>

#include <cmath>
#include <numbers>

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

// The mesh gradient computed directly: four colours blended by inverse distance to the power
// 3.5 from points drifting on circles, the field swirled and zoomed about the centre.
QColor fieldAt(double u01, double v01, double aspect, double t)
{
    const double pi = std::numbers::pi;
    const double lap = 2 * pi * t;
    const double anchors[4][2] = { { 0.15, 0.10 }, { 0.85, 0.25 }, { 0.30, 0.80 }, { 0.90, 0.95 } };
    const QColor colours[4] = { QColor(0x7A, 0xDC, 0xFD), QColor(0x3A, 0x8A, 0xE6), QColor(0x2E, 0x46, 0xA3),
        QColor(0x1A, 0x22, 0x62) };
    const double u = (u01 - 0.5) / 1.2;
    const double v = (v01 - 0.5) / 1.2;
    const double angle = 28 * pi / 180 * std::sin(lap) * std::min(1.0, std::hypot(u, v) * 2);
    const double su = u * std::cos(angle) - v * std::sin(angle) + 0.5;
    const double sv = u * std::sin(angle) + v * std::cos(angle) + 0.5;
    double weights = 0;
    double r = 0;
    double g = 0;
    double b = 0;
    for (int i = 0; i < 4; ++i) {
        const double phase = lap + i * pi / 2;
        const double dx = (su - anchors[i][0] - 0.12 * std::cos(phase)) * aspect;
        const double dy = sv - anchors[i][1] - 0.12 * std::sin(phase);
        const double w = 1 / std::pow(dx * dx + dy * dy + 1e-4, 1.75);
        weights += w;
        r += w * colours[i].red();
        g += w * colours[i].green();
        b += w * colours[i].blue();
    }
    return QColor(int(r / weights), int(g / weights), int(b / weights));
}

TEST_F(hero_gradient, ShowsTheMeshGradientAtItsLapPosition)
{
    auto* hero = new PreviewHeroGradient(false);
    hero->setFixedSize(400, 300);
    show(hero, QSize(400, 300));
    settle();
    struct Sample {
        double x;
        double y;
    };
    const std::vector<Sample> samples { { 0.1, 0.1 }, { 0.5, 0.5 }, { 0.85, 0.3 }, { 0.3, 0.8 },
        { 0.9, 0.9 } };
    for (const double t : { 0.0, 0.3, 0.75 }) {
        hero->controller()->setValue(t);
        const QImage shown = hero->grab().toImage();
        // The field computed exactly at full resolution, pixel by pixel.
        const QImage exact = PreviewHeroGradient::render(QSize(400, 300), t);
        for (const Sample& sample : samples) {
            const QPoint at(int(sample.x * 399), int(sample.y * 299));
            SCOPED_TRACE(testing::Message() << "t " << t << " at " << at.x() << "," << at.y());
            const QColor expected = fieldAt(at.x() / 399.0, at.y() / 299.0, 400.0 / 300.0, t);
            const QColor computed = exact.pixelColor(at);
            EXPECT_NEAR(computed.red(), expected.red(), 1);
            EXPECT_NEAR(computed.green(), expected.green(), 1);
            EXPECT_NEAR(computed.blue(), expected.blue(), 1);
            // Drawn from the coarse grid, smoothed: close to the exact field.
            const QColor drawn = shown.pixelColor(at);
            EXPECT_NEAR(drawn.red(), expected.red(), 6);
            EXPECT_NEAR(drawn.green(), expected.green(), 6);
            EXPECT_NEAR(drawn.blue(), expected.blue(), 6);
        }
    }
}

} // namespace
} // namespace corvane::test
