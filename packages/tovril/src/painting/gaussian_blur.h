#pragma once

#include <QImage>

namespace tovril {

// Blurs an 8-bit alpha mask with a Gaussian of standard deviation `sigma` (in the image's own
// pixels). The result is larger than the input by ceil(3 sigma) pixels on every side, so
// nothing of the blur is cut off; `margin` receives that size. sigma <= 0 returns the mask as
// it is (margin 0).
[[nodiscard]] QImage gaussianBlurAlpha(const QImage& mask, double sigma, int* margin = nullptr);

// Blurs a picture with a Gaussian of standard deviation `sigma`, keeping its size: near the
// edges only the pixels inside count (what lies beyond is taken as more of the same, not as
// black). sigma <= 0 returns the picture as it is. Used for backdrop blurs.
[[nodiscard]] QImage gaussianBlurImage(const QImage& image, double sigma);

} // namespace tovril
