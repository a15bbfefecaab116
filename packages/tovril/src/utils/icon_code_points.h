#pragma once

namespace tovril {

// Code points of the icon font that the kit's components draw: the kit's one table of them.
namespace LucideIcons {
inline constexpr char32_t calendar = 0xE063;
inline constexpr char32_t check = 0xE06C;
inline constexpr char32_t chevronDown = 0xE06D;
inline constexpr char32_t chevronLeft = 0xE06E;
inline constexpr char32_t chevronRight = 0xE06F;
inline constexpr char32_t chevronUp = 0xE070;
inline constexpr char32_t x = 0xE1B2;
} // namespace LucideIcons

} // namespace tovril
