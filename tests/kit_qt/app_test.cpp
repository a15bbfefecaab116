/*
 * Builds the application root around an empty home page and checks what a page inside it sees, how
 * it is painted and how routes come and go. AppScene supplies the virtual ticker and a desktop
 * brightness set by hand. The root chooses a theme from the mode and that brightness, animates
 * towards it and passes it down to the page, which the tests look up from home. The navigator
 * tests push and pop pages in the same scene; they advance the ticker to finish fades and let
 * deferred deletes run where objects have to be gone.
 */
#include "packages/tovril/src/app/scroll_behavior.h"
#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/utils/mouse_area.h"
#include "packages/tovril/src/widgets/sonner.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "packages/tovril/src/widgets/toaster.h"
#include "packages/tovril/src/widgets/toolkit_theme.h"
#include "tests/kit_qt/pixel_support.h"

#include <QDBusConnection>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovril {
namespace {

using namespace std::chrono_literals;

// A root with a test ticker and a desktop appearance the test sets.
struct AppScene {
    // The member order matters: the app holds pointers to the ticker and the appearance, and as
    // the last member it is destroyed first, while both are still alive.
    TestTicker ticker;
    ScopedTicker scoped { ticker };
    // The name belongs to no open connection, so no setting of the real desktop arrives and the
    // brightness comes from the override alone.
    PlatformAppearance appearance { QDBusConnection(QStringLiteral("tovril-no-bus")) };
    // A guarded pointer: the page belongs to the app's widget tree and the pointer turns null when
    // the page is deleted.
    QPointer<QWidget> home;
    std::unique_ptr<TovrilApp> app;

    explicit AppScene(ThemeMode mode, Brightness desktop = Brightness::light, TovrilAppOptions options = {})
    {
        // Set before the app is built, so that the first theme is already chosen by this
        // brightness.
        appearance.setBrightnessOverride(desktop);
        options.themeMode = mode;
        options.appearance = &appearance;
        options.ticker = &ticker;
        // The default home captures this, so a scene has to stay at its address. A caller that
        // passes a home of its own leaves the home member null, and shown() then has nothing to
        // look up from.
        if (!options.home)
            options.home = [this] { return home = new QWidget; };
        app = std::make_unique<TovrilApp>(
            referenceThemeData(Brightness::light), referenceThemeData(Brightness::dark), std::move(options));
        app->resize(320, 240);
    }
    // Reads the theme from the page's position in the tree, so it gives what the page inherits,
    // and during a change that is the interpolated theme.
    [[nodiscard]] Brightness shown() const { return TovrilTheme::of(home).brightness(); }
};

TEST(app_root, ThemeModeSelectsTheThemeAndFollowsTheDesktopOnlyInSystemMode)
{
    struct Case {
        ThemeMode mode;
        Brightness desktop;
        Brightness expected;
    };
    const Case cases[] = {
        { ThemeMode::system, Brightness::dark, Brightness::dark },
        { ThemeMode::system, Brightness::light, Brightness::light },
        { ThemeMode::light, Brightness::dark, Brightness::light },
        { ThemeMode::dark, Brightness::light, Brightness::dark },
    };
    for (const Case& c : cases) {
        // A new scene for each row, so that the brightness set further down does not carry over
        // into the next case.
        AppScene scene(c.mode, c.desktop);
        EXPECT_EQ(scene.app->theme().brightness(), c.expected);
        EXPECT_EQ(scene.shown(), c.expected) << "the first theme shows without an animation";

        // The desktop switches: only system mode follows.
        const Brightness other = c.desktop == Brightness::dark ? Brightness::light : Brightness::dark;
        scene.appearance.setBrightnessOverride(other);
        // The theme change takes 200 ms, so one advance of that length brings the page to the
        // final theme. In system mode a dark desktop that turns light has to end at light.
        scene.ticker.advance(200ms);
        EXPECT_EQ(scene.shown(), c.mode == ThemeMode::system ? other : c.expected);
    }
}

TEST(app_root, ADarkThemeGivenAsAFunctionIsMadeOnceWhenFirstSelected)
{
    for (const Brightness desktop : { Brightness::light, Brightness::dark }) {
        TestTicker ticker;
        ScopedTicker scoped { ticker };
        PlatformAppearance appearance { QDBusConnection(QStringLiteral("tovril-no-bus")) };
        appearance.setBrightnessOverride(desktop);
        QPointer<QWidget> home;
        int made = 0;
        TovrilApp app(referenceThemeData(Brightness::light),
            [&made] {
                // Counts the calls of the function, which stands in the place where other tests
                // pass a finished dark theme.
                ++made;
                return referenceThemeData(Brightness::dark);
            },
            { .themeMode = ThemeMode::system,
                .home = [&home] { return home = new QWidget; },
                .appearance = &appearance,
                .ticker = &ticker });
        EXPECT_EQ(made, desktop == Brightness::dark ? 1 : 0) << "made only when it is the one shown";
        EXPECT_EQ(TovrilTheme::of(home).brightness(), desktop);

        // Dark comes twice, with light in between. Starting from light, the first dark makes the
        // theme and the second has to reuse it; starting from dark, it was already made at
        // construction.
        for (const Brightness next : { Brightness::dark, Brightness::light, Brightness::dark }) {
            appearance.setBrightnessOverride(next);
            ticker.advance(200ms);
            EXPECT_EQ(TovrilTheme::of(home).brightness(), next);
        }
        EXPECT_EQ(made, 1) << "made once, then kept";
        // The sequence ends on dark, so the theme the app now holds has to equal the one the
        // function returned.
        EXPECT_EQ(app.theme(), referenceThemeData(Brightness::dark));
    }
}

TEST(app_root, ThemeChangeAnimatesLinearlyOver200ms)
{
    AppScene scene(ThemeMode::system, Brightness::light);
    const TovrilColorScheme light = referenceThemeData(Brightness::light).colorScheme();
    const TovrilColorScheme dark = referenceThemeData(Brightness::dark).colorScheme();
    scene.appearance.setBrightnessOverride(Brightness::dark);
    // A frame without any time passing comes first, so that the 50 ms after it count as 50/200 =
    // 0.25 of the change.
    scene.ticker.frame();
    scene.ticker.advance(50ms);
    // A quarter of the time has to give exactly a quarter of the way between the two backgrounds.
    // An eased curve would give another colour here.
    EXPECT_EQ(TovrilTheme::of(scene.home).colorScheme().background,
        Color::lerp(light.background, dark.background, 0.25));
    EXPECT_EQ(scene.home->palette().color(QPalette::Window),
        Color::lerp(light.background, dark.background, 0.25).toQColor())
        << "the palette of plain widgets moves with the theme";
    // 50 and 150 make up the full 200 ms, so the shown colours have to be those of the dark theme
    // itself, with no remainder from the interpolation.
    scene.ticker.advance(150ms);
    EXPECT_EQ(TovrilTheme::of(scene.home).colorScheme().background, dark.background);
    EXPECT_EQ(TovrilTheme::of(scene.home).brightness(), Brightness::dark);

    // Default text and icons take the foreground of the theme shown.
    EXPECT_EQ(Scope<DefaultTextStyle>::of(scene.home).style.color, dark.foreground);
}

TEST(app_root, PageWrapperColourAndBuilder)
{
    {
        AppScene scene(ThemeMode::dark);
        scene.app->show();
        const QImage image = scene.app->grab().toImage();
        EXPECT_TRUE(test::colourNear(
            image, QPoint(5, 5), referenceThemeData(Brightness::dark).colorScheme().background.toQColor()));
        // No builder: the page stack inside the toaster and the sonner.
        auto* toaster = qobject_cast<TovrilToaster*>(scene.app->appBuilder()->content());
        // The chain is followed one level at a time: the content is the toaster, its child the
        // sonner, and the child of that the navigator. The assertions stop the test before a null
        // pointer is used for the next step.
        ASSERT_NE(toaster, nullptr);
        auto* sonner = qobject_cast<TovrilSonner*>(toaster->child());
        ASSERT_NE(sonner, nullptr);
        EXPECT_EQ(sonner->child(), scene.app->navigator());
        // The same two objects have to be found by a lookup from the page, since that is how a
        // widget deep in the tree reaches them.
        EXPECT_EQ(TovrilToaster::maybeOf(scene.home), toaster);
        EXPECT_EQ(TovrilSonner::maybeOf(scene.home), sonner);
        // Fully transparent is a colour like any other and has to be kept; it must not be taken
        // for unset and replaced by the theme's background.
        scene.app->setBackgroundColor(Color(0x00000000));
        EXPECT_EQ(scene.app->appBuilder()->effectiveColor().toQColor().alpha(), 0);
    }
    {
        TovrilAppOptions options;
        // A null result falls back to the page as it would be without a builder, so the toaster is
        // still the content.
        options.builder = [](QWidget*, QWidget*) -> QWidget* { return nullptr; };
        AppScene scene(ThemeMode::light, Brightness::light, std::move(options));
        EXPECT_NE(qobject_cast<TovrilToaster*>(scene.app->appBuilder()->content()), nullptr)
            << "a builder returning none";
    }
    {
        QPointer<QWidget> handed;
        TovrilAppOptions options;
        options.builder = [&](QWidget*, QWidget* page) -> QWidget* {
            handed = page;
            auto* frame = new QWidget;
            auto* column = new QVBoxLayout(frame);
            // The top margin pushes the page down by 24 pixels. The navigator then sits at exactly
            // (0, 24), so the toaster and the sonner around it add no offset of their own.
            column->setContentsMargins(0, 24, 0, 0);
            column->addWidget(page);
            return frame;
        };
        options.backgroundColor = Color(0xFF112233);
        AppScene scene(ThemeMode::light, Brightness::light, std::move(options));
        scene.app->show();
        EXPECT_NE(qobject_cast<TovrilToaster*>(handed.data()), nullptr)
            << "the builder gets the wrapped page";
        EXPECT_EQ(scene.app->navigator()->mapTo(scene.app.get(), QPoint(0, 0)), QPoint(0, 24));
        // The point lies in the 24-pixel strip above the page, where the frame paints nothing
        // itself and the given background shows through.
        EXPECT_TRUE(test::colourNear(scene.app->grab().toImage(), QPoint(5, 5), QColor(0x11, 0x22, 0x33)));
    }
}

TEST(app_root, WhatLiesBelowTheBoxIsPaintedOnlyWhereTheBoxLetsItShow)
{
    // The window the root fills; it counts what it is asked to paint.
    class Below final : public QWidget {
    public:
        int painted = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++painted; }
    };
    AppScene scene(ThemeMode::light);
    Below below;
    below.resize(320, 240);
    // The window becomes the parent and with that the owner, so the smart pointer has to let go or
    // the app would be deleted twice. The window is declared after the scene and goes first, which
    // deletes the app while its ticker and appearance still exist.
    TovrilApp* app = scene.app.release();
    app->setParent(&below);
    app->setGeometry(below.rect());
    below.show();
    // Handles the paints caused by showing the window now, so that they do not fall into the
    // counts below.
    QApplication::processEvents();

    // repaint() paints before it returns, so the count belongs to this call alone. Qt paints what
    // lies below a widget when that widget is not opaque, which makes the counter a test of
    // opacity.
    const auto belowPaintedFor = [&] {
        below.painted = 0;
        app->appBuilder()->repaint();
        return below.painted;
    };
    EXPECT_EQ(belowPaintedFor(), 0) << "the theme's opaque background covers the window";
    app->setBackgroundColor(Color(0x80112233));
    EXPECT_GT(belowPaintedFor(), 0) << "a translucent colour lies over what the window paints";
    app->setBackgroundColor(Color(0xFF112233));
    EXPECT_EQ(belowPaintedFor(), 0);
    // Clearing the colour goes back to the theme's background, which is opaque, so the window
    // below is again left out.
    app->setBackgroundColor(std::nullopt);
    EXPECT_EQ(belowPaintedFor(), 0);
    EXPECT_TRUE(test::colourNear(below.grab().toImage(), QPoint(5, 5),
        referenceThemeData(Brightness::light).colorScheme().background.toQColor()));
}

TEST(app_root, RootInstallsThePointerServicesAndTheToolkitLook)
{
    AppScene scene(ThemeMode::light);
    // Each lookup starts at the page and has to end at the object the root itself holds, not at a
    // second instance.
    EXPECT_EQ(TovrilMouseAreaSurface::maybeOf(scene.home), scene.app->mouseAreaSurface());
    EXPECT_EQ(TovrilMouseCursorProvider::maybeOf(scene.home), scene.app->cursorProvider()->controller());
    EXPECT_EQ(TovrilApp::maybeOf(scene.home), scene.app.get());

    const TovrilThemeData light = referenceThemeData(Brightness::light);
    const TovrilToolkitTheme toolkit = tovrilToolkitThemeFrom(light);
    EXPECT_EQ(toolkit.cursorColor, light.colorScheme().primary);
    EXPECT_EQ(toolkit.scrollbar.thickness, 8);
    EXPECT_EQ(toolkit.scrollbar.thumbColor, light.colorScheme().border);
    EXPECT_EQ(toolkit.dividerColor, light.separatorTheme().color.value());
    EXPECT_EQ(toolkit.selectionColor, light.colorScheme().selection);

    // Plain scroll bars: 8 px, a round thumb in the border colour 1 px from the edges.
    auto* bar = new QScrollBar(Qt::Vertical, scene.home);
    // The thumb's share is page / (range + page) = 100/200, so half of the 200-pixel bar. At value
    // 0 it reaches from about y 10 to 110, which puts y 40 on the thumb and y 160 on the track.
    bar->setRange(0, 100);
    bar->setPageStep(100);
    // With x at 10 and a width of 8, the column x 10 is the margin of one pixel and x 14 lies in
    // the thumb.
    bar->setGeometry(10, 10, bar->sizeHint().width(), 200);
    auto* divider = new QFrame(scene.home);
    divider->setFrameShape(QFrame::HLine);
    // A height of 9 from y 10 puts the middle row at y 14; y 12 is inside the frame but off the
    // line.
    divider->setGeometry(40, 10, 100, 9);
    scene.app->show();
    EXPECT_EQ(bar->sizeHint().width(), 8);
    const QImage image = scene.app->grab().toImage();
    const QColor border = light.colorScheme().border.toQColor();
    const QColor background = light.colorScheme().background.toQColor();
    EXPECT_TRUE(test::colourNear(image, QPoint(14, 40), border)) << "the thumb covers the upper half";
    EXPECT_TRUE(test::colourNear(image, QPoint(10, 40), background)) << "the margin stays clear";
    EXPECT_TRUE(test::colourNear(image, QPoint(14, 160), background)) << "the track stays clear";
    EXPECT_TRUE(test::colourNear(image, QPoint(90, 14), border)) << "the divider's line";
    EXPECT_TRUE(test::colourNear(image, QPoint(90, 12), background));
}

TEST(app_root, ScrollAreasGetTheThinBarWhileScrollingAndNoneHorizontally)
{
    AppScene scene(ThemeMode::light);
    auto* area = new QScrollArea(scene.home);
    area->setGeometry(0, 0, 200, 150);
    auto* content = new QWidget;
    content->setFixedSize(400, 1000);
    area->setWidget(content);
    auto* own = new QScrollArea(scene.home);
    // Opts this area out before the window is shown, so it serves as the counterexample that gets
    // no thin bar.
    keepOwnScrollBars(own);
    own->setGeometry(210, 0, 100, 100);
    scene.app->show();

    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "no bar on the horizontal axis";
    EXPECT_EQ(TovrilThinScrollBar::of(own), nullptr);
    TovrilThinScrollBar* thin = TovrilThinScrollBar::of(area);
    ASSERT_NE(thin, nullptr);
    EXPECT_EQ(thin->opacity(), 0) << "hidden until the view scrolls";

    // Moving the view makes the bar visible at once, without a fade in and without an advance of
    // the ticker.
    area->verticalScrollBar()->setValue(300);
    EXPECT_EQ(thin->opacity(), 1);
    const QRectF thumb = thin->thumbRect();
    EXPECT_DOUBLE_EQ(thumb.width(), 3);
    EXPECT_DOUBLE_EQ(thumb.right(), thin->width()) << "the thumb touches the edge";
    EXPECT_GE(thumb.top(), 3);
    EXPECT_TRUE(thin->mask().contains(thumb.center().toPoint()));
    // The probe has to miss the thumb wherever that is: near the top if the thumb lies lower down,
    // otherwise near the bottom. Outside the mask a widget gets no mouse events.
    EXPECT_FALSE(thin->mask().contains(QPoint(4, thumb.top() > 20 ? 2 : thin->height() - 2)))
        << "beside the thumb the pointer reaches the content";
    // Passes the waiting time first, then a frame to begin the fade, so that the next 125 ms are
    // half of its 250.
    scene.ticker.advance(1200ms);
    scene.ticker.frame();
    scene.ticker.advance(125ms);
    EXPECT_NEAR(thin->opacity(), 0.5, 0.01) << "fades over 250 ms after 1200 ms without scrolling";
    scene.ticker.advance(125ms);
    EXPECT_EQ(thin->opacity(), 0);

    // Dragging the thumb widens it and scrolls.
    area->verticalScrollBar()->setValue(0);
    // The bar had faded out, and setting the value back to 0 moves the view and so brings it up
    // again. The grip is taken while the thumb is still 3 pixels wide and stays inside it when the
    // press widens it to 8.
    const QPoint grip = thin->thumbRect().center().toPoint();
    QTest::mousePress(thin, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(thin->isDragging());
    EXPECT_DOUBLE_EQ(thin->thumbRect().width(), 8);
    // Moves before the release, since it is the move that scrolls; the release at the same point
    // just ends the drag.
    QTest::mouseMove(thin, grip + QPoint(0, 40));
    QTest::mouseRelease(thin, Qt::LeftButton, {}, grip + QPoint(0, 40));
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(thin->isDragging());
}

// Records pushes and pops as "push b over a" and "pop b to a".
struct Recorder : TovrilNavigatorObserver {
    std::vector<QString> log;
    // The first push has no route below it, so a null pointer has to give a readable name instead
    // of being followed.
    static QString nameOf(TovrilRoute* r) { return r ? r->name() : QStringLiteral("none"); }
    void didPush(TovrilRoute* route, TovrilRoute* previous) override
    {
        log.push_back("push " + nameOf(route) + " over " + nameOf(previous));
    }
    void didPop(TovrilRoute* route, TovrilRoute* previous) override
    {
        log.push_back("pop " + nameOf(route) + " to " + nameOf(previous));
    }
};

TEST(navigator, PushAndPopWithObserversResultsAndFades)
{
    Recorder recorder;
    TovrilAppOptions options;
    // The navigator gets a plain pointer, so the recorder is declared before the scene and
    // outlives it.
    options.navigatorObservers = { &recorder };
    options.routes = { { QStringLiteral("/settings"), [] { return new QWidget; } } };
    AppScene scene(ThemeMode::light, Brightness::light, std::move(options));
    scene.app->show();
    TovrilNavigator* navigator = scene.app->navigator();
    TovrilRoute* first = navigator->currentRoute();
    // The home page is pushed like any other route, under the name "/", before the test makes a
    // call of its own.
    EXPECT_EQ(recorder.log, std::vector<QString> { "push / over none" });
    EXPECT_FALSE(navigator->pop()) << "the first route stays";

    TovrilRoute* settings = navigator->pushNamed(QStringLiteral("/settings"));
    ASSERT_NE(settings, nullptr);
    // An unknown name gives null and pushes nothing, so the settings route is still the current
    // one in the next check.
    EXPECT_EQ(navigator->pushNamed(QStringLiteral("/nowhere")), nullptr);
    EXPECT_TRUE(settings->isCurrent());
    EXPECT_TRUE(first->layer()->isVisible()) << "the page below shows while the new one fades in";
    scene.ticker.frame();
    // The entry is over after 300 ms, and only then may the page below be hidden; hiding it sooner
    // would leave the half-faded page over an empty background.
    scene.ticker.advance(300ms);
    EXPECT_FALSE(first->layer()->isVisible()) << "an entered page covers the ones below";
    EXPECT_EQ(TovrilNavigator::maybeOf(settings->layer()->page()), navigator);

    QVariant result;
    // Connected before the pop, because the signal is sent while pop() runs and a later listener
    // would miss it.
    QObject::connect(settings, &TovrilRoute::finished, [&](const QVariant& value) { result = value; });
    QPointer<TovrilRoute> gone(settings);
    EXPECT_TRUE(navigator->pop(42));
    EXPECT_EQ(result.toInt(), 42) << "the result arrives at the pop, before the exit";
    EXPECT_TRUE(first->isCurrent());
    // The first page has to be visible again at once, since the settings page fades out above it.
    EXPECT_TRUE(first->layer()->isVisible());
    EXPECT_EQ(recorder.log.back(), "pop /settings to /");
    scene.ticker.advance(300ms);
    // Deferred deletes wait for an event loop, which this test does not run, so they are sent by
    // hand once the exit has finished.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "the exited route and its layer are gone";
}

TEST(navigator, GuardsPopUntilFirstAndEscape)
{
    AppScene scene(ThemeMode::light);
    scene.app->show();
    // Focus works in the active window alone, and a test cannot count on the window system to
    // activate it.
    QApplication::setActiveWindow(scene.app.get());
    TovrilNavigator* navigator = scene.app->navigator();
    struct Dismissible : TovrilPageRoute {
        using TovrilPageRoute::TovrilPageRoute;
        // A route decides for itself what a dismissal means. This one pops with a result, which
        // lets the test tell a dismissal from a plain pop.
        bool handleDismiss() override { return navigator()->pop(QStringLiteral("dismissed")); }
    };
    auto* a = navigator->push(new TovrilPageRoute([] { return new QWidget; }, QStringLiteral("a")));
    auto* b = navigator->push(new Dismissible([] { return new QWidget; }, QStringLiteral("b")));
    bool busy = true;
    // The guard holds a reference to busy, so changing the variable later changes the answer
    // without setting a new guard.
    b->setPopGuard([&] { return !busy; });
    EXPECT_FALSE(navigator->maybePop()) << "a busy route refuses";
    EXPECT_TRUE(b->isCurrent());
    busy = false;
    QVariant bResult;
    QObject::connect(b, &TovrilRoute::finished, [&](const QVariant& v) { bResult = v; });
    // Checked first because the key below is sent to this widget, and a null target would end the
    // test badly.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(b->layer()->isAncestorOf(QApplication::focusWidget()) || b->layer()->hasFocus())
        << "the focus moved into the new route";
    // The key goes to the focused widget inside the top route and has to find its way from there
    // to the route's handleDismiss().
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(bResult.toString(), QStringLiteral("dismissed"));
    EXPECT_TRUE(a->isCurrent());
    EXPECT_EQ(QApplication::focusWidget(), a->layer()) << "the focus returns to the uncovered route";
    QTest::keyClick(navigator, Qt::Key_Escape);
    EXPECT_TRUE(a->isCurrent()) << "a plain page is not dismissed by Escape";

    navigator->push(new TovrilPageRoute([] { return new QWidget; }, QStringLiteral("c")));
    navigator->popUntilFirst();
    // Both a and c are gone from the list right after the call, although no time has passed for
    // their exits: three routes become one.
    EXPECT_EQ(navigator->routes().size(), 1U);
    EXPECT_TRUE(navigator->routes().front()->isFirst());
}

TEST(navigator, NestedNavigatorsAndRouteOverlays)
{
    AppScene scene(ThemeMode::light);
    scene.app->show();
    auto* nested = new TovrilNavigator(scene.home);
    nested->setGeometry(40, 30, 200, 150);
    QPointer<QWidget> inner;
    nested->push(new TovrilPageRoute([&] { return inner = new QWidget; }));
    nested->show();
    EXPECT_EQ(TovrilNavigator::maybeOf(inner), nested);
    // With true the lookup goes past the nearest navigator to the outermost one, which here is the
    // app's own.
    EXPECT_EQ(TovrilNavigator::maybeOf(inner, true), scene.app->navigator());

    // Overlay entries sit above their route's page and inherit from their owner.
    TovrilOverlay* overlay = TovrilOverlay::maybeOf(scene.home);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay, scene.app->navigator()->currentRoute()->overlay());
    EXPECT_EQ(TovrilOverlay::maybeOf(inner), nested->currentRoute()->overlay());
    // rootOf skips the nested route's overlay in the same way and gives the overlay of the page
    // that holds the nested navigator.
    EXPECT_EQ(TovrilOverlay::rootOf(inner), overlay);
    auto* panel = new QWidget;
    // The second argument is the owner. As a widget the panel belongs to the outer overlay's host,
    // but inherited lookups have to continue from inner, so it still finds the nested navigator.
    overlay->insert(panel, inner);
    EXPECT_EQ(panel->parentWidget(), overlay->host());
    EXPECT_EQ(overlay->entries(), std::vector<QWidget*> { panel });
    EXPECT_EQ(TovrilNavigator::maybeOf(panel), nested) << "the panel looks up through its owner";
    // Qt keeps sibling widgets in stacking order, the topmost last, so a higher index means that
    // the panel lies above the page.
    const QObjectList& siblings = overlay->host()->children();
    EXPECT_GT(siblings.indexOf(panel), siblings.indexOf(scene.home)) << "stacked above the page";
}

} // namespace
} // namespace tovril
