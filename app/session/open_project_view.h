#pragma once

#include "app/util/listenable.h"

#include <QString>

#include <optional>

namespace corvane {

// What the main shell uses of the open project: which one is open, and closing it.
class OpenProjectView : public Listenable {
public:
    // None while no project is open.
    [[nodiscard]] virtual const std::optional<QString>& projectPath() const = 0;
    // Does nothing while no project is open.
    virtual void closeProject() = 0;
};

} // namespace corvane
