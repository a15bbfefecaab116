/*
 * Combines the phone frame size for the mode's orientation with fixed chrome sizes, so the mode
 * affects the aspect alone.
 */
#include "app/preview/compact_geometry.h"

namespace corvane {

CompactWindowGeometry compactWindowGeometry(PreviewViewMode mode)
{
    const QSizeF frame = previewPhoneFrameSize(orientationOf(mode));
    return {
        .aspectWidth = frame.width(),
        .aspectHeight = frame.height(),
        .chromeWidth = kCompactChromeWidth,
        .chromeHeight = kCompactChromeHeight,
        .minWidth = kCompactMinWidth,
    };
}

} // namespace corvane
