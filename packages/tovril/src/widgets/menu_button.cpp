/*
 * Draws a flat button around one content widget and turns pointer and key input into callbacks.
 * Hover, selection and enabled state are plain flags; a change to one goes through applyStyle,
 * which hands the text style and icon theme to the content through two scopes on the button and
 * asks for a repaint with the fill from currentFill. A left press reports onTapDown, and its
 * release, like the activation keys, ends in activate.
 */
#include "packages/tovril/src/widgets/menu_button.h"

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/overlay_input.h"
#include "packages/tovril/src/widgets/text.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovril {

MenuButton::MenuButton(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    // Hover follows the pointer moves the application sees, so it is judged the same way as
    // the hover of the menus it opens.
    watchHover(this, {}, [this](bool hovered) { setHovered(hovered); });
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Both scopes must exist before applyStyle runs, because it looks them up on this widget and
    // uses them without a null check.
    new Scope<DefaultTextStyle>(this, DefaultTextStyle {});
    new Scope<IconThemeData>(this, IconThemeData {});
    if (content) {
        content->setParent(this);
        content->show();
    }
    applyStyle();
}

void MenuButton::setLook(const Look& look)
{
    m_look = look;
    applyStyle();
    updateGeometry();
}

void MenuButton::setEnabledEntry(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // The widget itself stays enabled for Qt, so a disabled entry still receives mouse events and
    // accepts them, keeping a click from reaching the parent.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    if (enabled) {
        setCursor(Qt::PointingHandCursor);
        // Qt deletes the installed effect here, so the dimming needs no cleanup of its own.
        setGraphicsEffect(nullptr);
    } else {
        unsetCursor();
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.5);
        setGraphicsEffect(dim);
        if (hasFocus())
            clearFocus();
    }
    applyStyle();
}

void MenuButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    applyStyle();
    emit highlightChanged();
}

void MenuButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // State and style are updated before the callback and the signal, so listeners already read
    // the new highlight.
    applyStyle();
    if (onHoverChange)
        onHoverChange(hovered);
    emit highlightChanged();
}

std::optional<Color> MenuButton::currentFill() const
{
    if (m_hovered && m_enabled && m_look.hoverBackground)
        return m_look.hoverBackground;
    return m_look.background;
}

void MenuButton::applyStyle()
{
    const TextStyle& style = m_enabled && isHighlighted() ? m_look.highlightedTextStyle : m_look.textStyle;
    Scope<DefaultTextStyle>::attached(this)->setValue(DefaultTextStyle { style });
    Scope<IconThemeData>::attached(this)->setValue(IconThemeData { 16, style.color });
    update();
}

QSize MenuButton::sizeHint() const
{
    // A content without a layout may hint (-1, -1); expanding to (0, 0) keeps the width from going
    // negative. The height comes from the look alone, so 27.5 gives 28 whatever the content asks
    // for.
    QSize content = m_content ? m_content->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    const int width = m_look.width ? int(std::lround(*m_look.width)) : content.width();
    return { width, int(std::lround(m_look.height)) };
}

QSize MenuButton::minimumSizeHint() const { return sizeHint(); }

void MenuButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void MenuButton::paintEvent(QPaintEvent*)
{
    const std::optional<Color> fill = currentFill();
    if (!fill)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Radius r = m_look.radius.topLeft;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), r.x, r.y);
    painter.fillPath(path, fill->toQColor());
}

void MenuButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_enabled || event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    if (onTapDown)
        onTapDown(event->globalPosition());
}

void MenuButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Any release ends the press, but only one inside the button activates, so dragging off
    // cancels the click.
    const bool wasPressed = std::exchange(m_pressed, false);
    if (wasPressed && m_enabled && rect().contains(event->position().toPoint()))
        activate();
}

void MenuButton::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad arrives with KeypadModifier, so that modifier counts as plain;
    // Ctrl+Enter goes on to QWidget.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (m_enabled && plain
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
            || event->key() == Qt::Key_Space)) {
        event->accept();
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuButton::activate()
{
    if (onPressed)
        onPressed();
}

} // namespace tovril
