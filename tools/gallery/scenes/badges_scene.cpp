// Badges in each variant, with a text and with an icon row, and a badge in the application's
// own wash colours.

#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/badge.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tools/gallery/gallery_scene.h"
#include "tools/gallery/scene_support.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace tovril::gallery {
namespace {

// The colour goes to the icon alone; the text is created without one. The margins are zeroed so
// that the row adds no space of its own inside the badge.
QWidget* iconRow(const QString& text, std::optional<Color> color)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new TovrilIcon(LucideIcons::check, 12, color));
    layout->addWidget(new TovrilText(text));
    return row;
}

// Lays out one column per variant, with the text badge in row 0 and the icon badge in row 1; the
// custom-coloured badge sits alone in row 2. The layout makes the badges children of root, so
// deleting root deletes them.
QWidget* buildBadgesScene(const SceneContext& context)
{
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = themedRoot(theme);
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(24, 20, 24, 24);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(14);
    const std::pair<TovrilBadgeVariant, QString> variants[] = {
        { TovrilBadgeVariant::primary, QStringLiteral("Primary") },
        { TovrilBadgeVariant::secondary, QStringLiteral("Secondary") },
        { TovrilBadgeVariant::outline, QStringLiteral("Outline") },
        { TovrilBadgeVariant::destructive, QStringLiteral("Destructive") },
    };
    int column = 0;
    for (const auto& [variant, name] : variants) {
        // Left alignment keeps a badge at its own width; without it the badge would fill the cell,
        // which is as wide as the widest badge in the column.
        grid->addWidget(new TovrilBadge({ .variant = variant }, name), 0, column, Qt::AlignLeft);
        // The icon's colour is resolved from the same variant and theme as the badge around it, so
        // the two match.
        grid->addWidget(new TovrilBadge({ .variant = variant },
                            iconRow(QStringLiteral("v3.2.1"),
                                resolveBadge({ .variant = variant }, theme, false).foreground)),
            1, column, Qt::AlignLeft);
        ++column;
    }
    // One colour serves three roles: opaque for the text, at 15% for the background and at 25%
    // under the pointer.
    const Color success(0xFF16A34A);
    grid->addWidget(new TovrilBadge({ .variant = TovrilBadgeVariant::secondary,
                                        .backgroundColor = success.withAlpha(0.15),
                                        .hoverBackgroundColor = success.withAlpha(0.25),
                                        .foregroundColor = success },
                        QStringLiteral("Installed")),
        2, 0, Qt::AlignLeft);
    // After the loop `column` is 4, one past the last badge column, so this empty column takes the
    // spare width and the badges stay packed to the left.
    grid->setColumnStretch(column, 1);
    return root;
}

// Constructing this object registers the scene before main looks it up, and "badges" is the name
// that `--scene` must match.
const GalleryScene badgesScene(QStringLiteral("badges"),
    QStringLiteral("Badges in each variant, with text and with an icon, and a caller-coloured badge"),
    buildBadgesScene);

} // namespace
} // namespace tovril::gallery
