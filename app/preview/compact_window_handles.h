#pragma once

#include "app/platform/compact_window.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

namespace corvane {

class PreviewModeController;

// The compact window has no frame, so these handles over the phone's outer frame move and resize
// it: four move strips along the edges and four corner squares. Only the handles take the
// pointer; everything else under this widget still gets it.
class CompactWindowHandles : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripThickness = 14;
    static constexpr int kCornerSize = 26;

    explicit CompactWindowHandles(PreviewModeController& previewMode, QWidget* parent = nullptr);

    // The handle areas, in this widget's coordinates: top, bottom, left and right strips, then
    // the top-left, top-right, bottom-left and bottom-right corners.
    [[nodiscard]] static std::array<QRect, 8> handleRects(QSize size);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QWidget*, 8> m_areas {};
};

} // namespace corvane
