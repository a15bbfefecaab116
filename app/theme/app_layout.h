#pragma once

// Layout numbers that several screens share, so that what has to line up stays lined up when one
// of them changes.
namespace corvane::AppLayout {

// The header bars of the panes side by side (the left pane's and the preview's): one height, so
// that their lower edges meet in one line.
inline constexpr int paneHeaderHeight = 40;

// The compact window around the phone: the space on every side of the column holding the phone,
// the gap between the phone and the control bar, and the bar's height. The preview lays the
// window out with them and the host is told the window's shape from them.
inline constexpr double compactSpacing = 40;
inline constexpr double compactGap = 10;
inline constexpr int compactBarHeight = 44;

} // namespace corvane::AppLayout
