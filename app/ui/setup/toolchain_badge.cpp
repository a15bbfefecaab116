/*
 * Keeps a small toolbar warning in step with the number of required tools that are missing. The
 * constructor builds the widgets once, fills them through the same two methods that later updates
 * use, and then subscribes to the toolchain view. From then on a notification rewrites the label
 * and shows or hides the content, while a theme change recolours the icon.
 */
#include "app/ui/setup/toolchain_badge.h"

#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/toolchain/toolchain_view.h"
#include "app/widgets/themed.h"
#include "app/widgets/themed_text.h"
#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/widgets/badge.h"
#include "packages/tovril/src/widgets/icon.h"

#include <QHBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

constexpr int kTrailingSpace = 10;

} // namespace

ToolchainWarningBadge::ToolchainWarningBadge(
    ToolchainView& toolchain, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_toolchain(toolchain)
{
    setObjectName(QStringLiteral("toolbar.toolsBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon = new TovrilIcon(AppIcons::triangleAlert, 12);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_label = new ThemedText(QString(), [](const TovrilThemeData& theme) {
        return UiTextWeight::medium(theme.textTheme().small)
            .copyWith({ .color = theme.colorScheme().destructive });
    });
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    m_badge = new TovrilBadge({ .variant = TovrilBadgeVariant::secondary }, inner);
    new TovrilGestureDetector(m_badge,
        TovrilGestureOptions { .cursor = MouseCursor::click,
            .onTap =
                [onTap = std::move(onTap)] {
                    if (onTap)
                        onTap();
                },
            .behavior = HitTestBehavior::opaque });

    m_content = new QWidget;
    auto* content = new QHBoxLayout(m_content);
    content->setContentsMargins(0, 0, kTrailingSpace, 0);
    content->setSpacing(0);
    content->addWidget(
        withTooltip(QStringLiteral("Some tools are missing — open Settings → Tools"), m_badge));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_content, 0, Qt::AlignVCenter);

    // The icon was made without a colour and the label without text, so both are set here. The
    // listener comes last because refresh() uses m_label and m_content.
    dependencyChanged();
    refresh();
    m_listener = m_toolchain.addListener(this, [this] { refresh(); });
}

// At zero the hidden label still holds "0 missing", so the count decides and the result is empty.
QString ToolchainWarningBadge::text() const { return m_count > 0 ? m_label->text() : QString(); }

void ToolchainWarningBadge::refresh()
{
    const int count = int(m_toolchain.toolchain().inventory().missingRequired().size());
    // m_count starts at -1, so the first call passes even with a count of 0 and hides the content.
    if (count == m_count)
        return;
    m_count = count;
    m_label->setText(QString::number(count) + QStringLiteral(" missing"));
    // Hidden, the content leaves the badge without size, so the toolbar keeps no gap for it.
    m_content->setVisible(count > 0);
    updateGeometry();
}

// The label's style callback is handed the theme; the icon holds a plain colour and has to be
// given the new one here.
void ToolchainWarningBadge::dependencyChanged()
{
    m_icon->setColor(themeAbove(this).colorScheme().destructive);
}

} // namespace corvane
