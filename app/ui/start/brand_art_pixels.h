#pragma once

// The banner logo's pixels, drawn while the application is built (tools/brand_art).

#include <QtGlobal>

namespace corvane::brand_art {

extern const int kLogoWidth;
extern const int kLogoHeight;
// Premultiplied ARGB words, kLogoWidth per row.
extern const quint32 kLogoPixels[];

} // namespace corvane::brand_art
