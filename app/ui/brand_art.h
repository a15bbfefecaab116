#pragma once

// Pictures the application draws itself instead of shipping image files: the horizontal logo of
// the landing banner and the MCP set-up picture of the Cursor tip. Drawn once, at twice the size
// they are shown at, and kept for the process.

#include <QImage>

namespace corvane {

// The mark and the name "App Corvane" in white on transparent, 56 px high (shown at 28).
[[nodiscard]] const QImage& logoHorizontalImage();
// A settings panel listing the "vellmarch" and "dart" MCP servers, both switched on.
[[nodiscard]] const QImage& cursorSetupImage();

} // namespace corvane
