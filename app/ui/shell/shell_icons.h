#pragma once

// Glyphs of the icon font that the shell and its toolbar show.

namespace corvane::ShellIcons {

inline constexpr char32_t arrowLeft = 0xE048;
inline constexpr char32_t arrowUpRight = 0xE04D;
inline constexpr char32_t zap = 0xE1B4;
inline constexpr char32_t rotateCw = 0xE149;

} // namespace corvane::ShellIcons
