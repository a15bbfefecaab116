#pragma once

// Pictures the application draws itself instead of shipping image files: the horizontal logo of
// the landing banner and the MCP set-up picture of the Cursor tip, at twice the size they are
// shown at. The logo is drawn while the application is built (tools/brand_art), since every
// launch shows it; the set-up picture is drawn the first time it is asked for and kept.

#include <QImage>

namespace corvane {

// The mark and the name "App Corvane" in white on transparent, 56 px high (shown at 28).
[[nodiscard]] const QImage& logoHorizontalImage();
// A settings panel listing the "vellmarch" and "dart" MCP servers, both switched on.
[[nodiscard]] const QImage& cursorSetupImage();

} // namespace corvane
