// Every button variant in every size and state: at rest, hovered, pressed, focused (with its
// ring) and disabled; icon buttons in the last rows.

#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tools/gallery/gallery_scene.h"
#include "tools/gallery/scene_support.h"

#include <QGridLayout>

namespace tovril::gallery {
namespace {

// Fills one grid with buttons that do nothing when clicked: state captions on top, a row for each
// pairing of variant and size, and a closing row of icon buttons. The column list drives both the
// captions and the buttons under them, so the two cannot drift apart. States reach a button
// through a controller set in advance, so the pointer and the keyboard play no part. The builder
// is handed to a GalleryScene object together with the scene's name and description.
struct StateColumn {
    QString name;
    TovrilStates states;
    // Separate from states because the button takes the two separately; the Disabled column has to
    // set both.
    bool enabled = true;
};

QWidget* buildButtonsScene(const SceneContext& context)
{
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = themedRoot(theme);
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(24, 20, 24, 24);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(10);

    // The order counts: entry c lands in grid column c + 1, since column 0 holds the row captions.
    // Pressed also carries hovered, as a mouse press happens with the pointer over the button.
    const std::vector<StateColumn> columns {
        { QStringLiteral("Rest"), {} },
        { QStringLiteral("Hovered"), { TovrilState::hovered } },
        { QStringLiteral("Pressed"), { TovrilState::hovered, TovrilState::pressed } },
        { QStringLiteral("Focused"), { TovrilState::focused } },
        { QStringLiteral("Disabled"), { TovrilState::disabled }, false },
    };
    for (int c = 0; c < int(columns.size()); ++c)
        grid->addWidget(caption(theme, columns[c].name), 0, c + 1);

    const std::pair<TovrilButtonVariant, QString> variants[] = {
        { TovrilButtonVariant::primary, QStringLiteral("Primary") },
        { TovrilButtonVariant::secondary, QStringLiteral("Secondary") },
        { TovrilButtonVariant::destructive, QStringLiteral("Destructive") },
        { TovrilButtonVariant::outline, QStringLiteral("Outline") },
        { TovrilButtonVariant::ghost, QStringLiteral("Ghost") },
        { TovrilButtonVariant::link, QStringLiteral("Link") },
    };
    const std::pair<TovrilButtonSize, QString> sizes[] = {
        { TovrilButtonSize::sm, QStringLiteral("sm") },
        { TovrilButtonSize::regular, QStringLiteral("regular") },
        { TovrilButtonSize::lg, QStringLiteral("lg") },
    };
    // Row 0 is taken by the state captions. Six variants in three sizes fill rows 1 to 18, which
    // leaves row at 19 for the icon buttons.
    int row = 1;
    for (const auto& [variant, variantName] : variants) {
        for (const auto& [size, sizeName] : sizes) {
            grid->addWidget(mutedCaption(theme, variantName + QStringLiteral(" · ") + sizeName), row, 0);
            for (int c = 0; c < int(columns.size()); ++c) {
                // Each button shows its state through a holder set by hand.
                auto* states = new TovrilStatesController(columns[c].states, root);
                TovrilButtonArgs args { .variant = variant, .size = size, .onPressed = [] {} };
                args.enabled = columns[c].enabled;
                args.statesController = states;
                // Only the lg rows get a leading icon; the other sizes pass null. The icon is made
                // inside the loop because a widget can have just one parent.
                auto* leading = size == TovrilButtonSize::lg ? new TovrilIcon(LucideIcons::check) : nullptr;
                // Without the alignment the grid would stretch the button to the width of its
                // column.
                grid->addWidget(new TovrilButton(args, variantName, leading), row, c + 1, Qt::AlignLeft);
            }
            ++row;
        }
    }
    // Icon buttons (the icon size entry) in each variant.
    grid->addWidget(mutedCaption(theme, QStringLiteral("Icon buttons")), row, 0);
    auto* icons = new QWidget;
    auto* iconRow = new QHBoxLayout(icons);
    iconRow->setContentsMargins(0, 0, 0, 0);
    iconRow->setSpacing(12);
    for (const auto& [variant, variantName] : variants) {
        // An icon button shows no text, so the variant's name goes into its semantics label.
        iconRow->addWidget(
            new TovrilIconButton({ .variant = variant, .onPressed = [] {}, .semanticsLabel = variantName },
                new TovrilIcon(LucideIcons::x)));
    }
    // Disabled through the flag alone, with neither a handler nor a states controller.
    iconRow->addWidget(new TovrilIconButton({ .variant = TovrilButtonVariant::outline, .enabled = false },
        new TovrilIcon(LucideIcons::chevronRight)));
    iconRow->addStretch(1);
    // Spans the five state columns, so that the row of icons does not widen the Rest column.
    grid->addWidget(icons, row, 1, 1, int(columns.size()));
    return root;
}

const GalleryScene buttonsScene(QStringLiteral("buttons"),
    QStringLiteral(
        "Every button variant and size at rest, hovered, pressed, focused and disabled, and icon buttons"),
    buildButtonsScene);

} // namespace
} // namespace tovril::gallery
