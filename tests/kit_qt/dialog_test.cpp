/*
 * Opens dialogs through the awaitable show functions inside a whole application root and checks
 * their results, dismissal, layout, animation, blurred backdrop and focus. A scene supplies the
 * application, its navigator and a ticker that tests move by hand. The usual path is to start the
 * call as a task, advance the ticker by the 300 ms of the entry, act on the current route, let the
 * event loop turn and then read the task's outcome. The dialog is pushed during the call, but its
 * result arrives on a later turn, so events have to run between a pop and the check. A popped
 * route lives on until its exit has played.
 */
#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/effect_layer.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/pixel_support.h"
#include "tests/support/tasks.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovril {
namespace {

using namespace std::chrono_literals;

// An application root of a given size with a test ticker and a home page to open dialogs from.
struct DialogScene {
    // The ticker, its scope and the appearance are declared before the application, which is given
    // pointers to them; members are destroyed in reverse order, so the application goes first.
    TestTicker ticker;
    ScopedTicker scoped { ticker };
    // A connection name that was never connected gives a disconnected bus, so the desktop's own
    // appearance setting cannot reach the test.
    PlatformAppearance appearance { QDBusConnection(QStringLiteral("tovril-no-bus")) };
    // Set when the application builds its home page, and null again by itself once the page is
    // deleted.
    QPointer<QWidget> home;
    std::unique_ptr<TovrilApp> app;

    explicit DialogScene(QSize size = QSize(800, 600), ThemeMode mode = ThemeMode::light)
    {
        // Pins the brightness, so a theme mode that follows the platform would not depend on the
        // machine running the test.
        appearance.setBrightnessOverride(Brightness::light);
        TovrilAppOptions options;
        options.themeMode = mode;
        options.appearance = &appearance;
        options.ticker = &ticker;
        // Hands the new page to the application and remembers it in one step. The lambda captures
        // the scene itself, so a scene must not be moved or copied.
        options.home = [this] { return home = new QWidget; };
        app = std::make_unique<TovrilApp>(
            referenceThemeData(Brightness::light), referenceThemeData(Brightness::dark), std::move(options));
        app->resize(size);
        app->show();
        QApplication::processEvents();
    }

    [[nodiscard]] TovrilNavigator* navigator() const { return app->navigator(); }
    // Null when the current route is not a dialog, for example when only the home page is left.
    [[nodiscard]] TovrilDialogRoute* route() const
    {
        return qobject_cast<TovrilDialogRoute*>(navigator()->currentRoute());
    }
    // Null also when the route's content is another widget with the dialog inside it; the
    // placement test finds the dialog itself in that case.
    [[nodiscard]] TovrilDialog* dialog() const
    {
        return route() ? qobject_cast<TovrilDialog*>(route()->content()) : nullptr;
    }
    // Lets queued completions run.
    static void settle()
    {
        // Several rounds, because an event handled in one round can queue another for the next.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            // processEvents() called outside a running loop leaves deleteLater() requests waiting,
            // so they are sent here by hand. Without this a finished route would still look alive.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

// A dialog with a title, a description, a body and two actions that pop with "saved" and none.
QWidget* sampleDialog(QWidget* context, TovrilDialogVariant variant = TovrilDialogVariant::alert)
{
    TovrilDialogArgs args;
    args.variant = variant;
    args.title = QStringLiteral("Save changes?");
    args.description = QStringLiteral("Your edits will be kept.");
    args.child = new TovrilText(QStringLiteral("Body"));
    // The navigator is looked up from the context at the press and not when the button is built.
    // The context therefore has to be a widget inside the navigator that still exists at that
    // time.
    auto* cancel = new TovrilButton({ .variant = TovrilButtonVariant::outline,
                                        .onPressed = [context] { TovrilNavigator::of(context).pop(); } },
        QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* save = new TovrilButton(
        { .onPressed = [context] { TovrilNavigator::of(context).pop(QStringLiteral("saved")); } },
        QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("save"));
    // The order matters to the layout test: the first action, Cancel, is at the left in a row and
    // at the bottom in a column.
    args.actions = { cancel, save };
    return new TovrilDialog(std::move(args));
}

// Clicks whatever widget lies at `at` inside `area`, as the pointer would.
void clickAt(QWidget* area, QPoint at)
{
    // childAt() gives the innermost visible child, or null where there is none, in which case the
    // area itself is clicked. The point is then converted, since a click is given in the target's
    // own coordinates.
    QWidget* target = area->childAt(at);
    if (!target)
        target = area;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(area, at));
}

void click(QWidget* widget, QPoint at = QPoint(-1, -1))
{
    // The point (-1, -1) stands for the centre of the widget and so cannot be clicked itself.
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

TEST(dialog, AwaitedForTheValueItIsPoppedWith)
{
    DialogScene scene;
    auto outcome
        = corvane::test::startTask(showTovrilDialog(scene.home, [](QWidget* c) { return sampleDialog(c); }));
    ASSERT_NE(scene.dialog(), nullptr) << "the dialog is pushed at the call";
    scene.ticker.advance(300ms);
    EXPECT_TRUE(scene.route()->animation()->isCompleted()) << "the entry takes 300 ms";

    // A guarded pointer: it turns null when the route is deleted, which is how the end of its life
    // is seen below.
    QPointer<TovrilRoute> route = scene.route();
    auto* save = scene.dialog()->findChild<TovrilButton*>(QStringLiteral("save"));
    // The press pops the route with "saved", but the task has to wait for the event loop before it
    // learns of it.
    click(save->body());
    EXPECT_FALSE(outcome->finished) << "completion comes on a later turn of the loop";
    DialogScene::settle();
    ASSERT_TRUE(outcome->finished);
    EXPECT_EQ(outcome->take(), std::optional<QVariant>(QStringLiteral("saved")));

    // The exit takes 300 ms more; then the route is gone and the home route is current again.
    EXPECT_EQ(scene.navigator()->routes().size(), 1u);
    EXPECT_FALSE(route.isNull()) << "still playing its exit";
    // The pop took the route off the navigator's list at once, while the object stays for its
    // exit. It goes only after the full 300 ms and the turn that carries out the deletion.
    scene.ticker.advance(300ms);
    DialogScene::settle();
    EXPECT_TRUE(route.isNull()) << "the route and its layer are gone after the exit";

    // The typed form converts the value, and answers none for a value of another kind.
    auto typed = corvane::test::startTask(
        showTovrilDialogFor<QString>(scene.home, [](QWidget* c) { return sampleDialog(c); }));
    // Popped without moving the ticker, so the dialog is still at the start of its entry; the
    // value arrives all the same.
    scene.navigator()->pop(QStringLiteral("done"));
    DialogScene::settle();
    ASSERT_TRUE(typed->finished);
    EXPECT_EQ(typed->take(), std::optional<QString>(QStringLiteral("done")));
}

TEST(dialog, BarrierAndEscapeDismissOnlyWhenDismissible)
{
    for (const bool dismissible : { true, false }) {
        // Each round has its own scene, so no focus or route is left over from the other setting.
        DialogScene scene;
        auto outcome = corvane::test::startTask(showTovrilDialog(
            scene.home, [](QWidget* c) { return sampleDialog(c); }, dismissible));
        scene.ticker.advance(300ms);
        DialogScene::settle();
        TovrilDialogRoute* route = scene.route();
        ASSERT_NE(route, nullptr);

        // A tap on the dialog's own box is no barrier tap.
        click(scene.dialog(), scene.dialog()->boxRect().topLeft() + QPoint(30, 30));
        DialogScene::settle();
        EXPECT_FALSE(outcome->finished);

        // A tap on the barrier, away from the dialog.
        clickAt(route->layer(), QPoint(10, 10));
        DialogScene::settle();
        // One check covers both rounds: a dismissible dialog has ended by now, and the other has
        // not.
        EXPECT_EQ(outcome->finished, dismissible) << "dismissible " << dismissible;
        // The dismissible dialog is already gone, so its round ends here; Escape for that setting
        // is tested with a new dialog after the loop.
        if (dismissible) {
            EXPECT_EQ(outcome->take(), std::nullopt) << "a barrier tap completes without a value";
            continue;
        }
        // Escape, from wherever the focus is inside the dialog.
        QWidget* focus = QApplication::focusWidget();
        // A key can only be sent to an existing widget, so the test stops if nothing has the
        // focus.
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(route->layer()->isAncestorOf(focus)) << "the keyboard goes to the dialog";
        QTest::keyClick(focus, Qt::Key_Escape);
        DialogScene::settle();
        EXPECT_FALSE(outcome->finished) << "not dismissible: Escape does nothing";
        EXPECT_TRUE(route->isCurrent());
        // Not being dismissible holds back only the barrier and Escape. A pop from code still ends
        // the dialog.
        scene.navigator()->pop();
        DialogScene::settle();
        EXPECT_TRUE(outcome->finished);
    }

    DialogScene scene;
    auto outcome
        = corvane::test::startTask(showTovrilDialog(scene.home, [](QWidget* c) { return sampleDialog(c); }));
    DialogScene::settle();
    // The ticker has not moved since the call, so this also shows that Escape works while the
    // entry has yet to play.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    DialogScene::settle();
    ASSERT_TRUE(outcome->finished) << "Escape dismisses a dismissible dialog";
    EXPECT_EQ(outcome->take(), std::nullopt);

    // A pop guard holds the dialog against the barrier and Escape (they ask; they do not force).
    auto guarded
        = corvane::test::startTask(showTovrilDialog(scene.home, [](QWidget* c) { return sampleDialog(c); }));
    // The guard refuses every request to close. The barrier tap asks it and is turned down, while
    // the direct pop further down goes through and delivers its value.
    scene.route()->setPopGuard([] { return false; });
    clickAt(scene.route()->layer(), QPoint(5, 5));
    DialogScene::settle();
    EXPECT_FALSE(guarded->finished);
    scene.navigator()->pop(1);
    DialogScene::settle();
    EXPECT_EQ(guarded->take(), std::optional<QVariant>(1));
}

TEST(dialog, OwnerOrNavigatorGoingAwayEndsTheDialog)
{
    DialogScene scene;
    // A child of the home page, so it can be deleted alone while the page and its navigator stay.
    auto* owner = new QWidget(scene.home);
    // Nothing in this test presses the action, so it turns true only if ending the dialog were to
    // run the button's callback.
    bool pressedAfterwards = false;
    auto outcome = corvane::test::startTask(showTovrilDialog(owner, [&](QWidget*) {
        TovrilDialogArgs args;
        args.title = QStringLiteral("Owned");
        args.child = new TovrilText(QStringLiteral("body"));
        args.actions
            = { new TovrilButton({ .onPressed = [&] { pressedAfterwards = true; } }, QStringLiteral("Go")) };
        return new TovrilDialog(std::move(args));
    }));
    QPointer<TovrilRoute> route = scene.navigator()->currentRoute();
    // The home route and the dialog.
    ASSERT_EQ(scene.navigator()->routes().size(), 2u);
    // The route is off the navigator as soon as the delete returns, with no turn of the loop
    // between. The waiting caller still needs one to hear of it.
    delete owner;
    EXPECT_EQ(scene.navigator()->routes().size(), 1u) << "the dialog is taken off the navigator";
    DialogScene::settle();
    ASSERT_TRUE(outcome->finished);
    EXPECT_EQ(outcome->take(), std::nullopt);
    // Both states are fine: the route may be deleted already or still be playing its exit, as the
    // ticker has not moved.
    EXPECT_TRUE(route.isNull() || route->isPopped());
    EXPECT_FALSE(pressedAfterwards);

    // A dialog under another one is removed from the middle of the stack.
    auto* second = new QWidget(scene.home);
    auto lower
        = corvane::test::startTask(showTovrilDialog(second, [](QWidget* c) { return sampleDialog(c); }));
    auto upper
        = corvane::test::startTask(showTovrilDialog(scene.home, [](QWidget* c) { return sampleDialog(c); }));
    TovrilRoute* top = scene.navigator()->currentRoute();
    // Only the owner of the lower dialog goes. The upper one belongs to the home page and must
    // stay current, with its caller still waiting.
    delete second;
    DialogScene::settle();
    EXPECT_TRUE(lower->finished);
    EXPECT_FALSE(upper->finished);
    EXPECT_EQ(scene.navigator()->currentRoute(), top);
    // The home route and the upper dialog are left.
    EXPECT_EQ(scene.navigator()->routes().size(), 2u);

    // The whole application goes: the awaiting caller still hears the end.
    scene.app.reset();
    // The application pointer is null from here on, so the scene's navigator(), route() and
    // dialog() can no longer be called.
    DialogScene::settle();
    ASSERT_TRUE(upper->finished);
    EXPECT_EQ(upper->take(), std::nullopt);
}

TEST(dialog, NarrowAndWideLayouts)
{
    const TovrilThemeData theme = referenceThemeData(Brightness::light);
    TovrilDialogArgs withActions;
    // Two empty entries are enough: this part only asks for the resolved layout choices, and no
    // buttons are laid out.
    withActions.actions.resize(2);
    const ResolvedDialog wide = resolveDialog(withActions, theme, 640);
    EXPECT_FALSE(wide.narrow) << "exactly sm is wide";
    EXPECT_EQ(wide.actionsDirection, Axis::horizontal);
    EXPECT_EQ(wide.actionsVerticalDirection, VerticalDirection::down);
    EXPECT_EQ(wide.titleAlign, TextAlign::start);
    EXPECT_FALSE(wide.radius.isZero());
    EXPECT_FALSE(wide.stretchActions);
    EXPECT_EQ(wide.constraints.maxWidth, 512);
    // One pixel below the breakpoint: 640 is still wide and 639 is narrow, so the pair pins the
    // comparison as well as the number.
    const ResolvedDialog narrow = resolveDialog(withActions, theme, 639);
    EXPECT_TRUE(narrow.narrow);
    EXPECT_EQ(narrow.actionsDirection, Axis::vertical);
    // A column that runs upwards puts the first action at the bottom, which the laid-out check
    // further down confirms.
    EXPECT_EQ(narrow.actionsVerticalDirection, VerticalDirection::up);
    EXPECT_EQ(narrow.titleAlign, TextAlign::center);
    EXPECT_EQ(narrow.descriptionAlign, TextAlign::center);
    EXPECT_TRUE(narrow.radius.isZero()) << "square corners when narrow";
    EXPECT_TRUE(narrow.stretchActions);
    EXPECT_FALSE(resolveDialog(TovrilDialogArgs {}, theme, 400).stretchActions)
        << "no actions, nothing to stretch";
    // Only the primary record has a close button.
    EXPECT_FALSE(
        resolveDialog(TovrilDialogArgs { .variant = TovrilDialogVariant::alert }, theme, 800).closeIcon);
    const ResolvedDialog primary = resolveDialog(TovrilDialogArgs {}, theme, 800);
    ASSERT_TRUE(primary.closeIcon);
    EXPECT_EQ(primary.closePosition.top, 8);
    EXPECT_EQ(primary.closePosition.right, 8);
    // In right-to-left text the same distance of 8 is measured from the left edge.
    EXPECT_EQ(resolveDialog(TovrilDialogArgs {}, theme, 800, TextDirection::rtl).closePosition.left, 8);

    // Laid out in a route: wide, the box is 512 wide and centred, actions in a row at the end;
    // narrow, it spans the area and the first action lies at the bottom, both full width.
    for (const int width : { 800, 420 }) {
        // 800 lies above the breakpoint of 640 and 420 below it, so the two rounds show both
        // layouts.
        DialogScene scene(QSize(width, 600));
        auto outcome = corvane::test::startTask(
            showTovrilDialog(scene.home, [](QWidget* c) { return sampleDialog(c); }));
        scene.ticker.advance(300ms);
        DialogScene::settle();
        TovrilDialog* dialog = scene.dialog();
        ASSERT_NE(dialog, nullptr);
        // boxRect() is in the dialog's own coordinates, so the dialog's position is added to get
        // the box within its parent.
        const QRect box = dialog->boxRect().translated(dialog->pos());
        auto* cancel = dialog->findChild<TovrilButton*>(QStringLiteral("cancel"));
        auto* save = dialog->findChild<TovrilButton*>(QStringLiteral("save"));
        // The buttons may sit inside nested widgets, so both are mapped to the dialog before they
        // are compared with each other or with the box.
        const QRect cancelRect(cancel->mapTo(dialog, QPoint(0, 0)), cancel->size());
        const QRect saveRect(save->mapTo(dialog, QPoint(0, 0)), save->size());
        if (width == 800) {
            EXPECT_EQ(box.width(), 512);
            // Centred, the box leaves (800 - 512) / 2 = 144 px at each side.
            EXPECT_EQ(box.left(), (800 - 512) / 2);
            EXPECT_EQ(cancelRect.top(), saveRect.top()) << "one row";
            EXPECT_LT(cancelRect.right(), saveRect.left());
            // Both edges are the last column inside their rectangle, so the difference is exactly
            // the padding of 16.
            EXPECT_EQ(saveRect.right(), dialog->boxRect().right() - 16) << "at the end, inside the padding";
            EXPECT_EQ(dialog->closeButton(), nullptr) << "alert dialogs have no close button";
        } else {
            EXPECT_EQ(box.width(), 420);
            EXPECT_GT(cancelRect.top(), saveRect.top()) << "the first action at the bottom";
            // The padding of 16 at each side is taken off: 420 - 32 = 388.
            EXPECT_EQ(cancelRect.width(), dialog->boxRect().width() - 32) << "full width";
            EXPECT_EQ(saveRect.width(), cancelRect.width());
        }
        // Ends the awaited call while the scene still exists, before both go out of scope.
        scene.navigator()->pop();
        DialogScene::settle();
    }
}

TEST(dialog, LongTextsWrapInsideTheBox)
{
    for (const int width : { 800, 420 }) {
        SCOPED_TRACE(width);
        DialogScene scene(QSize(width, 600));
        auto outcome = corvane::test::startTask(showTovrilDialog(scene.home, [](QWidget*) {
            TovrilDialogArgs args;
            args.title = QStringLiteral("Force the migration?");
            args.description = QStringLiteral(
                "The database will be changed to match the project, even where data is lost.");
            auto* body = new TovrilText(QStringLiteral("Tables that no longer exist in the project are "
                                                       "dropped with their rows. This cannot be undone."));
            // The body has to ask for wrapping itself, since it is made here; the title and the
            // description are given to the dialog as plain strings.
            body->setWrap(true);
            body->setObjectName(QStringLiteral("body"));
            args.child = body;
            return new TovrilDialog(std::move(args));
        }));
        scene.ticker.advance(300ms);
        DialogScene::settle();
        TovrilDialog* dialog = scene.dialog();
        ASSERT_NE(dialog, nullptr);
        // The box without its padding of 16 on each side; no text may reach beyond it to the left
        // or right.
        const QRect inner = dialog->boxRect().adjusted(16, 16, -16, -16);
        QList<TovrilText*> texts = dialog->findChildren<TovrilText*>();
        // At least the title, the description and the body.
        ASSERT_GE(texts.size(), 3);
        for (TovrilText* text : texts) {
            // Texts with nothing to show have no meaningful bounds to check.
            if (text->text().isEmpty() || text->width() == 0)
                continue;
            SCOPED_TRACE(text->text().toStdString());
            const QRect shown(text->mapTo(dialog, QPoint(0, 0)), text->size());
            EXPECT_GE(shown.left(), inner.left());
            EXPECT_LE(shown.right(), inner.right()) << "no text runs past the padding";
            // Compares the height a text was given with the height it needs at its actual width;
            // anything less would cut off a line.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line shown";
        }
        auto* body = dialog->findChild<TovrilText*>(QStringLiteral("body"));
        EXPECT_GT(body->height(), body->minimumSizeHint().height()) << "the body wraps onto lines";
        // Narrow, the title's line is centred in the box; wide, it starts at the padding.
        TovrilText* title = texts.front();
        // The first text found is taken to be the title, so this is confirmed before its pixels
        // are measured.
        ASSERT_EQ(title->text(), QStringLiteral("Force the migration?"));
        // The alignment is read from the picture, because the widget's own rectangle may be wider
        // than its letters.
        const QImage image = title->grab().toImage();
        // Both start outside the picture, so if no pixel stands out, first stays above last and
        // the check after the loops fails.
        int first = image.width();
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                // The corner pixel serves as the background. Alpha and grey differences are added,
                // so letters are found on a clear background as well as on an opaque one: black on
                // opaque white gives 0 + 255, well over 100, while faint edge pixels are ignored.
                const QRgb corner = image.pixel(0, 0);
                const QRgb pixel = image.pixel(x, y);
                if (std::abs(qAlpha(pixel) - qAlpha(corner)) + std::abs(qGray(pixel) - qGray(corner)) > 100) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        ASSERT_LT(first, last);
        // Narrow, the empty space at both sides must match within 3 px. In a picture 300 wide with
        // letters from 80 to 219, the left gap is 80 and the right one is 300 - 1 - 219 = 80.
        if (width == 800)
            EXPECT_LE(first, 2);
        else
            EXPECT_NEAR(first, image.width() - 1 - last, 3) << "centred";
        scene.navigator()->pop();
        DialogScene::settle();
    }
}

// A dialog with a wrapped body text; `wrapped` puts it inside a plain widget that keeps its state.
QWidget* growingDialog(TovrilText** body, bool wrapped)
{
    // The body is handed back through the pointer so that a test can change its text later. The
    // dialog takes it as its child, so the pointer must not be used once the dialog is gone.
    TovrilDialogArgs args;
    args.title = QStringLiteral("Starting");
    *body = new TovrilText(QStringLiteral("One line."));
    (*body)->setWrap(true);
    args.child = *body;
    args.actions = { new TovrilButton({}, QStringLiteral("Dismiss")) };
    auto* dialog = new TovrilDialog(std::move(args));
    if (!wrapped)
        return dialog;
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    // Without margins the holder and the dialog have the same size, which the placement checks
    // rely on.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
    return holder;
}

TEST(dialog, PlacedAtItsContentsSizeWheneverTheContentOrTheWindowChanges)
{
    for (const bool wrapped : { false, true }) {
        DialogScene scene(QSize(800, 600));
        // Filled in by the builder when the dialog is made, so it is null until the show call
        // below has run.
        TovrilText* body = nullptr;
        auto outcome = corvane::test::startTask(showTovrilDialog(
            scene.home, [&body, wrapped](QWidget*) { return growingDialog(&body, wrapped); }));
        scene.ticker.advance(300ms);
        DialogScene::settle();
        QWidget* content = scene.route()->content();
        // Wrapped, the route's content is the holder and the dialog has to be searched for inside
        // it; otherwise the content is the dialog.
        auto* dialog = wrapped ? content->findChild<TovrilDialog*>() : qobject_cast<TovrilDialog*>(content);
        ASSERT_NE(dialog, nullptr);
        // Three things must agree: the dialog fills the route's content, it lies where it would
        // place itself in the page, and its height is the one it needs at its width. Together they
        // catch a dialog left at an outdated size or position.
        auto expectPlaced = [&](const char* when) {
            const QWidget* page = content->parentWidget();
            EXPECT_EQ(dialog->size(), content->size()) << when << (wrapped ? ", wrapped" : "");
            EXPECT_EQ(
                QRect(dialog->mapTo(page, QPoint(0, 0)), dialog->size()), dialog->placementIn(page->rect()))
                << when << (wrapped ? ", wrapped" : "");
            EXPECT_EQ(dialog->height(), dialog->heightForWidth(dialog->width()))
                << when << (wrapped ? ", wrapped" : "");
        };
        expectPlaced("shown");
        // The height with the one-line body, to compare with after the text has grown.
        const int shown = dialog->height();

        // A change travels up through the layouts of the parts, one turn of the loop each.
        auto layOut = [] {
            // Ten turns leave room for the change to pass through several nested layouts. The
            // ticker stays still, so the new size cannot depend on an animation.
            for (int turn = 0; turn < 10; ++turn)
                QApplication::processEvents();
        };
        body->setText(QStringLiteral("A body that grows. ").repeated(30));
        layOut();
        expectPlaced("after the body grew");
        EXPECT_GT(dialog->height(), shown + 40);

        // The window goes from 800 to 420 and so crosses the breakpoint of 640 while the dialog is
        // open; the box must change from its fixed width to spanning the window.
        scene.app->resize(420, 600);
        layOut();
        expectPlaced("in a narrow window");
        EXPECT_EQ(dialog->boxRect().width(), 420);
        scene.navigator()->pop();
        DialogScene::settle();
    }
}

TEST(dialog, OfferedMoreThanItsWidestBoxItTakesTheHeightOfThatBox)
{
    DialogScene scene(QSize(800, 600));
    TovrilText* body = nullptr;
    auto outcome = corvane::test::startTask(
        showTovrilDialog(scene.home, [&body](QWidget*) { return growingDialog(&body, false); }));
    // The text is changed straight after the call, with no turn of the loop between. That works
    // because the builder has already run and set body.
    body->setText(QStringLiteral("A body long enough to wrap at the box's width. ").repeated(6));
    scene.ticker.advance(300ms);
    DialogScene::settle();
    TovrilDialog* dialog = scene.dialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog widget is larger than its box by the shadow's margin on both sides. With a margin
    // of 20, for example, the widest useful size would be 512 + 40 = 552.
    const int widest = 512 + 2 * dialog->shadowMargin();
    // The box stops growing at 512, so extra width must not make the text count as having fewer
    // lines.
    EXPECT_EQ(dialog->heightForWidth(1400), dialog->heightForWidth(widest));
    EXPECT_LT(dialog->heightForWidth(widest), dialog->heightForWidth(widest - 200)) << "narrower is taller";
    scene.navigator()->pop();
    DialogScene::settle();
}

// A flat colour that can be changed.
class Swatch final : public QWidget {
public:
    explicit Swatch(QWidget* parent)
        : QWidget(parent)
    {
    }
    void setColour(QColor colour)
    {
        m_colour = colour;
        // This only asks for a repaint; the new colour is drawn when events are next processed, so
        // tests turn the loop after it.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    // The blur test compares its first picture with red, so the starting colour is part of that
    // test.
    QColor m_colour = Qt::red;
};

// A swatch along the left edge of the home page, and a dialog with the default blur over it, in.
auto openOverSwatch(DialogScene& scene, Swatch* swatch)
{
    // At a window width of 800 the dialog's box starts at 144, so a strip 120 wide stays clear of
    // it and only the barrier lies over it.
    swatch->setGeometry(0, 0, 120, 600);
    // A child added to a window that is already shown stays hidden until it is shown itself.
    swatch->show();
    DialogScene::settle();
    auto outcome = corvane::test::startTask(showTovrilDialog(
        scene.home, [](QWidget* c) { return sampleDialog(c, TovrilDialogVariant::primary); }));
    // Plays the whole entry, so the dialog is at rest before a test starts to change the swatch.
    scene.ticker.advance(300ms);
    DialogScene::settle();
    return outcome;
}

TEST(dialog, TheBlurredBackdropFollowsWhatChangesBelow)
{
    DialogScene scene(QSize(800, 600));
    auto* swatch = new Swatch(scene.home);
    auto outcome = openOverSwatch(scene, swatch);
    ASSERT_TRUE(scene.route()->hasBlurLayer());
    // The middle of the 120 by 600 strip, far enough from its edges that the blur mixes in no
    // other colour.
    const QPoint behind(60, 300);
    // Black with an alpha of 0x1A, which is 26 of 255. Over pure red this leaves 255 - 26 = 229 of
    // the red, and the tolerance of 3 covers rounding.
    const QColor barrier(0, 0, 0, 0x1A);
    EXPECT_TRUE(test::colourNear(scene.app->grab().toImage(), behind, test::over(barrier, Qt::red), 3));

    // Something below changes while the dialog rests: within a refresh interval the picture
    // shows it.
    swatch->setColour(Qt::blue);
    // The order matters: this turn paints the new colour below, then the refresh interval passes
    // on the test clock, and the second turn lets the renewed backdrop be drawn.
    QApplication::processEvents();
    scene.ticker.advance(kBackdropRefreshInterval);
    QApplication::processEvents();
    EXPECT_TRUE(test::colourNear(scene.app->grab().toImage(), behind, test::over(barrier, Qt::blue), 3));
    scene.navigator()->pop();
    DialogScene::settle();
}

TEST(dialog, TheBlurredBackdropIsTakenAgainAtABoundedPaceWhileBelowChangesEveryFrame)
{
    DialogScene scene(QSize(800, 600));
    auto* swatch = new Swatch(scene.home);
    auto outcome = openOverSwatch(scene, swatch);
    ASSERT_TRUE(scene.route()->hasBlurLayer());

    // Like a spinner below: a new colour at every frame for about a second.
    const QPoint behind(60, 300);
    const int frames = 60;
    // Together 60 frames of 16 ms make 960 ms on the test clock.
    const Microseconds frame = 16ms;
    // The colour before the first change, so that the first renewed picture is counted too.
    QRgb shown = scene.app->grab().toImage().pixel(behind);
    int pictures = 0;
    for (int i = 1; i <= frames; ++i) {
        // The hue moves on by 6 degrees at each frame, from 6 at the first to 354 at the 59th and
        // 0 at the last. Neighbouring frames always differ, so a renewed backdrop shows up as a
        // changed pixel.
        swatch->setColour(QColor::fromHsv((i * 6) % 360, 255, 255));
        QApplication::processEvents();
        scene.ticker.advance(frame);
        QApplication::processEvents();
        const QRgb now = scene.app->grab().toImage().pixel(behind);
        // The swatch itself changes at every frame, but this pixel changes only when the backdrop
        // is taken again, so counting its changes counts the pictures.
        if (now != shown)
            ++pictures;
        shown = now;
    }
    // The whole intervals that fit into the run, plus one for a picture at its start. If the
    // interval were 100 ms, 960 / 100 would give 9 and the limit would be 10.
    const auto most = int((frames * frame) / kBackdropRefreshInterval) + 1;
    EXPECT_LE(pictures, most) << "taken again at every frame";
    // The lower limit guards the other side: a backdrop that was never renewed would easily pass
    // the check above.
    EXPECT_GE(pictures, most - 2) << "the picture still follows what changes below";
    scene.navigator()->pop();
    DialogScene::settle();
}

TEST(dialog, PrimaryCloseButtonBarrierBlurAndEffects)
{
    DialogScene scene;
    auto outcome = corvane::test::startTask(showTovrilDialog(
        scene.home, [](QWidget* c) { return sampleDialog(c, TovrilDialogVariant::primary); }));
    TovrilDialogRoute* route = scene.route();
    EXPECT_TRUE(route->hasBlurLayer()) << "sigma 2 by default";
    EXPECT_EQ(route->blurSigma(), 2);
    // The colour is written with its alpha first, so this is the same black at 0x1A that the pixel
    // check below uses.
    EXPECT_EQ(route->barrierColor(), Color(0x1A000000));
    // Half of the 300 ms entry. Opacity is then 0.5, and the scale is 0.975, halfway between 0.95
    // and 1.
    scene.ticker.advance(150ms);
    auto* effect = qobject_cast<EffectLayer*>(scene.dialog()->graphicsEffect());
    ASSERT_NE(effect, nullptr) << "the entry runs through an effect";
    EXPECT_NEAR(effect->state().opacity, 0.5, 1e-6);
    EXPECT_NEAR(effect->state().scaleX, 0.975, 1e-6);
    scene.ticker.advance(150ms);
    // The effect must be taken off at the end and not just left at full opacity, so a dialog at
    // rest is painted directly.
    EXPECT_EQ(scene.dialog()->graphicsEffect(), nullptr) << "no effect once entered";

    // The barrier colour over the (white) page, away from the dialog.
    const QImage image = scene.app->grab().toImage();
    EXPECT_TRUE(test::colourNear(image, QPoint(5, 5), test::over(QColor(0, 0, 0, 0x1A), Qt::white)));

    QWidget* close = scene.dialog()->closeButton();
    ASSERT_NE(close, nullptr);
    // Mapped to the dialog, so the button can be measured against the box, 8 px in from its top
    // and right edges.
    const QRect closeRect(close->mapTo(scene.dialog(), QPoint(0, 0)), close->size());
    EXPECT_EQ(closeRect.size(), QSize(20, 20));
    EXPECT_EQ(closeRect.top(), scene.dialog()->boxRect().top() + 8);
    EXPECT_EQ(closeRect.right(), scene.dialog()->boxRect().right() - 8);
    // Clicks are sent to a button's body, so the plain widget is first cast to the button type it
    // has.
    click(static_cast<TovrilButton*>(close)->body());
    DialogScene::settle();
    ASSERT_TRUE(outcome->finished);
    // The close button completes the call without a value, just as a barrier tap does.
    EXPECT_EQ(outcome->take(), std::nullopt);

    // No blur layer with sigma 0; the alert variant's barrier colour is the primary record's.
    auto plain = corvane::test::startTask(showTovrilDialog(
        scene.home, [](QWidget* c) { return sampleDialog(c); }, false, 0.0));
    // The last two arguments of the call above switch off dismissal and set the blur to 0. The new
    // route is current at once, even if the previous dialog is still playing its exit.
    EXPECT_FALSE(scene.route()->hasBlurLayer());
    EXPECT_EQ(scene.route()->barrierColor(), Color(0x1A000000));
    scene.navigator()->pop();
    DialogScene::settle();
}

TEST(dialog, KeepsTheCallersThemeAndCyclesTabInside)
{
    DialogScene scene;
    auto outcome = corvane::test::startTask(showTovrilDialog(scene.home, [](QWidget* c) {
        TovrilDialogArgs args;
        args.title = QStringLiteral("Name");
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        // The object names let the test find the two fields again once the dialog is built.
        for (const char* name : { "first", "second" }) {
            auto* edit = new QLineEdit;
            edit->setObjectName(QString::fromLatin1(name));
            column->addWidget(edit);
        }
        Q_UNUSED(c);
        args.child = body;
        return new TovrilDialog(std::move(args));
    }));
    scene.ticker.advance(300ms);
    DialogScene::settle();
    TovrilDialog* dialog = scene.dialog();
    EXPECT_EQ(TovrilTheme::of(dialog).brightness(), Brightness::light);
    scene.app->setThemeMode(ThemeMode::dark);
    // Gives the application's change of theme time to finish on the test clock before both themes
    // are read.
    scene.ticker.advance(200ms);
    EXPECT_EQ(TovrilTheme::of(dialog).brightness(), Brightness::light) << "an open dialog keeps its theme";
    // The home page proves that the switch really happened; otherwise the dialog's unchanged theme
    // would show nothing.
    EXPECT_EQ(TovrilTheme::of(scene.home).brightness(), Brightness::dark);

    auto* first = dialog->findChild<QLineEdit*>(QStringLiteral("first"));
    auto* second = dialog->findChild<QLineEdit*>(QStringLiteral("second"));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Tab);
    // Which widget comes after the last field is left open, as the dialog may have other controls;
    // it only has to be inside the dialog.
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "Tab stays inside the dialog";
    scene.navigator()->pop();
    DialogScene::settle();
}

// The owner had the keyboard focus when it opened the dialog, and goes away while the dialog is
// open: the focus does not go back to it.
TEST(dialog, FocusedOwnerGoingAwayWhileItsDialogIsOpen)
{
    DialogScene scene;
    auto* owner = new QLineEdit(scene.home);
    // A second field that outlives the owner, to show at the end that typing still works.
    auto* other = new QLineEdit(scene.home);
    owner->show();
    other->show();
    owner->setFocus();
    DialogScene::settle();
    // The case depends on the owner really holding the focus when the dialog opens, so the test
    // stops if it does not.
    ASSERT_TRUE(owner->hasFocus());
    auto outcome
        = corvane::test::startTask(showTovrilDialog(owner, [](QWidget* c) { return sampleDialog(c); }));
    scene.ticker.advance(300ms);
    DialogScene::settle();
    QPointer<TovrilRoute> route = scene.route();
    // Kept only to compare addresses after the delete; it must not be dereferenced.
    const QWidget* gone = owner;
    delete owner;
    DialogScene::settle();
    ASSERT_TRUE(outcome->finished);
    ASSERT_NE(QApplication::focusWidget(), gone) << "the focus would point at a deleted widget";
    // The ticker has not moved since the owner went, so the route still exists, and its layer can
    // be used in the next check.
    ASSERT_TRUE(route) << "still playing its exit";
    // No focused widget at all is accepted as well; only a focus inside the leaving dialog is
    // wrong.
    EXPECT_FALSE(QApplication::focusWidget() && route->layer()->isAncestorOf(QApplication::focusWidget()))
        << "keys no longer reach the leaving dialog";
    // Keys sent to whatever has the focus now must do no harm and must not end up in the other
    // field.
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClicks(focus, QStringLiteral("ok"));
    other->setFocus();
    QTest::keyClicks(other, QStringLiteral("typed"));
    // The exact text also shows that the earlier "ok" did not land here, for then it would be part
    // of the text.
    EXPECT_EQ(other->text(), QStringLiteral("typed"));
}

} // namespace
} // namespace tovril
