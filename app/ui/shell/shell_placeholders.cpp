/*
 * Paints the centred notice that fills the start page's place. Colours and font are looked up from
 * the theme above the widget at each paint, so the widget keeps no copy of them.
 */
#include "app/ui/shell/shell_placeholders.h"

#include "app/theme/app_theme.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/text.h"

#include <QPainter>

namespace corvane {

using namespace tovril;

StartPagePlaceholder::StartPagePlaceholder(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shell.startPage"));
}

void StartPagePlaceholder::paintEvent(QPaintEvent*)
{
    const TovrilThemeData& theme = themeAbove(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.colorScheme().background.toQColor());
    painter.setFont(mutedTextStyle(theme).toQFont());
    painter.setPen(theme.colorScheme().mutedForeground.toQColor());
    painter.drawText(rect(), Qt::AlignCenter, tr("No project is open."));
}

} // namespace corvane
