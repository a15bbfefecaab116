#pragma once

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/utils/color.h"
#include "packages/tovril/src/utils/icon_code_points.h"

#include <QFont>
#include <QWidget>

#include <optional>

namespace tovril {

// Size and colour inherited by icons below a widget.
struct IconThemeData {
    std::optional<double> size {};
    std::optional<Color> color {};

    // What an icon uses when no scope says otherwise.
    static constexpr double fallbackSize = 24;
    static constexpr std::uint32_t fallbackColor = 0xDD000000;

    friend bool operator==(const IconThemeData&, const IconThemeData&) = default;
};

// The icon font at a size: what icons of that size are drawn in.
[[nodiscard]] QFont iconFont(double size);

// One glyph of the icon font, centred in a square of the icon size, in the given colour or the
// inherited icon theme's.
class TovrilIcon : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    explicit TovrilIcon(char32_t codePoint, std::optional<double> size = std::nullopt,
        std::optional<Color> color = std::nullopt, QWidget* parent = nullptr);

    [[nodiscard]] char32_t codePoint() const { return m_codePoint; }
    void setCodePoint(char32_t codePoint);
    void setIconSize(std::optional<double> size);
    void setColor(std::optional<Color> color);

    [[nodiscard]] double effectiveSize() const;
    [[nodiscard]] Color effectiveColor() const;

    [[nodiscard]] QSize sizeHint() const override;
    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t m_codePoint;
    std::optional<double> m_size;
    std::optional<Color> m_color;
};

// Paints a glyph of the icon font centred in `box`.
void paintIconGlyph(
    QPainter& painter, const QRectF& box, char32_t codePoint, double size, const Color& color);

} // namespace tovril
