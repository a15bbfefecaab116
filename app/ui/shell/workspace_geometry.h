#pragma once

// How the workspace splits its width between the log pane and the preview.

namespace corvane {

inline constexpr double kInitialSplitFraction = 0.42;
inline constexpr double kMinSplitFraction = 0.375;
inline constexpr double kMaxSplitFraction = 0.7;

// The log pane's width in a workspace `width` wide: `fraction` of it, never more than 70 % and
// never less than `minLogWidth` (unless that is more than 70 %); 0 when the log is hidden.
[[nodiscard]] double workspaceLogWidth(double width, double fraction, double minLogWidth, bool showLog);

// The split fraction a drag may store.
[[nodiscard]] double clampSplitFraction(double fraction);

} // namespace corvane
