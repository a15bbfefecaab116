#pragma once

// Code points of the icon font that the application's own screens draw: the one table of them,
// so that a glyph has one name wherever it is shown.
namespace corvane::AppIcons {
inline constexpr char32_t arrowDown = 0xE042;
inline constexpr char32_t arrowLeft = 0xE048;
inline constexpr char32_t arrowUpRight = 0xE04D;
inline constexpr char32_t check = 0xE06C;
inline constexpr char32_t circleAlert = 0xE077;
inline constexpr char32_t circleCheck = 0xE226;
inline constexpr char32_t circleSlash = 0xE402;
inline constexpr char32_t code = 0xE10F;
inline constexpr char32_t copy = 0xE09E;
inline constexpr char32_t folder = 0xE0D7;
inline constexpr char32_t folderOpen = 0xE247;
inline constexpr char32_t folderPlus = 0xE0D9;
inline constexpr char32_t info = 0xE0F9;
inline constexpr char32_t rotateCw = 0xE149;
inline constexpr char32_t scrollText = 0xE45F;
inline constexpr char32_t search = 0xE151;
inline constexpr char32_t sparkles = 0xE412;
inline constexpr char32_t triangleAlert = 0xE193;
inline constexpr char32_t x = 0xE1B2;
inline constexpr char32_t zap = 0xE1B4;

// Named for what they stand for on the screens that show them.
inline constexpr char32_t publish = 0xE091;
inline constexpr char32_t phonePreview = 0xE163;
inline constexpr char32_t desktopPreview = 0xE11D;
inline constexpr char32_t lightTheme = 0xE178;
inline constexpr char32_t darkTheme = 0xE11E;
inline constexpr char32_t expandPreview = 0xE112;
inline constexpr char32_t minimizePreview = 0xE11A;
} // namespace corvane::AppIcons
