// The dialog (in a wide and a narrow window), toasts (both variants, with a description and an
// action, shown by the toaster and piled in the sonner) and text inputs in their states.

#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/input.h"
#include "packages/tovril/src/widgets/sonner.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "packages/tovril/src/widgets/toaster.h"
#include "tools/gallery/gallery_scene.h"
#include "tools/gallery/scene_support.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <chrono>

namespace tovril::gallery {
namespace {

using namespace std::chrono_literals;

// Scenes with motion are shown at rest: time is a test ticker that the scene moves itself.
TestTicker& sceneTicker()
{
    // Made on the first call and then shared by the dialog, toasts and inputs scenes. Its time
    // adds up when several of them are built in one process, so a scene can count on the step it
    // makes itself, but not on an absolute time.
    static TestTicker* ticker = [] {
        auto* t = new TestTicker;
        // Created with new and never deleted, so the ticker stays in effect for the rest of the
        // process. A local object would end its effect as soon as this lambda returned.
        new ScopedTicker(*t);
        return t;
    }();
    return *ticker;
}

void showNow(QWidget* root)
{
    // Must be set before show(): the widget then counts as visible and gets its layout and events,
    // but no window appears on the screen.
    root->setAttribute(Qt::WA_DontShowOnScreen, true);
    root->show();
    // Runs the events queued by showing, so that callers can rely on final sizes and positions
    // afterwards.
    QApplication::processEvents();
}

QWidget* dialogApp(const SceneContext& context, QSize size)
{
    TovrilAppOptions options;
    // The app below receives both themes; this mode picks the one that fits the scene's
    // brightness.
    options.themeMode = context.brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light;
    // Hands the app the shared ticker, so that its animations stand still until the scene moves
    // the time.
    options.ticker = &sceneTicker();
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    // The theme is captured by value, because the app keeps this function in its options and a
    // reference to the local would dangle once dialogApp has returned.
    options.home = [theme] {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(new TovrilText(QStringLiteral("Server log"), theme.textTheme().h4));
        // Filler lines computed from i: the first reads 12:00:14 and 10 ms, the last, with i = 11,
        // 12:01:14 and 87 ms. The remainder keeps the minute to one digit after the fixed 0.
        for (int i = 0; i < 12; ++i)
            column->addWidget(new TovrilText(
                QStringLiteral("12:0%1:14  INFO  Request handled in %2 ms").arg(i % 10).arg(10 + i * 7),
                theme.textTheme().small));
        column->addStretch(1);
        return page;
    };
    auto* app
        = new TovrilApp(referenceThemeData(Brightness::light), referenceThemeData(Brightness::dark), options);
    // Fixed, so that the row layout around it cannot change the width that makes a window count as
    // wide or narrow.
    app->setFixedSize(size);
    return app;
}

QWidget* buildDialogScene(const SceneContext& context)
{
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = new SceneSurface(theme.colorScheme().background);
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QWidget* wide = dialogApp(context, QSize(760, 560));
    QWidget* narrow = dialogApp(context, QSize(420, 560));
    row->addWidget(wide);
    row->addWidget(narrow);
    // The apps are shown and laid out first, since the loop below asks each navigator for its
    // current page and opens a dialog over it.
    showNow(root);
    for (QWidget* app : { wide, narrow }) {
        // The cast is not checked at run time; it holds because dialogApp creates a TovrilApp for
        // both entries.
        QWidget* home = static_cast<TovrilApp*>(app)->navigator()->currentRoute()->layer()->page();
        (void)showTovrilDialog(home, [](QWidget* c) {
            TovrilDialogArgs args;
            args.variant = TovrilDialogVariant::primary;
            args.title = QStringLiteral("Force the migration?");
            args.description = QStringLiteral(
                "The database will be changed to match the project, even where data is lost.");
            auto* body = new TovrilText(QStringLiteral("Tables that no longer exist in the project are "
                                                       "dropped with their rows. This cannot be undone."));
            body->setWrap(true);
            args.child = body;
            // The handlers run long after this builder has returned, so they copy the pointer c.
            // Cancel closes without a result and the other button with true; the scene discards
            // the dialog's result either way.
            args.actions = {
                new TovrilButton({ .variant = TovrilButtonVariant::outline,
                                     .onPressed = [c] { TovrilNavigator::of(c).pop(); } },
                    QStringLiteral("Cancel")),
                new TovrilButton({ .variant = TovrilButtonVariant::destructive,
                                     .onPressed = [c] { TovrilNavigator::of(c).pop(true); } },
                    QStringLiteral("Force migration")),
            };
            return new TovrilDialog(std::move(args));
        });
    }
    // Carries the opening motion forward in one step; the events processed next bring the widgets
    // up to date before the scene is returned.
    sceneTicker().advance(400ms);
    QApplication::processEvents();
    return root;
}

const GalleryScene dialogScene(QStringLiteral("dialog"),
    QStringLiteral("A dialog over a page in a wide and in a narrow window"), buildDialogScene);

// Leave description empty for a toast with a title alone. Each call makes a new widget, which
// matters because a toast can be shown in just one place.
TovrilToast* toast(const QString& title, std::optional<QString> description, TovrilToastVariant variant,
    QWidget* action = nullptr)
{
    return new TovrilToast(
        { .title = title, .description = description, .variant = variant, .action = action });
}

// A caption at a fixed place of a scene laid out by hand.
void placeCaption(QWidget* root, const TovrilThemeData& theme, const QString& text, QPoint at)
{
    QWidget* caption = mutedCaption(theme, text);
    // The parent comes first, because setParent puts a widget back at the origin and would undo an
    // earlier move. With no layout in charge, the size has to be set by hand as well.
    caption->setParent(root);
    caption->move(at);
    caption->resize(caption->sizeHint());
}

QWidget* buildToastsScene(const SceneContext& context)
{
    // Every animation below runs on the scene's time, from the first one on.
    (void)sceneTicker();
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = themedRoot(theme, QSize(1000, 640));

    // Toasts as they look on their own: both variants, title only, hovered (close button). A
    // toast paints its shadows inside its own margin, so the boxes are placed, not the widgets.
    placeCaption(root, theme, QStringLiteral("Toasts"), QPoint(24, 20));
    int y = 48;
    // Assigned inside the list of the loop below, to keep hold of the third toast for the enter
    // event sent later.
    TovrilToast* hovered = nullptr;
    for (TovrilToast* t :
        { toast(QStringLiteral("Migration applied"), QStringLiteral("The database matches the project."),
              TovrilToastVariant::primary),
            toast(QStringLiteral("Migration failed"),
                QStringLiteral(
                    "Column \"email\" already exists in table \"users\"; the migration was not applied."),
                TovrilToastVariant::destructive),
            hovered
            = toast(QStringLiteral("Copied to the clipboard"), std::nullopt, TovrilToastVariant::primary) }) {
        t->setParent(root);
        // The widget is larger than its visible box by this margin on each side. With a margin of
        // 20 it would start at x = 4 and be 460 wide, which puts the box at 24 with its full 420.
        const int m = t->shadowMargin();
        const int width = 420 + 2 * m;
        t->setGeometry(24 - m, y - m, width, t->heightForWidth(width));
        // Steps by the height of the box, not of the widget, so the gap of 16 is between visible
        // edges and the shadow margins may overlap. A box 60 high moves y from 48 to 124.
        y += t->boxRect().height() + 16;
    }

    // The toaster over a page (drawn in the muted colour to show its bounds): bottom right.
    placeCaption(root, theme, QStringLiteral("The toaster: bottom right of its page"), QPoint(24, y + 8));
    auto* toasterPage = new SceneSurface(theme.colorScheme().muted);
    auto* toaster = new TovrilToaster(toasterPage, root);
    toaster->setGeometry(24, y + 36, 470, 190);

    // The sonner: the same three toasts piled, and fanned out as while the pointer is over it.
    placeCaption(root, theme, QStringLiteral("The sonner: a pile"), QPoint(520, 20));
    placeCaption(root, theme, QStringLiteral("The sonner: fanned out while hovered"), QPoint(520, 228));
    // Receives only the sonner to be fanned out; the piled one gets no enter call.
    std::vector<TovrilSonner*> sonners;
    for (const bool expanded : { false, true }) {
        auto* sonner = new TovrilSonner(new QWidget, root);
        // The pile covers y from 28 to 218 and ends above the second caption at 228; the fanned
        // one needs more room and runs from 236 to 556, within the 640 of the scene.
        sonner->setGeometry(500, expanded ? 236 : 28, 480, expanded ? 320 : 190);
        sonner->add(toast(QStringLiteral("Server started"), QStringLiteral("Listening on port 8080."),
            TovrilToastVariant::primary));
        sonner->add(toast(QStringLiteral("Hot restart"), QStringLiteral("Reloaded in 412 ms."),
            TovrilToastVariant::primary));
        sonner->add(toast(QStringLiteral("Build failed"),
            QStringLiteral("lib/main.dart:12: missing semicolon."), TovrilToastVariant::destructive));
        if (expanded)
            sonners.push_back(sonner);
    }

    // Everything placed so far is shown and laid out before hover is played and the last toast
    // comes in.
    showNow(root);
    for (TovrilSonner* sonner : sonners)
        sonner->onEnter();
    // Stands in for a real pointer, which the scene does not have. The three points are the local,
    // window and global position; the toast gets the event directly, so they need not match its
    // place.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hovered, &enter);
    // Shown after the window and before the time moves, so that the advance below also covers this
    // toast's entrance.
    toaster->show(toast(QStringLiteral("Project created"), QStringLiteral("my_app is ready."),
        TovrilToastVariant::primary,
        new TovrilButton(
            { .variant = TovrilButtonVariant::outline, .size = TovrilButtonSize::sm, .onPressed = [] {} },
            QStringLiteral("Open"))));
    // One step for all motion begun above: the piles, the fanning out, the hovered toast and the
    // toaster's entrance.
    sceneTicker().advance(400ms);
    QApplication::processEvents();
    return root;
}

const GalleryScene toastsScene(QStringLiteral("toasts"),
    QStringLiteral("Toasts in both variants, the toaster and the sonner"), buildToastsScene);

QWidget* buildInputsScene(const SceneContext& context)
{
    // The caret blinks on the scene's time, which stands still: it shows.
    (void)sceneTicker();
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = themedRoot(theme, QSize(520, 600));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);
    // Returns the input it was given, so that the caller can keep the ones it has to act on once
    // the window is shown. The captures are references to locals, which is fine as the lambda is
    // not used beyond this function.
    auto add = [&](const QString& caption, TovrilInput* input) {
        column->addWidget(mutedCaption(theme, caption));
        column->addWidget(input);
        return input;
    };
    add(QStringLiteral("Placeholder"), new TovrilInput({ .placeholder = QStringLiteral("my_app") }));
    add(QStringLiteral("With text"), new TovrilInput({ .text = QStringLiteral("inventory_server") }));
    TovrilInput* focused = add(
        QStringLiteral("Focused, part selected"), new TovrilInput({ .text = QStringLiteral("hello world") }));
    // The clear button is cut down to 20 by 20 without padding, which leaves 2 around its 16 icon
    // and lets it fit inside the line.
    add(QStringLiteral("Leading icon and clear button"),
        new TovrilInput({ .text = QStringLiteral("error"),
            .leading = new TovrilIcon(LucideIcons::chevronRight, 16, theme.colorScheme().mutedForeground),
            .trailing = new TovrilIconButton({ .variant = TovrilButtonVariant::ghost,
                                                 .onPressed = [] {},
                                                 .width = 20,
                                                 .height = 20,
                                                 .padding = Insets::zero() },
                new TovrilIcon(LucideIcons::x, 16)) }));
    add(QStringLiteral("Obscured"),
        new TovrilInput({ .text = QStringLiteral("secret"), .obscureText = true }));
    add(QStringLiteral("Disabled"),
        new TovrilInput({ .text = QStringLiteral("/home/me/projects"), .enabled = false }));
    TovrilInput* withMenu
        = add(QStringLiteral("Right-click menu"), new TovrilInput({ .text = QStringLiteral("my_app") }));
    column->addStretch(1);
    showNow(root);
    // The window must be the active one for the line to take the focus (and paint its
    // selection).
    QApplication::setActiveWindow(root);
    focused->lineEdit()->setFocus();
    // Start and length, counted from zero: in "hello world" the five characters from index 6 are
    // "world".
    focused->lineEdit()->setSelection(6, 5);
    QApplication::processEvents();
    // The menu opens 90 from the input's left edge and 6 above its bottom, converted to the root's
    // coordinates. That needs the laid out position and height, so it cannot come before showNow.
    // Being the last input, it has no other below it for the menu to cover.
    withMenu->showContextMenu(withMenu->mapTo(root, QPoint(90, withMenu->height() - 6)));
    // Lets the menu appear before time moves, so that the step below applies to its opening motion
    // too.
    QApplication::processEvents();
    sceneTicker().advance(400ms);
    QApplication::processEvents();
    return root;
}

const GalleryScene inputsScene(QStringLiteral("inputs"),
    QStringLiteral("Text inputs: placeholder, text, focus and selection, parts, obscured, disabled"),
    buildInputsScene);

} // namespace
} // namespace tovril::gallery
