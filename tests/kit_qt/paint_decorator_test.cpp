#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/pixel_support.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovril {
namespace {

using test::colourNear;
using test::over;

// A window in the light reference theme with one 100 × 32 decorated box at (40, 40).
struct DecoratedBox {
    explicit DecoratedBox(Brightness brightness = Brightness::light)
        : theme(referenceThemeData(brightness))
    {
        window.resize(200, 120);
        window.setAutoFillBackground(true);
        new TovrilThemeScope(&window, theme);
        decorator = new TovrilDecorator(&window);
        decorator->setDecoration(TovrilDecoration {
            .border = TovrilBorder::all(
                { .color = theme.colorScheme().input, .width = 1, .radius = BorderRadius::circular(8) }),
            .color = theme.colorScheme().muted,
        });
        decorator->setGeometry(40, 40, 100, 32);
        window.show();
    }
    [[nodiscard]] QImage shot() { return window.grab().toImage(); }
    [[nodiscard]] QColor background() const { return theme.colorScheme().background.toQColor(); }
    // The focus ring's colour as the theme resolves it, composited over the background.
    [[nodiscard]] QColor ringOverBackground() const
    {
        const Color ring = *theme.decoration().secondaryFocusedBorder->top->color;
        return over(ring.toQColor(), background());
    }

    TovrilThemeData theme;
    QWidget window;
    TovrilDecorator* decorator = nullptr;
};

TEST(paint, FocusedDecoratorPaintsBoxAndRingOutsideIt)
{
    DecoratedBox scene;
    scene.decorator->setFocused(true);
    const QImage image = scene.shot();
    const QColor ring = scene.ringOverBackground();

    // The ring: width 3 at offset 3, so the three pixels just outside the box on each side.
    for (int x : { 37, 38, 39 })
        EXPECT_TRUE(colourNear(image, QPoint(x, 56), ring)) << "left band";
    for (int x : { 140, 141, 142 })
        EXPECT_TRUE(colourNear(image, QPoint(x, 56), ring)) << "right band";
    for (int y : { 37, 38, 39 })
        EXPECT_TRUE(colourNear(image, QPoint(90, y), ring)) << "top band";
    for (int y : { 72, 73, 74 })
        EXPECT_TRUE(colourNear(image, QPoint(90, y), ring)) << "bottom band";
    EXPECT_TRUE(colourNear(image, QPoint(36, 56), scene.background())) << "nothing beyond the ring";
    EXPECT_TRUE(colourNear(image, QPoint(90, 35), scene.background()));

    // The box itself: border in the input colour, fill in muted.
    EXPECT_TRUE(colourNear(image, QPoint(40, 56), scene.theme.colorScheme().input.toQColor()));
    EXPECT_TRUE(colourNear(image, QPoint(90, 56), scene.theme.colorScheme().muted.toQColor()));
}

TEST(paint, UnfocusedDecoratorHasNoRingAndFocusChangesRepaintIt)
{
    DecoratedBox scene(Brightness::dark);
    EXPECT_TRUE(colourNear(scene.shot(), QPoint(38, 56), scene.background()));
    scene.decorator->setFocused(true);
    EXPECT_TRUE(colourNear(scene.shot(), QPoint(38, 56), scene.ringOverBackground()));
    scene.decorator->setFocused(false);
    EXPECT_TRUE(colourNear(scene.shot(), QPoint(38, 56), scene.background()));
}

TEST(paint, DisabledSecondaryBorderPaintsNoRingAndReservesNothing)
{
    DecoratedBox scene;
    TovrilDecoration decoration = *scene.decorator->decoration();
    decoration.disableSecondaryBorder = true;
    scene.decorator->setDecoration(decoration);
    scene.decorator->setFocused(true);
    EXPECT_TRUE(colourNear(scene.shot(), QPoint(38, 56), scene.background()));
    EXPECT_EQ(scene.decorator->boxRect(), QRectF(0, 0, 100, 32));

    // A secondary border with padding reserves that room inside the widget.
    decoration.disableSecondaryBorder = false;
    decoration.secondaryFocusedBorder = TovrilBorder::all(
        { .color = Color(0xFFFF0000), .width = 2, .padding = Insets::all(4), .offset = 0 });
    scene.decorator->setDecoration(decoration);
    EXPECT_EQ(scene.decorator->boxRect(), QRectF(4, 4, 92, 24));
    const QImage image = scene.shot();
    // Merged over the theme's ring it keeps that ring's rounded corners; along the top edge the
    // 2 px band lies over the box's own edge, since the offset is 0.
    EXPECT_TRUE(colourNear(image, QPoint(90, 44), QColor(255, 0, 0)));
    EXPECT_TRUE(colourNear(image, QPoint(90, 45), QColor(255, 0, 0)));
    EXPECT_TRUE(colourNear(image, QPoint(90, 42), scene.background()));
}

TEST(paint, RingStaysAboveLaterSiblingsAndInsideScrollViewports)
{
    DecoratedBox scene;
    scene.decorator->setFocused(true);
    // A sibling added later that covers the ring's area does not cover the ring.
    auto* cover = new QWidget(&scene.window);
    cover->setGeometry(0, 0, 39, 120);
    cover->setAutoFillBackground(true);
    cover->show();
    EXPECT_TRUE(colourNear(scene.shot(), QPoint(38, 56), scene.ringOverBackground()));

    // Inside a scroll view, the part of the ring outside the viewport is cut off.
    QWidget window;
    window.resize(200, 200);
    window.setAutoFillBackground(true);
    const TovrilThemeData theme = referenceThemeData(Brightness::light);
    new TovrilThemeScope(&window, theme);
    auto* area = new QScrollArea(&window);
    area->setGeometry(20, 20, 160, 100);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->resize(160, 300);
    auto* decorator = new TovrilDecorator(content);
    decorator->setGeometry(20, 0, 100, 32);
    decorator->setFocused(true);
    area->setWidget(content);
    window.show();
    const QImage image = window.grab().toImage();
    const QColor ring = over((*theme.decoration().secondaryFocusedBorder->top->color).toQColor(),
        theme.colorScheme().background.toQColor());
    EXPECT_TRUE(colourNear(image, QPoint(38, 40), ring)) << "left band inside the viewport";
    EXPECT_TRUE(colourNear(image, QPoint(80, 18), theme.colorScheme().background.toQColor()))
        << "top band lies above the viewport";
}

} // namespace
} // namespace tovril
