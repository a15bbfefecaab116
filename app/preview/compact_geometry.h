#pragma once

// The shape the compact window takes around the phone of a view mode, as the preview lays it out.

#include "app/platform/compact_window.h"
#include "app/preview/preview_device.h"
#include "app/theme/app_layout.h"

namespace corvane {

// What the compact layout adds around the phone: the spacing on every side of the column holding
// the phone, the gap and the control bar below it.
inline constexpr double kCompactChromeWidth = 2 * AppLayout::compactSpacing;
inline constexpr double kCompactChromeHeight = AppLayout::compactSpacing + AppLayout::compactGap
    + AppLayout::compactBarHeight + AppLayout::compactSpacing;
inline constexpr double kCompactMinWidth = 320;

[[nodiscard]] CompactWindowGeometry compactWindowGeometry(PreviewViewMode mode);

} // namespace corvane
