// Decorated boxes as the controls use them: a field at rest, the same field focused with its
// ring outside the box, a field without the secondary border, and a popover surface with its
// shadows.

#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tools/gallery/gallery_scene.h"
#include "tools/gallery/scene_support.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace tovril::gallery {
namespace {

// Shows four decorated boxes, each under its caption, in a grid of two columns. An inner row of
// icon and text is wrapped in a TovrilDecorator, which gets its decoration and its focus flag by
// hand, so no real keyboard focus is involved. The first three boxes start from the input theme's
// decoration and differ only in focus, secondary border and content; the fourth starts from the
// popover theme's.
QWidget* fieldContent(const TovrilThemeData& theme, const QString& text, char32_t icon)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(8);
    layout->addWidget(new TovrilIcon(icon, 16, theme.colorScheme().mutedForeground));
    layout->addWidget(
        new TovrilText(text, fallback(theme.textTheme().muted, theme.colorScheme().mutedForeground)));
    // Takes the spare width, so icon and text stay together at the left.
    layout->addStretch(1);
    return row;
}

TovrilDecorator* decorated(
    const TovrilThemeData& theme, std::optional<TovrilDecoration> decoration, bool focused, QWidget* content)
{
    auto* decorator = new TovrilDecorator;
    decorator->setDecoration(std::move(decoration));
    decorator->setFocused(focused);
    decorator->setChild(content);
    decorator->setMinimumWidth(220);
    // The height of a field. A fixed height sets minimum and maximum together, so a caller can
    // replace it later with a second call, as the popover panel does.
    decorator->setFixedHeight(36);
    Q_UNUSED(theme);
    return decorator;
}

QWidget* buildDecoratorScene(const SceneContext& context)
{
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = themedRoot(theme, QSize(560, 300));
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(32, 28, 32, 28);
    grid->setHorizontalSpacing(40);
    grid->setVerticalSpacing(10);
    grid->setRowMinimumHeight(2, 40);
    // Keeps the rows at the top of the scene instead of spreading them over its height.
    grid->setAlignment(Qt::AlignTop);

    const std::optional<TovrilDecoration> field = theme.inputTheme().decoration;
    grid->addWidget(caption(theme, QStringLiteral("Field")), 0, 0);
    grid->addWidget(
        decorated(theme, field, false, fieldContent(theme, QStringLiteral("you@example.com"), 0xE06C)), 1, 0);
    grid->addWidget(caption(theme, QStringLiteral("Focused field")), 0, 1);
    grid->addWidget(
        decorated(theme, field, true, fieldContent(theme, QStringLiteral("Search projects"), 0xE06D)), 1, 1);

    // A copy, so the change below leaves field as it is. Without a decoration in the theme the
    // copy starts from a default one.
    TovrilDecoration noRing = field.value_or(TovrilDecoration {});
    noRing.disableSecondaryBorder = true;
    grid->addWidget(caption(theme, QStringLiteral("Focused, no secondary border")), 2, 0);
    // Row 3 is as high as the 72 high panel beside it; the alignment keeps this 36 high box at the
    // top, where it would otherwise sit in the middle.
    grid->addWidget(decorated(theme, noRing, true, fieldContent(theme, QStringLiteral("No ring"), 0xE1B2)), 3,
        0, Qt::AlignTop);

    // The popover theme can give shadows on its own as well as inside its decoration. Those in the
    // decoration win; the separate ones only fill the gap.
    TovrilDecoration surface = theme.popoverTheme().decoration.value_or(TovrilDecoration {});
    if (theme.popoverTheme().shadows && !surface.shadows)
        surface.shadows = theme.popoverTheme().shadows;
    grid->addWidget(caption(theme, QStringLiteral("Popover surface")), 2, 1);
    auto* panel = decorated(theme, surface, false, fieldContent(theme, QStringLiteral("Calendar"), 0xE063));
    panel->setFixedHeight(72);
    grid->addWidget(panel, 3, 1);
    return root;
}

const GalleryScene decoratorScene(QStringLiteral("decorator"),
    QStringLiteral("Decorated fields at rest and focused (ring outside the box), and a surface with shadows"),
    buildDecoratorScene);

} // namespace
} // namespace tovril::gallery
