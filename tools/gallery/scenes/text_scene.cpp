// Text roles in the bundled fonts and the icon glyphs the components use.

#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/theme/color_scheme/color_scheme.h"
#include "packages/tovril/src/theme/text_theme/text_theme.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"
#include "tools/gallery/gallery_scene.h"
#include "tools/gallery/scene_support.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovril::gallery {
namespace {

// Shows both ways a style reaches a widget: some texts and icons are given theirs directly, the
// others take the defaults set on the root.
QWidget* buildTextScene(const SceneContext& context)
{
    const TovrilColorScheme scheme = schemeFor(context);
    const TovrilTextTheme textTheme;
    auto* root = new SceneSurface(scheme.background);
    // These two scopes hold the defaults for widgets below the root: the paragraph style in the
    // foreground colour, and icons of size 16 in the same colour.
    new Scope<DefaultTextStyle>(root, DefaultTextStyle { fallback(textTheme.p, scheme.foreground) });
    new Scope<IconThemeData>(root, IconThemeData { 16, scheme.foreground });
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addWidget(new TovrilText(QStringLiteral("Heading four, Inter semibold"), textTheme.h4));
    // Passes no style on purpose, so this line shows whether the default text style reaches its
    // descendants.
    column->addWidget(
        new TovrilText(QStringLiteral("Paragraph text in the default style: the quick brown fox.")));
    column->addWidget(new TovrilText(QStringLiteral("Small text, medium weight"), textTheme.small));
    column->addWidget(new TovrilText(
        QStringLiteral("Muted text for descriptions"), fallback(textTheme.muted, scheme.mutedForeground)));
    // A copy of the paragraph style with only the family changed, so the two fonts can be compared
    // at the same size and weight.
    TextStyle mono = textTheme.p;
    mono.fontFamily = FontFamilies::geistMono;
    column->addWidget(new TovrilText(QStringLiteral("GeistMono: flutter run --debug 0123456789"), mono));
    auto* icons = new QHBoxLayout();
    icons->setSpacing(12);
    // No size or colour is passed, so these glyphs depend on the icon scope above.
    for (char32_t glyph :
        { LucideIcons::check, LucideIcons::x, LucideIcons::chevronDown, LucideIcons::chevronUp,
            LucideIcons::chevronLeft, LucideIcons::chevronRight, LucideIcons::calendar })
        icons->addWidget(new TovrilIcon(glyph));
    // Explicit size and colour take the place of the scope's 16 and foreground.
    icons->addWidget(new TovrilIcon(LucideIcons::check, 24, scheme.primary));
    // Takes up the spare width, which keeps the icons together at their spacing.
    icons->addStretch(1);
    column->addLayout(icons);
    return root;
}

const GalleryScene textScene(QStringLiteral("text"),
    QStringLiteral("Text roles in Inter and Geist Mono, Lucide icons"), buildTextScene);

} // namespace
} // namespace tovril::gallery
