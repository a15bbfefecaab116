/*
 * Checks how pointer events on a surface become enter and exit callbacks on the areas registered
 * with it, and how nested widgets settle on a cursor. AreaScene puts the surface on the scene's
 * root and records the callbacks by area name, so a test moves the pointer and then reads the
 * record. Areas join the surface only once they are laid out, which is why the tests show the
 * scene before sending events. The cursor test uses a plain PointerScene with a cursor provider in
 * place of the surface.
 */
#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/utils/mouse_area.h"
#include "tests/kit_qt/pointer_support.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace tovril {
namespace {

using test::PointerScene;

// A surface over a window with areas whose last crossing is recorded.
struct AreaScene : PointerScene {
    TovrilMouseAreaSurface* surface = new TovrilMouseAreaSurface(&root);
    // Holds just the latest crossing for each name. A repeated enter leaves it unchanged, so
    // repeats can be seen only in the enters count.
    std::map<QString, QString> last;
    std::map<QString, int> enters;

    // Without a parent the widget goes straight onto the root, and without a group the area is
    // judged on its own. The TovrilMouseArea is not returned; tests that need it look it up with
    // findChild on the widget. The callbacks write into this scene, so it has to outlive them.
    QWidget* area(const QString& name, QRect geometry, TovrilGroupId group = {}, QWidget* parent = nullptr)
    {
        auto* w = new QWidget(parent ? parent : &root);
        w->setGeometry(geometry);
        new TovrilMouseArea(
            w, std::move(group),
            [this, name](const TovrilPointerCrossing&) {
                last[name] = "enter";
                ++enters[name];
            },
            [this, name](const TovrilPointerCrossing&) { last[name] = "exit"; });
        return w;
    }
};

TEST(mouse_area, GroupedAreasInDifferentLayersEnterTogether)
{
    AreaScene scene;
    const TovrilGroupId group = groupIdFor(&scene);
    QWidget* trigger = scene.area("trigger", { 10, 10, 60, 30 }, group);
    auto* overlayLayer = new QWidget(&scene.root);
    overlayLayer->setGeometry(0, 100, 400, 300);
    // In root coordinates the panel covers y 110 to 209 and the trigger y 10 to 39. They do not
    // overlap, so only the shared group can make them enter together.
    QWidget* panel = scene.area("panel", { 10, 10, 150, 100 }, group, overlayLayer);
    QWidget* loner = scene.area("loner", { 250, 10, 60, 30 });
    QWidget* plain = new QWidget(&scene.root);
    plain->setGeometry(250, 250, 60, 60);
    scene.show();
    EXPECT_EQ(scene.surface->registeredAreas().size(), 3U);

    QTest::mouseMove(panel, QPoint(20, 20));
    // The loner reports an exit although no step has put the pointer on it: exits are sent to
    // areas outside the event, not just to those that were entered.
    EXPECT_EQ(scene.last,
        (std::map<QString, QString> { { "panel", "enter" }, { "trigger", "enter" }, { "loner", "exit" } }));
    QTest::mouseMove(trigger, QPoint(5, 5));
    EXPECT_EQ(scene.last["panel"], "enter") << "the panel stays entered over its trigger";
    QTest::mouseMove(loner, QPoint(5, 5));
    EXPECT_EQ(scene.last,
        (std::map<QString, QString> { { "panel", "exit" }, { "trigger", "exit" }, { "loner", "enter" } }));
    // The count so far is kept, and only the increase caused by the next move is checked.
    const int lonerEnters = scene.enters["loner"];
    QTest::mouseMove(loner, QPoint(9, 9));
    EXPECT_EQ(scene.enters["loner"], lonerEnters + 1) << "every event repeats the enter";
    // This widget has no area, so the exit does not depend on another area being entered.
    QTest::mouseMove(plain, QPoint(5, 5));
    EXPECT_EQ(scene.last["loner"], "exit");
}

TEST(mouse_area, HeldPointerIsJudgedByWhatWasPressed)
{
    AreaScene scene;
    QWidget* a = scene.area("a", { 10, 10, 60, 60 });
    QWidget* b = scene.area("b", { 200, 10, 60, 60 });
    scene.show();
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(scene.last["a"], "enter");
    QTest::mouseMove(b, QPoint(5, 5));
    EXPECT_EQ(scene.last["a"], "enter") << "dragged out, the pressed area stays entered";
    EXPECT_EQ(scene.last["b"], "exit");
    // The release still belongs to the press: although it lands on b, a stays entered until the
    // next move.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(scene.last["a"], "enter");
    QTest::mouseMove(b, QPoint(6, 6));
    EXPECT_EQ(scene.last["a"], "exit") << "after the release the pointer is judged where it is";
    EXPECT_EQ(scene.last["b"], "enter");
}

TEST(mouse_area, RegistrationFollowsLayoutGroupsAndLifetime)
{
    AreaScene scene;
    QWidget* first = scene.area("first", { 0, 0, 10, 10 }, QStringLiteral("g"));
    QWidget* second = scene.area("second", { 20, 0, 10, 10 }, QStringLiteral("g"));
    EXPECT_TRUE(scene.surface->registeredAreas().empty()) << "areas register at their first layout";
    scene.show();
    auto names = [&] {
        std::vector<QWidget*> targets;
        for (TovrilMouseArea* area : scene.surface->registeredAreas())
            targets.push_back(area->target());
        return targets;
    };
    EXPECT_EQ(names(), (std::vector<QWidget*> { first, second }));
    first->resize(12, 12);
    EXPECT_EQ(names(), (std::vector<QWidget*> { second, first })) << "a layout moves the area to the end";
    // Registering again after the resize does not add the area to its group a second time.
    EXPECT_EQ(scene.surface->group(QStringLiteral("g")).size(), 2U);

    auto* firstArea = first->findChild<TovrilMouseArea*>();
    firstArea->setGroupId(QStringLiteral("h"));
    auto* secondArea = second->findChild<TovrilMouseArea*>();
    secondArea->setGroupId(QStringLiteral("h"));
    EXPECT_TRUE(scene.surface->group(QStringLiteral("g")).empty());
    // Moving the first area leaves g with one member and moving the second leaves it with none, so
    // h is the one group that remains.
    EXPECT_EQ(scene.surface->groupCount(), 1) << "an emptied group is removed";
    delete second;
    EXPECT_EQ(names(), std::vector<QWidget*> { first });

    // An exit handler that closes another area (a sub-menu) during the same event.
    QWidget* closer = scene.area("closer", { 100, 100, 20, 20 });
    QPointer<QWidget> closed = scene.area("closed", { 130, 100, 20, 20 });
    // A child added to a window that is already visible stays hidden until shown, and a hidden
    // area would not be registered.
    closer->show();
    closed->show();
    // Replaces the recording handler, so the closer no longer writes to the record. The handler
    // may run again later: the QPointer is null by then, and deleting null does nothing.
    closer->findChild<TovrilMouseArea*>()->setOnExit(
        [&](const TovrilPointerCrossing&) { delete closed.data(); });
    // Drops what was recorded while the areas were set up, so an entry found after the move could
    // only come from a callback made during it. The check uses count() because operator[] would
    // insert the name.
    scene.last.erase("closed");
    QTest::mouseMove(first, QPoint(2, 2));
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(scene.last.count("closed"), 0U) << "the closed area hears nothing more";
    first->hide();
    EXPECT_FALSE(firstArea->isRegistered()) << "a hidden area leaves the surface";
    EXPECT_EQ(names(), std::vector<QWidget*> { closer });
}

TEST(mouse_area, EventsOutsideTheSurfaceChangeNothing)
{
    AreaScene scene;
    QWidget* a = scene.area("a", { 10, 10, 60, 60 });
    scene.show();
    // A separate top-level window: its events do not pass through the scene's root, where the
    // surface sits.
    QWidget other;
    other.setGeometry(600, 50, 100, 100);
    other.show();
    QTest::mouseMove(a, QPoint(5, 5));
    EXPECT_EQ(scene.last["a"], "enter");
    QTest::mouseMove(&other, QPoint(5, 5));
    EXPECT_EQ(scene.last["a"], "enter") << "a pointer elsewhere never reaches the surface: no exit";
}

TEST(mouse_area, SharedCursorTheDeepestAreaThatSetsOneWins)
{
    PointerScene scene;
    auto* provider = new TovrilMouseCursorProvider(&scene.root);
    auto* outer = new QWidget(&scene.root);
    outer->setGeometry(0, 0, 300, 300);
    auto* middle = new QWidget(outer);
    middle->setGeometry(10, 10, 200, 200);
    auto* inner = new QWidget(middle);
    inner->setGeometry(10, 10, 100, 100);
    new TovrilGestureDetector(outer, { .cursor = MouseCursor::click });
    new TovrilGestureDetector(middle, { .cursor = MouseCursor::deferring });
    auto* innerDetector = new TovrilGestureDetector(inner, { .cursor = MouseCursor::forbidden });
    scene.show();

    EXPECT_EQ(TovrilMouseCursorProvider::maybeOf(inner), provider->controller());
    EXPECT_EQ(scene.root.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(middle->cursor().shape(), Qt::PointingHandCursor) << "deferring shows the area beneath";
    EXPECT_EQ(inner->cursor().shape(), Qt::ForbiddenCursor);
    // Now both inner and middle defer, so the search goes two levels up to the outer area's click
    // cursor.
    innerDetector->setOptions({ .cursor = MouseCursor::deferring });
    EXPECT_EQ(inner->cursor().shape(), Qt::PointingHandCursor);

    auto* plain = new QWidget(&scene.root);
    plain->setGeometry(320, 0, 50, 50);
    // The plain widget sits beside the outer area, not in it, so it falls back to this shared
    // cursor. The inner one still finds the outer area's cursor first and keeps the hand.
    provider->controller()->setCursor(MouseCursor::text);
    EXPECT_EQ(plain->cursor().shape(), Qt::IBeamCursor) << "the shared cursor shows where nothing sets one";
    EXPECT_EQ(inner->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace
} // namespace tovril
