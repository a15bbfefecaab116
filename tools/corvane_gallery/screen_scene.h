#pragma once

// Screen states of the gallery. A scene file registers each state with a static ScreenScene;
// the scene builds its root for one look and the gallery renders it:
//
//     static const corvane::gallery::ScreenScene scene("error_banner", "…",
//         [](const corvane::gallery::ScreenContext& context) { return new QWidget; });

#include "app/theme/app_theme.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace corvane::gallery {

struct ScreenContext {
    AppLook look = AppLook::light;
};

struct ScreenSceneEntry {
    QString name;
    QString description;
    std::function<QWidget*(const ScreenContext&)> build;
};

class ScreenScene {
public:
    ScreenScene(QString name, QString description, std::function<QWidget*(const ScreenContext&)> build);
};

[[nodiscard]] std::vector<ScreenSceneEntry> screenScenes();

// A scene's root in the look: its theme published below it and painted on its background.
// `surface` picks another colour of the scheme (muted, card) for the page.
[[nodiscard]] QWidget* themedPage(const ScreenContext& context);

} // namespace corvane::gallery
