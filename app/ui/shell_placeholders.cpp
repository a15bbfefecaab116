#include "app/ui/shell_placeholders.h"

#include "app/theme/app_theme.h"
#include "app/toolchain/toolchain_view.h"
#include "app/widgets/settings_controls.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/text.h"

#include <QPainter>
#include <QVBoxLayout>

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

ToolsPanePlaceholder::ToolsPanePlaceholder(ToolchainView& toolchain, QWidget* parent)
    : QWidget(parent)
    , m_toolchain(toolchain)
{
    setObjectName(QStringLiteral("settings.toolsPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* intro = new TovrilText(QStringLiteral("App Corvane uses these tools to create and run Vellmarch projects."),
        mutedTextStyle(themeAbove(this)));
    intro->setWrap(true);
    layout->addWidget(intro);
    layout->addStretch(1);
    // Comes after the intro and the stretch are added, because rebuild() inserts the table between
    // them.
    rebuild();
    m_listener = m_toolchain.addListener(this, [this] { rebuild(); });
}

void ToolsPanePlaceholder::rebuild()
{
    const TovrilThemeData& theme = themeAbove(this);
    std::vector<SettingsTableRow> rows;
    for (const ToolStatus& status : m_toolchain.toolchain().inventory().tools()) {
        const ToolCandidate* resolved = status.resolved();
        SettingsTableRow row { .label = displayName(status.id()) };
        if (resolved && resolved->version)
            row.badge = versionBadge(*resolved->version);
        // No resolved candidate means the tool is missing. One without a known version still gets
        // its source badge, only without the version.
        if (resolved)
            row.trailing = appSuccessBadge(theme, label(resolved->source));
        else
            row.trailing = appWarningBadge(theme, QStringLiteral("Missing"));
        rows.push_back(std::move(row));
    }
    // Deleting the old table also takes it out of the layout, so index 1 is again the place
    // between intro and stretch. On the first call the pointer is null and nothing is deleted.
    delete m_table;
    m_table = new SettingsTable(std::move(rows));
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_table);
}

} // namespace corvane
