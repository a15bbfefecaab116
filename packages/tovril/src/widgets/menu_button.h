#pragma once

// The flat button that menu entries and menu-bar items are made of: a row of content on a fill
// that shows while the entry is highlighted, labels in the colour of the state, activated by a
// click, Enter or Space. Disabled entries are dimmed, take no focus and do nothing.

#include "packages/tovril/src/theme/text_style.h"
#include "packages/tovril/src/utils/color.h"
#include "packages/tovril/src/utils/geometry.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tovril {

class MenuButton final : public QWidget {
    Q_OBJECT
public:
    struct Look {
        std::optional<Color> background {};
        std::optional<Color> hoverBackground {};
        TextStyle textStyle {};
        TextStyle highlightedTextStyle {};
        BorderRadius radius {};
        double height = 28;
        std::optional<double> width {};
    };

    explicit MenuButton(QWidget* content, QWidget* parent = nullptr);

    void setLook(const Look& look);
    [[nodiscard]] const Look& look() const { return m_look; }
    void setEnabledEntry(bool enabled);
    [[nodiscard]] bool isEnabledEntry() const { return m_enabled; }
    // Shown highlighted whatever the pointer does (an open sub-menu's item, the open menu's
    // bar item).
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] bool isHighlighted() const { return m_hovered || m_selected; }
    // The fill painted now (none: transparent).
    [[nodiscard]] std::optional<Color> currentFill() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    std::function<void()> onPressed;
    std::function<void(QPointF globalPosition)> onTapDown;
    std::function<void(bool hovered)> onHoverChange;

signals:
    void highlightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);
    void applyStyle();
    void activate();

    QWidget* m_content;
    Look m_look;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace tovril
