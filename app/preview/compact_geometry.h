#pragma once

// The shape the compact window takes around the phone of a view mode, as the preview lays it out.

#include "app/platform/compact_window.h"
#include "app/preview/preview_device.h"

namespace corvane {

// The compact layout around the phone: 40 on every side of a column holding the phone, a 10 gap
// and the 44-high control bar.
inline constexpr double kCompactChromeWidth = 40 + 40;
inline constexpr double kCompactChromeHeight = 40 + 10 + 44 + 40;
inline constexpr double kCompactMinWidth = 320;

[[nodiscard]] CompactWindowGeometry compactWindowGeometry(PreviewViewMode mode);

} // namespace corvane
