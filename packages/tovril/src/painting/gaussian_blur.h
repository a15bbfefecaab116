#pragma once

#include <QImage>

namespace tovril {

// Blurs an 8-bit alpha mask with a Gaussian of standard deviation `sigma` (in the image's own
// pixels). The result is larger than the input by ceil(3 sigma) pixels on every side, so
// nothing of the blur is cut off; `margin` receives that size. sigma <= 0 returns the mask as
// it is (margin 0).
[[nodiscard]] QImage gaussianBlurAlpha(const QImage& mask, double sigma, int* margin = nullptr);

} // namespace tovril
