/*
 * Gives a view mode its name and an orientation its phone sizes, deriving the frame from the
 * screen so the two stay in step.
 */
#include "app/preview/preview_device.h"

namespace corvane {

QString previewViewModeName(PreviewViewMode mode)
{
    switch (mode) {
    case PreviewViewMode::desktop:
        return QStringLiteral("desktop");
    case PreviewViewMode::phonePortrait:
        return QStringLiteral("phonePortrait");
    case PreviewViewMode::phoneLandscape:
        return QStringLiteral("phoneLandscape");
    }
    return {};
}

QSizeF previewPhoneScreenSize(PreviewOrientation orientation)
{
    return orientation == PreviewOrientation::landscape ? QSizeF(844, 390) : QSizeF(390, 844);
}

// Upright this gives 390 + 2 × 13 = 416 by 844 + 2 × 13 = 870.
QSizeF previewPhoneFrameSize(PreviewOrientation orientation)
{
    const QSizeF screen = previewPhoneScreenSize(orientation);
    return { screen.width() + 2 * kPreviewPhoneBezel, screen.height() + 2 * kPreviewPhoneBezel };
}

} // namespace corvane
