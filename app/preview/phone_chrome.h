#pragma once

// The phone drawn around the preview: where the scaled phone and its screen sit in the pane, and
// the chassis itself (shadow, side buttons, body and rim).

#include <QImage>
#include <QMarginsF>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <array>

namespace corvane {

// The phone frame scaled uniformly to fit `available` less `insets`, centred; the screen inside
// it at the same scale.
struct PhoneViewportGeometry {
    QRectF frame;
    QRectF screen;
    double scale = 1;
};
[[nodiscard]] PhoneViewportGeometry phoneViewportGeometry(
    QSizeF available, QSizeF screenSize, QMarginsF insets = {});

// The screen's rounded corner and the bezel around it, in unscaled phone pixels.
inline constexpr double kPhoneScreenRadius = 36;

class PhoneChassisPainter {
public:
    PhoneChassisPainter(bool landscape, bool dark)
        : m_landscape(landscape)
        , m_dark(dark)
    {
    }

    // Paints the chassis for a frame of `size` (unscaled) at the painter's origin; the shadow
    // reaches below and around the frame (see shadowMargin).
    void paint(QPainter& canvas, QSizeF size) const;
    [[nodiscard]] bool shouldRepaint(const PhoneChassisPainter& old) const
    {
        return old.m_landscape != m_landscape || old.m_dark != m_dark;
    }

    // The side buttons of an upright phone of `size`: three on the left, one on the right.
    [[nodiscard]] static std::array<QRectF, 4> buttonRects(QSizeF size);
    // How far the shadow reaches past the frame on each side, in frame pixels.
    [[nodiscard]] static double shadowMargin();
    // The chassis' shadows for a frame of `size`, reaching shadowMargin() past it on every side,
    // drawn at `resolution` pixels per frame pixel. Kept once drawn: the same size, resolution
    // and theme give the same picture.
    [[nodiscard]] QImage shadowPicture(QSizeF size, double resolution) const;
    // The resolution the shadow picture is drawn at for a painter at `deviceScale` device pixels
    // per frame pixel.
    [[nodiscard]] static double shadowResolution(double deviceScale);

    [[nodiscard]] bool landscape() const { return m_landscape; }
    [[nodiscard]] bool dark() const { return m_dark; }

private:
    void paintShadow(QPainter& canvas, QSizeF size) const;
    void paintButtons(QPainter& canvas, QSizeF size) const;

    bool m_landscape;
    bool m_dark;
};

// The chassis behind the screen, as a widget covering the frame and its shadow. It follows the
// kit theme above it for the shadow's depth, and caches the painted chassis per size and scale.
class PhoneDeviceFrame : public QWidget {
    Q_OBJECT
public:
    explicit PhoneDeviceFrame(QWidget* parent = nullptr);

    // The frame's rectangle in the parent and its scale; the widget covers it with the shadow.
    void place(const QRectF& frame, double scale, bool landscape);
    [[nodiscard]] const PhoneChassisPainter& painter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    PhoneChassisPainter m_painter { false, false };
    QSizeF m_frameSize;
    double m_scale = 1;
    QImage m_cache;
    QSizeF m_cacheFrameSize;
    double m_cacheScale = 0;
    bool m_cacheDark = false;
};

// The 1-pixel border over the screen's rounded corners, drawn above the page (which is clipped
// to the same rounded rectangle) so that the clip's edge is smooth.
class PhoneScreenBorder : public QWidget {
    Q_OBJECT
public:
    explicit PhoneScreenBorder(QWidget* parent = nullptr);
    void place(const QRectF& screen, double scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF m_screen;
    double m_scale = 1;
};

// The rounded rectangle a screen of `size` (already scaled) is clipped to, as a pixel mask.
[[nodiscard]] QRegion phoneScreenMask(QSize size, double scale);

} // namespace corvane
