#pragma once

#include <QString>

namespace corvane {

// The file called `fileName` in the folder of the application library that is running (the one
// the program loaded, or the one a test or tool links); the bare name when that folder cannot be
// told. Never a path from the environment.
[[nodiscard]] QString besideApplicationLibrary(const QString& fileName);

} // namespace corvane
