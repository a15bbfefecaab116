#pragma once

// Scenes of the gallery. Each scene file registers itself with a static GalleryScene object, so
// adding a scene never touches a shared list:
//
//     static const tovril::gallery::GalleryScene scene("buttons", "Every button variant and size",
//         [](const tovril::gallery::SceneContext& context) { return new QWidget; });

#include "packages/tovril/src/foundation/brightness.h"
#include "tools/scene_registry/scene_registry.h"

#include <QString>

#include <functional>
#include <vector>

namespace tovril::gallery {

struct SceneContext {
    Brightness brightness = Brightness::light;
};

using SceneEntry = corvane::gallery::SceneEntry<SceneContext>;

class GalleryScene {
public:
    GalleryScene(QString name, QString description, std::function<QWidget*(const SceneContext&)> build)
    {
        corvane::gallery::SceneRegistry<SceneContext>::instance().add(
            SceneEntry { std::move(name), std::move(description), std::move(build) });
    }
};

// Every registered scene, sorted by name.
[[nodiscard]] inline std::vector<SceneEntry> scenes()
{
    return corvane::gallery::SceneRegistry<SceneContext>::instance().all();
}

} // namespace tovril::gallery
