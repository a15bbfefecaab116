/*
 * Holds the state shared by log views, the selected source and an optional idle message, and
 * paints the placeholder. The setters store the new value first and then call a virtual hook, so
 * an override reads the current value.
 */
#include "app/ui/log_place.h"

#include "app/theme/app_theme.h"
#include "app/widgets/themed.h"

#include <QPainter>

namespace corvane {

LogViewWidget::LogViewWidget(QWidget* parent)
    : QWidget(parent)
{
}

void LogViewWidget::setSource(const LogSource& source)
{
    // An equal source is ignored, so selecting the same tab again does not run the hook.
    if (m_source == source)
        return;
    m_source = source;
    sourceChanged();
}

void LogViewWidget::setIdleMessage(const std::optional<QString>& message)
{
    if (m_idleMessage == message)
        return;
    m_idleMessage = message;
    idleMessageChanged();
}

LogViewPlaceholder::LogViewPlaceholder(QWidget* parent)
    : LogViewWidget(parent)
{
    setObjectName(QStringLiteral("logPane.logView"));
}

void LogViewPlaceholder::paintEvent(QPaintEvent*)
{
    const tovril::TovrilThemeData& theme = themeAbove(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.colorScheme().background.toQColor());
    // Without a message only the background is painted.
    if (!idleMessage())
        return;
    const tovril::TextStyle style = mutedTextStyle(theme);
    painter.setFont(style.toQFont());
    painter.setPen(theme.colorScheme().mutedForeground.toQColor());
    painter.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, *idleMessage());
}

} // namespace corvane
