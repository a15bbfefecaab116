#pragma once

// The preview's device model: how the client app is shown (a phone upright, a phone on its side,
// or the desktop) and the phone's sizes in logical pixels.

#include <QSizeF>
#include <QString>

namespace corvane {

enum class PreviewViewMode { desktop, phonePortrait, phoneLandscape };
enum class PreviewDisplayMode { desktop, phone };
enum class PreviewOrientation { portrait, landscape };

[[nodiscard]] constexpr PreviewDisplayMode displayModeOf(PreviewViewMode mode)
{
    return mode == PreviewViewMode::desktop ? PreviewDisplayMode::desktop : PreviewDisplayMode::phone;
}

[[nodiscard]] constexpr PreviewOrientation orientationOf(PreviewViewMode mode)
{
    return mode == PreviewViewMode::phoneLandscape ? PreviewOrientation::landscape
                                                   : PreviewOrientation::portrait;
}

[[nodiscard]] QString previewViewModeName(PreviewViewMode mode);

// The phone screen: 390 × 844 upright, 844 × 390 on its side.
[[nodiscard]] QSizeF previewPhoneScreenSize(PreviewOrientation orientation);
// The outer phone frame: the screen and a 13-pixel bezel on every side.
[[nodiscard]] QSizeF previewPhoneFrameSize(PreviewOrientation orientation);

inline constexpr double kPreviewPhoneBezel = 13;

} // namespace corvane
