#pragma once

// Pictures the application draws itself instead of shipping image files: the horizontal logo of
// the landing banner and the MCP set-up picture of the Cursor tip. Drawn once, at twice the size
// they are shown at, and kept for the process.

#include <QImage>

namespace corvane {

// The mark and the name "App Corvane" in white on transparent, 56 px high (shown at 28).
[[nodiscard]] const QImage& logoHorizontalImage();
// Starts drawing the logo on a thread of its own (the kit's fonts must be in), so that the first
// logoHorizontalImage() finds it drawn rather than drawing it while the first page is built.
// Only the first call starts anything, and only before the logo was first asked for.
void beginDrawingLogo();
// A settings panel listing the "vellmarch" and "dart" MCP servers, both switched on.
[[nodiscard]] const QImage& cursorSetupImage();

} // namespace corvane
