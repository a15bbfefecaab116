// A text input's right-click menu in three locales: each column is a kit application whose
// locale is set, so the menu's labels come from that locale's table.

#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/context_menu.h"
#include "packages/tovril/src/widgets/input.h"
#include "packages/tovril/src/widgets/popover.h"
#include "tools/gallery/gallery_scene.h"
#include "tools/gallery/scene_support.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace tovril::gallery {
namespace {

struct LocaleColumn {
    QLocale locale;
    QString caption;
    QString text;
    // The part of the text selected, so that every entry of the menu is offered.
    int selectionStart;
    int selectionLength;
};

QWidget* buildInputMenuLocalesScene(const SceneContext& context)
{
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = themedRoot(theme, QSize(900, 300));
    auto* row = new QHBoxLayout(root);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(24);

    const LocaleColumn columns[] = {
        { QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("Japanese (ja)"),
            QStringLiteral("東京からこんにちは"), 0, 2 },
        { QLocale(QLocale::Arabic, QLocale::Egypt), QStringLiteral("Arabic (ar)"),
            QStringLiteral("مرحبا من القاهرة"), 0, 5 },
        { QLocale(QLocale::German, QLocale::Germany), QStringLiteral("German (de)"),
            QStringLiteral("Grüße aus Berlin"), 0, 5 },
    };
    // Paste is offered only with text to paste.
    QApplication::clipboard()->setText(QStringLiteral("Corvane"));

    std::vector<QPointer<TovrilInput>> inputs;
    for (const LocaleColumn& column : columns) {
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(mutedCaption(theme, column.caption));
        auto input = std::make_shared<QPointer<TovrilInput>>();
        TovrilAppOptions options;
        options.themeMode = context.brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light;
        options.supportedLocales = { QLocale(QLocale::English, QLocale::UnitedStates), column.locale };
        options.locale = column.locale;
        const LocaleColumn shown = column;
        options.home = [input, shown] {
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* field = new TovrilInput({ .text = shown.text });
            field->lineEdit()->setSelection(shown.selectionStart, shown.selectionLength);
            layout->addWidget(field);
            *input = field;
            layout->addStretch();
            return page;
        };
        auto* app = new TovrilApp(theme, theme, std::move(options));
        app->setFixedSize(268, 220);
        box->addWidget(app);
        row->addLayout(box);
        inputs.push_back(*input);
    }

    // The tables of these locales arrive a turn after the applications start; the menus open
    // once they have, under the pointer in the middle of each input.
    QTimer::singleShot(0, root, [inputs] {
        QApplication::processEvents();
        for (const QPointer<TovrilInput>& input : inputs) {
            if (!input)
                continue;
            const QPoint at = input->mapTo(input->window(), QPoint(input->width() / 2, input->height() - 4));
            input->showContextMenu(at);
            if (TovrilContextMenu* menu = input->contextMenu())
                menu->popover()->animationController()->setValue(1.0);
        }
    });
    return root;
}

const GalleryScene inputMenuLocalesScene(QStringLiteral("input_menu_locales"),
    QStringLiteral(
        "A text input's right-click menu in Japanese, Arabic and German, each with its locale set"),
    buildInputMenuLocalesScene);

} // namespace
} // namespace tovril::gallery
