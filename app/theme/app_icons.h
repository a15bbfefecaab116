#pragma once

// Code points of the icon font that the application's own screens draw.
namespace corvane::AppIcons {
inline constexpr char32_t folder = 0xE0D7;
inline constexpr char32_t folderPlus = 0xE0D9;
inline constexpr char32_t folderOpen = 0xE247;
inline constexpr char32_t sparkles = 0xE412;
inline constexpr char32_t info = 0xE0F9;
inline constexpr char32_t circleAlert = 0xE077;
inline constexpr char32_t circleCheck = 0xE226;
} // namespace corvane::AppIcons
