/*
 * Lays out a centred column once and afterwards changes only its list of reasons and the enabled
 * state of its button. The constructor subscribes to the toolchain view and then calls refresh()
 * itself, so the page is filled before the first notification. The button only starts a deep
 * refresh, and what that finds reaches the page when the listener runs refresh() again.
 */
#include "app/ui/setup_needed_page.h"

#include "app/theme/app_theme.h"
#include "app/toolchain/toolchain_view.h"
#include "app/ui/landing_scaffold.h"
#include "app/util/async.h"
#include "app/widgets/themed_text.h"
#include "packages/tovril/src/widgets/button.h"

#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

SetupNeededPage::SetupNeededPage(ToolchainView& toolchain, QWidget* parent)
    : QWidget(parent)
    , m_toolchain(toolchain)
{
    setObjectName(QStringLiteral("setupNeeded"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 40);
    column->setSpacing(0);
    column->addStretch(1);
    auto* title = new ThemedText(
        QStringLiteral("Setup needed"), [](const TovrilThemeData& theme) { return theme.textTheme().h2; });
    title->setObjectName(QStringLiteral("setupNeeded.title"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto* lead = new ThemedText(
        QStringLiteral("App Corvane needs Flutter and the Vellmarch command-line tool to run your projects."),
        [](const TovrilThemeData& theme) {
            return theme.textTheme().lead.copyWith({ .color = theme.colorScheme().mutedForeground });
        });
    lead->setWrap(true);
    lead->setAlignment(Qt::AlignHCenter);
    column->addWidget(lead);
    column->addSpacing(20);
    // The reasons get a container with its own layout, so refresh() can empty it without touching
    // the title, the lead or the button around it.
    m_reasons = new QWidget;
    m_reasons->setObjectName(QStringLiteral("setupNeeded.reasons"));
    auto* reasons = new QVBoxLayout(m_reasons);
    reasons->setContentsMargins(0, 0, 0, 0);
    reasons->setSpacing(4);
    column->addWidget(m_reasons);
    column->addSpacing(28);
    auto* check = new TovrilButton({ .variant = TovrilButtonVariant::primary,
                                       .onPressed =
                                           [this] {
                                               // The handler returns without waiting for the task
                                               // and does not disable the button itself; refresh()
                                               // does that from isRefreshing().
                                               startWithoutWaiting(
                                                   m_toolchain.refreshDeep(), QStringLiteral("SetupNeededPage"));
                                           } },
        QStringLiteral("Check again"));
    check->setObjectName(QStringLiteral("setupNeeded.checkAgain"));
    m_checkAgain = check;
    column->addWidget(check, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LandingScaffold(content));
    // Subscribe only once m_reasons and m_checkAgain are set: refresh() dereferences both, and
    // neither has an initializer in the class.
    m_listener = m_toolchain.addListener(this, [this] { refresh(); });
    refresh();
}

void SetupNeededPage::refresh()
{
    QStringList reasons;
    for (const ToolStatus& tool : m_toolchain.toolchain().inventory().tools()) {
        if (tool.isSatisfied())
            continue;
        // An unsatisfied tool without a reason adds no line. With three tools, one satisfied, one
        // with a reason and one without, the list gets one line, or two if there is also a probe
        // error.
        if (const std::optional<QString> reason = m_toolchain.toolchain().unavailableReason(tool.id()))
            reasons << *reason;
    }
    if (const std::optional<QString> error = m_toolchain.probeError())
        reasons << *error;
    // One line a reason.
    while (QLayoutItem* item = m_reasons->layout()->takeAt(0)) {
        // takeAt() hands over the layout item but leaves its widget a child of m_reasons, so both
        // are deleted here. Taking index 0 works because the remaining items move down, until an
        // empty layout returns null and ends the loop.
        delete item->widget();
        delete item;
    }
    for (const QString& reason : reasons) {
        auto* line = new ThemedText(reason, mutedTextStyle);
        line->setWrap(true);
        line->setAlignment(Qt::AlignHCenter);
        m_reasons->layout()->addWidget(line);
    }
    m_checkAgain->setEnabled(!m_toolchain.isRefreshing());
}

} // namespace corvane
