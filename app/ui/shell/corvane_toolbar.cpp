/*
 * Places the toolbar's parts by hand instead of through a Qt layout, because the width of the
 * project actions decides how much the status line gets. The constructor builds the parts, with
 * the actions in a full and a compact row, and relayout() positions them on each resize or layout
 * request. The buttons have fixed places at both ends, the actions sit against the restart
 * buttons, and the status line takes the rest.
 */
#include "app/ui/shell/corvane_toolbar.h"

#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/ui/shell/open_in_editor_buttons.h"
#include "app/ui/shell/runner_buttons.h"
#include "app/widgets/first_that_fits.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace corvane {

using namespace tovril;

namespace {

// Close (34) and its gap (8); the status line's least width; the gap before the group; the
// restart buttons with their gaps (8 + 34 + 8 + 34).
constexpr int kLeadingWidth = 42;
constexpr int kStatusMinWidth = 180;
constexpr int kGroupGap = 12;
constexpr int kTrailingWidth = 84;

// The width the group takes when it may be at most `maxWidth` wide: the natural width of the
// first alternative that fits, else the last one's, cut to the box.
int groupWidth(const FirstThatFits& group, int maxWidth)
{
    const std::vector<QWidget*>& alternatives = group.alternatives();
    // The last alternative is left out, as it is the fallback below. Writing i + 1 < size()
    // instead of i < size() - 1 keeps the unsigned arithmetic from wrapping on an empty list.
    for (std::size_t i = 0; i + 1 < alternatives.size(); ++i) {
        const int natural = alternatives[i]->sizeHint().width();
        if (maxWidth >= natural)
            return natural;
    }
    if (alternatives.empty())
        return 0;
    // With rows 400 and 200 wide, a limit of 450 gives 400, a limit of 300 gives 200, and a limit
    // of 150 gives 150.
    return std::min(maxWidth, alternatives.back()->sizeHint().width());
}

} // namespace

// The fixed parts add up to 42 + 180 + 12 + 84 = 318. An inner width of 980 leaves 662 for the
// actions; at 318 or less nothing is left and the result is 0.
int CorvaneToolbar::actionGroupMaxWidth(int innerWidth)
{
    return std::max(0, innerWidth - kLeadingWidth - kStatusMinWidth - kGroupGap - kTrailingWidth);
}

CorvaneToolbar::CorvaneToolbar(
    ToolbarServices services, ToolbarActions actions, const ShellParts& parts, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("shell.toolbar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* close = new TovrilIconButton({ .variant = TovrilButtonVariant::ghost,
                                           .onPressed =
                                               [this] {
                                                   // An action that was not supplied makes the button
                                                   // do nothing; calling an empty std::function would
                                                   // throw.
                                                   if (m_actions.closeProject)
                                                       m_actions.closeProject();
                                               },
                                           .semanticsLabel = QStringLiteral("Close project"),
                                           .iconSize = 18,
                                           .width = kButtonSize,
                                           .height = kButtonSize },
        new TovrilIcon(AppIcons::arrowLeft, 18));
    close->setObjectName(QStringLiteral("toolbar.closeProject"));
    m_close = withTooltip(QStringLiteral("Close project"), close);
    m_close->setParent(this);

    m_status = parts.statusBar(m_services.status, m_services.restart, [this] {
        if (m_actions.showLogs)
            m_actions.showLogs();
    });
    m_status->setParent(this);

    // The full row must come before the compact one, since groupWidth() takes the first that fits.
    m_group = new FirstThatFits({ actionRow(false, parts), actionRow(true, parts) }, this);
    m_group->setObjectName(QStringLiteral("toolbar.actions"));
    m_hotRestart = new HotRestartButton(m_services.runner, this);
    m_fullRestart = new FullRestartButton(m_services.restart, this);
    // Comes last because relayout() uses all the parts made above.
    relayout();
}

QWidget* CorvaneToolbar::actionRow(bool compact, const ShellParts& parts)
{
    auto* row = new QWidget;
    row->setObjectName(
        compact ? QStringLiteral("toolbar.actions.compact") : QStringLiteral("toolbar.actions.full"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (parts.toolsBadge) {
        // Both the factory and the widget it returns may be missing; the row then simply goes
        // without that part. The same holds for the publish button.
        if (QWidget* badge = parts.toolsBadge(m_services.toolchain, [this] {
                if (m_actions.openTools)
                    m_actions.openTools();
            }))
            layout->addWidget(badge);
    }
    layout->addWidget(new OpenInEditorButtons(m_services.editors, compact));
    if (parts.publishButton) {
        if (QWidget* publish = parts.publishButton(m_services.cloud, compact))
            layout->addWidget(publish);
    }
    return row;
}

// Room for everything except the actions: 20 for the margins plus 318, so 338.
QSize CorvaneToolbar::sizeHint() const
{
    return QSize(2 * kSideMargin + kLeadingWidth + kStatusMinWidth + kGroupGap + kTrailingWidth, kHeight);
}

// A least width of 0 keeps the toolbar from holding the window wide; relayout() clamps what no
// longer fits.
QSize CorvaneToolbar::minimumSizeHint() const { return QSize(0, kHeight); }

void CorvaneToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// The toolbar has no QLayout to answer these requests, so it must do so itself.
bool CorvaneToolbar::event(QEvent* event)
{
    // A part's natural width changed (editors found, a badge appeared): lay out again.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void CorvaneToolbar::relayout()
{
    const int inner = std::max(0, width() - 2 * kSideMargin);
    const int top = (kHeight - kButtonSize) / 2;
    const int group = groupWidth(*m_group, actionGroupMaxWidth(inner));
    const int statusWidth = std::max(0, inner - kLeadingWidth - kGroupGap - group - kTrailingWidth);
    m_close->setGeometry(kSideMargin, top, kButtonSize, kButtonSize);
    m_status->setGeometry(kSideMargin + kLeadingWidth, top, statusWidth, kButtonSize);
    const int groupX = kSideMargin + inner - kTrailingWidth - group;
    m_group->setGeometry(groupX, top, group, kButtonSize);
    m_hotRestart->setGeometry(
        kSideMargin + inner - kButtonSize - 8 - kButtonSize, top, kButtonSize, kButtonSize);
    m_fullRestart->setGeometry(kSideMargin + inner - kButtonSize, top, kButtonSize, kButtonSize);
}

void CorvaneToolbar::paintEvent(QPaintEvent*)
{
    const TovrilColorScheme& scheme = themeAbove(this).colorScheme();
    QPainter painter(this);
    painter.fillRect(rect(), scheme.background.toQColor());
    // Drawn after the background, which would cover it. The parts end at y 41 of 48, so the border
    // row stays visible.
    painter.fillRect(QRect(0, height() - 1, width(), 1), scheme.border.toQColor());
}

} // namespace corvane
