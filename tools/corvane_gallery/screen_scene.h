#pragma once

// Screen states of the gallery. A scene file registers each state with a static ScreenScene;
// the scene builds its root for one look and the gallery renders it:
//
//     static const corvane::gallery::ScreenScene scene("error_banner", "…",
//         [](const corvane::gallery::ScreenContext& context) { return new QWidget; });

#include "app/theme/app_theme.h"
#include "tools/scene_registry/scene_registry.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace corvane::gallery {

struct ScreenContext {
    AppLook look = AppLook::light;
};

using ScreenSceneEntry = SceneEntry<ScreenContext>;

class ScreenScene {
public:
    ScreenScene(QString name, QString description, std::function<QWidget*(const ScreenContext&)> build)
    {
        SceneRegistry<ScreenContext>::instance().add(
            ScreenSceneEntry { std::move(name), std::move(description), std::move(build) });
    }
};

// Every registered scene, sorted by name.
[[nodiscard]] inline std::vector<ScreenSceneEntry> screenScenes()
{
    return SceneRegistry<ScreenContext>::instance().all();
}

// A scene's root in the look: its theme published below it and painted on its background.
[[nodiscard]] QWidget* themedPage(const ScreenContext& context);
// A themed page of a fixed size whose content fills it: what is added to its layout (a column
// without margins or spacing) goes edge to edge.
[[nodiscard]] QWidget* themedPage(const ScreenContext& context, QSize size);
// A themed page `width` wide holding a dialog surface, as tall as the dialog is for that width.
// `then` runs once the dialog is shown in the page and has built its parts (to press a button).
[[nodiscard]] QWidget* dialogPage(const ScreenContext& context, QWidget* dialog, int width = 640,
    const std::function<void(QWidget* page)>& then = {});

} // namespace corvane::gallery
