#pragma once

// Scenes of the gallery. Each scene file registers itself with a static GalleryScene object, so
// adding a scene never touches a shared list:
//
//     static const tovril::gallery::GalleryScene scene("buttons", "Every button variant and size",
//         [](const tovril::gallery::SceneContext& context) { return new QWidget; });

#include "packages/tovril/src/foundation/brightness.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace tovril::gallery {

struct SceneContext {
    Brightness brightness = Brightness::light;
};

struct SceneEntry {
    QString name;
    QString description;
    // Builds the scene's root widget (owned by the caller). The gallery sizes it to its size
    // hint unless the scene sets a fixed size.
    std::function<QWidget*(const SceneContext&)> build;
};

class GalleryScene {
public:
    GalleryScene(QString name, QString description, std::function<QWidget*(const SceneContext&)> build);
};

// Every registered scene, sorted by name.
[[nodiscard]] std::vector<SceneEntry> scenes();

} // namespace tovril::gallery
