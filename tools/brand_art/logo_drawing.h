#pragma once

// The banner logo as it is drawn: the build draws it once (brand_art_generator) and the
// application shows those pixels, so no launch pays for the font and the drawing.

#include <QImage>

namespace corvane::brand_art {

// The mark and the name "App Corvane" in Inter Black, white on transparent, 56 px high (twice
// the 28 it is shown at). Needs the application object and the Inter faces.
[[nodiscard]] QImage drawLogo();

} // namespace corvane::brand_art
