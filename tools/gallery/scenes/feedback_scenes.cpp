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
    static TestTicker* ticker = [] {
        auto* t = new TestTicker;
        new ScopedTicker(*t);
        return t;
    }();
    return *ticker;
}

void showNow(QWidget* root)
{
    root->setAttribute(Qt::WA_DontShowOnScreen, true);
    root->show();
    QApplication::processEvents();
}

QWidget* dialogApp(const SceneContext& context, QSize size)
{
    TovrilAppOptions options;
    options.themeMode = context.brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light;
    options.ticker = &sceneTicker();
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    options.home = [theme] {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(new TovrilText(QStringLiteral("Server log"), theme.textTheme().h4));
        for (int i = 0; i < 12; ++i)
            column->addWidget(new TovrilText(
                QStringLiteral("12:0%1:14  INFO  Request handled in %2 ms").arg(i % 10).arg(10 + i * 7),
                theme.textTheme().small));
        column->addStretch(1);
        return page;
    };
    auto* app = new TovrilApp(referenceThemeData(Brightness::light), referenceThemeData(Brightness::dark), options);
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
    showNow(root);
    for (QWidget* app : { wide, narrow }) {
        QWidget* home = static_cast<TovrilApp*>(app)->navigator()->currentRoute()->layer()->page();
        (void)showTovrilDialog(home, [](QWidget* c) {
            TovrilDialogArgs args;
            args.variant = TovrilDialogVariant::primary;
            args.title = QStringLiteral("Force the migration?");
            args.description = QStringLiteral("The database will be changed to match the project, even where data is lost.");
            auto* body = new TovrilText(QStringLiteral("Tables that no longer exist in the project are dropped with their rows. This cannot be undone."));
            body->setWrap(true);
            args.child = body;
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
    sceneTicker().advance(400ms);
    QApplication::processEvents();
    return root;
}

const GalleryScene dialogScene(QStringLiteral("dialog"),
    QStringLiteral("A dialog over a page in a wide and in a narrow window"), buildDialogScene);

TovrilToast* toast(const QString& title, std::optional<QString> description, TovrilToastVariant variant,
    QWidget* action = nullptr)
{
    return new TovrilToast({ .title = title, .description = description, .variant = variant, .action = action });
}

QWidget* buildToastsScene(const SceneContext& context)
{
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = new SceneSurface(theme.colorScheme().background);
    new TovrilThemeScope(root, theme);
    root->setFixedSize(980, 560);
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(24, 20, 24, 24);
    row->setSpacing(24);

    // Toasts as they look on their own: both variants, title only, hovered (close button).
    auto* column = new QVBoxLayout;
    column->setSpacing(18);
    column->addWidget(mutedCaption(theme, QStringLiteral("Toasts")));
    column->addWidget(toast(QStringLiteral("Migration applied"),
        QStringLiteral("The database matches the project."), TovrilToastVariant::primary));
    column->addWidget(toast(QStringLiteral("Migration failed"),
        QStringLiteral("Column \"email\" already exists."), TovrilToastVariant::destructive));
    TovrilToast* hovered = toast(QStringLiteral("Copied to the clipboard"), std::nullopt, TovrilToastVariant::primary);
    column->addWidget(hovered);
    column->addWidget(mutedCaption(theme, QStringLiteral("The toaster, bottom right")));
    auto* toasterPage = new QWidget;
    auto* toaster = new TovrilToaster(toasterPage);
    toaster->setFixedSize(440, 150);
    column->addWidget(toaster);
    column->addStretch(1);
    row->addLayout(column);

    auto* right = new QVBoxLayout;
    right->addWidget(mutedCaption(theme, QStringLiteral("The sonner: a pile, and fanned out")));
    for (const bool expanded : { false, true }) {
        auto* sonnerPage = new QWidget;
        auto* sonner = new TovrilSonner(sonnerPage);
        sonner->setFixedSize(460, expanded ? 300 : 170);
        sonner->add(toast(QStringLiteral("Server started"), QStringLiteral("Listening on port 8080."), TovrilToastVariant::primary));
        sonner->add(toast(QStringLiteral("Hot restart"), QStringLiteral("Reloaded in 412 ms."), TovrilToastVariant::primary));
        sonner->add(toast(QStringLiteral("Build failed"), QStringLiteral("lib/main.dart:12: missing semicolon."), TovrilToastVariant::destructive));
        right->addWidget(sonner);
        if (expanded)
            sonner->onEnter();
    }
    right->addStretch(1);
    row->addLayout(right, 1);

    showNow(root);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hovered, &enter);
    toaster->show(toast(QStringLiteral("Project created"), QStringLiteral("my_app is ready."),
        TovrilToastVariant::primary, new TovrilButton({ .variant = TovrilButtonVariant::outline,
                                        .size = TovrilButtonSize::sm, .onPressed = [] {} },
                                         QStringLiteral("Open"))));
    sceneTicker().advance(400ms);
    QApplication::processEvents();
    return root;
}

const GalleryScene toastsScene(QStringLiteral("toasts"),
    QStringLiteral("Toasts in both variants, the toaster and the sonner"), buildToastsScene);

QWidget* buildInputsScene(const SceneContext& context)
{
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = new SceneSurface(theme.colorScheme().background);
    new TovrilThemeScope(root, theme);
    root->setFixedSize(520, 520);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);
    auto add = [&](const QString& caption, TovrilInput* input) {
        column->addWidget(mutedCaption(theme, caption));
        column->addWidget(input);
        return input;
    };
    add(QStringLiteral("Placeholder"), new TovrilInput({ .placeholder = QStringLiteral("my_app") }));
    add(QStringLiteral("With text"), new TovrilInput({ .text = QStringLiteral("inventory_server") }));
    TovrilInput* focused = add(QStringLiteral("Focused, part selected"),
        new TovrilInput({ .text = QStringLiteral("hello world") }));
    add(QStringLiteral("Leading icon and clear button"),
        new TovrilInput({ .text = QStringLiteral("error"),
            .leading = new TovrilIcon(LucideIcons::chevronRight, 16, theme.colorScheme().mutedForeground),
            .trailing = new TovrilIconButton({ .variant = TovrilButtonVariant::ghost, .onPressed = [] {},
                                                 .width = 20, .height = 20, .padding = Insets::zero() },
                new TovrilIcon(LucideIcons::x, 16)) }));
    add(QStringLiteral("Obscured"), new TovrilInput({ .text = QStringLiteral("secret"), .obscureText = true }));
    add(QStringLiteral("Disabled"),
        new TovrilInput({ .text = QStringLiteral("/home/me/projects"), .enabled = false }));
    column->addStretch(1);
    showNow(root);
    root->activateWindow();
    focused->lineEdit()->setFocus();
    focused->lineEdit()->setSelection(6, 5);
    QApplication::processEvents();
    return root;
}

const GalleryScene inputsScene(QStringLiteral("inputs"),
    QStringLiteral("Text inputs: placeholder, text, focus and selection, parts, obscured, disabled"), buildInputsScene);

} // namespace
} // namespace tovril::gallery
