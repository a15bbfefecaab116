#pragma once

#include "packages/tovril/src/theme/text_style.h"
#include "packages/tovril/src/utils/geometry.h"
#include "packages/tovril/src/widgets/icon.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace tovril {

// Insets resolved for a direction and rounded to whole pixels, as widget margins.
[[nodiscard]] QMargins roundedMargins(const Insets& insets, TextDirection direction);

// Sets the height-for-width flag of the widget's size policy to what the widget says of itself,
// for widgets that place a child by hand and take its height for width as their own.
void followHeightForWidth(QWidget* widget);

// A place for a caller's widget inside a component (a label, a title, an icon, a table cell):
// the child inside a padding, filling the rest or placed at its own size by an alignment, and,
// when set, a default text style and icon theme for what lies below. Components hand the texts
// and icons they are given to a slot instead of restyling them.
class ScopedSlot final : public QWidget {
    Q_OBJECT
public:
    explicit ScopedSlot(QWidget* child = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* child() const { return m_child; }
    void setChild(QWidget* child);

    [[nodiscard]] const Insets& padding() const { return m_padding; }
    void setPadding(const Insets& padding);
    // None: the child fills the space inside the padding.
    void setAlignment(std::optional<Alignment> alignment);
    void setTextStyle(const TextStyle& style);
    void setIconTheme(const IconThemeData& icons);

    // The child's rectangle for the current size.
    [[nodiscard]] QRect childRect() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QMargins margins() const;
    void place();

    QPointer<QWidget> m_child;
    Insets m_padding;
    std::optional<Alignment> m_alignment;
};

} // namespace tovril
