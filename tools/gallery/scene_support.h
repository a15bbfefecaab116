#pragma once

#include "packages/tovril/src/theme/color_scheme/color_scheme.h"
#include "packages/tovril/src/theme/data.h"
#include "packages/tovril/src/utils/color.h"
#include "packages/tovril/src/widgets/styled_text.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tools/gallery/gallery_scene.h"

#include <QPainter>
#include <QWidget>

namespace tovril::gallery {

// The application's scheme for the scene's brightness: slate with the accent applied.
inline TovrilColorScheme schemeFor(const SceneContext& context)
{
    const TovrilColorScheme slate = context.brightness == Brightness::dark ? TovrilSlateColorScheme::dark()
                                                                           : TovrilSlateColorScheme::light();
    return slate.applyAccent();
}

// A small caption over a part of a scene, in the muted foreground.
inline QWidget* mutedCaption(const TovrilThemeData& theme, const QString& text)
{
    return new TovrilText(text, fallback(theme.textTheme().small, theme.colorScheme().mutedForeground));
}

// A scene's root: a plain surface in the scheme's background colour.
class SceneSurface : public QWidget {
public:
    explicit SceneSurface(Color background)
        : m_background(background)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background.toQColor());
    }

private:
    Color m_background;
};

// A scene's root: `theme` published over a surface in its background colour, of a fixed `size`
// when one is given (else the gallery sizes it to its size hint).
inline SceneSurface* themedRoot(const TovrilThemeData& theme, QSize size = QSize())
{
    auto* root = new SceneSurface(theme.colorScheme().background);
    if (size.isValid())
        root->setFixedSize(size);
    new TovrilThemeScope(root, theme);
    return root;
}

// A small caption over a part of a scene, in the foreground colour.
inline QWidget* caption(const TovrilThemeData& theme, const QString& text)
{
    return new TovrilText(text, fallback(theme.textTheme().small, theme.colorScheme().foreground));
}

} // namespace tovril::gallery
