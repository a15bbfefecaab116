#pragma once

namespace tovril {

// Whether a theme, or the desktop, is light or dark.
enum class Brightness { light, dark };

} // namespace tovril
