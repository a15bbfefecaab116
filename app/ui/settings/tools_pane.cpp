/*
 * Draws the toolchain's state as one scrolling column. The constructor lays out the blocks in a
 * fixed order, and refresh() fills, shows or hides them, once at the start and again with each
 * toolchain notification. The table and the manual updates are rebuilt only when a text key made
 * from their content differs from the last one. The first time the pane is shown it starts a deep
 * probe and, if something can be installed, a preflight. The toolchain is held by reference and
 * must outlive the pane.
 */
#include "app/ui/settings/tools_pane.h"

#include "app/theme/app_theme.h"
#include "app/toolchain/toolchain_view.h"
#include "app/util/async.h"
#include "app/widgets/determinate_progress.h"
#include "app/widgets/error_banner.h"
#include "app/widgets/settings_controls.h"
#include "app/widgets/themed.h"
#include "app/widgets/themed_text.h"
#include "app/widgets/transparent_scroll.h"
#include "packages/tovril/src/widgets/badge.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/button.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

constexpr int kBlockGap = 12;

TextStyle mutedStyle(const TovrilThemeData& theme) { return mutedTextStyle(theme); }

ThemedText* mutedParagraph(const QString& text)
{
    auto* paragraph = new ThemedText(text, mutedStyle);
    paragraph->setWrap(true);
    return paragraph;
}

QString versionText(const std::optional<ToolVersion>& version)
{
    return version ? version->toString() : QString();
}

} // namespace

// Picks the version to show in this order: the one in use, the one the plan would install, the one
// found but rejected. With 3.10 rejected and 3.24 planned, the row shows 3.24 as replacing 3.10.
// Without a planned version it shows 3.10 and replaces nothing.
ToolRowVersion toolRowVersion(const ToolStatus& status, const InstallPlan& plan)
{
    const ToolCandidate* resolved = status.resolved();
    const ToolCandidate* rejected = status.bestRejected();
    const PlannedTool* planned = plan[status.id()];
    ToolRowVersion row;
    if (resolved && resolved->version)
        row.version = resolved->version;
    else if (planned && planned->version)
        row.version = planned->version;
    else if (rejected && rejected->version)
        row.version = rejected->version;
    // A satisfied tool never shows a replacement, even if the plan names a version for it.
    if (!status.isSatisfied() && planned && planned->version && rejected && rejected->version)
        row.replacing = rejected->version;
    return row;
}

QString toolStateLabel(const ToolStatus& status)
{
    // A tool in use is labelled by where it comes from, whatever its action says.
    if (const ToolCandidate* resolved = status.resolved())
        return label(resolved->source);
    // Both actions share one label. The manual kind gets its instructions from refreshManual().
    if (status.action() == ToolAction::update || status.action() == ToolAction::manual)
        return QStringLiteral("Update needed");
    return QStringLiteral("Missing");
}

// Expects at least one tool, since an empty list would read "0 tools are missing". refresh() calls
// it only with a filled list.
QString missingToolsMessage(const QList<const ToolStatus*>& missing)
{
    if (missing.size() == 1)
        return missing.front()->spec().displayName
            + QStringLiteral(" is missing. Some features will not work until it is installed.");
    return QString::number(missing.size())
        + QStringLiteral(" tools are missing. Some features will not work until they are installed.");
}

InstallBanner::InstallBanner(std::function<void()> cancel, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tools.installBanner"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ThemedBox([](const TovrilThemeData& theme) {
        // A card theme without a radius of its own falls back to the theme's large radius.
        return TovrilShadowDecoration::box(std::nullopt,
            theme.cardTheme().radius.value_or(theme.radii().lg()), theme.colorScheme().muted, nullptr);
    });
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    // 16 on each side when the card theme sets no padding.
    const Insets padding = themeAbove(this).cardTheme().padding.value_or(Insets::all(16));
    column->setContentsMargins(int(padding.left), int(padding.top), int(padding.right), int(padding.bottom));
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    m_title = new ThemedText(
        QString(),
        [](const TovrilThemeData& theme) {
            return theme.textTheme().large.copyWith({ .color = theme.colorScheme().foreground });
        },
        true);
    m_title->setObjectName(QStringLiteral("tools.installTitle"));
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    m_cancel = new TovrilButton({ .variant = TovrilButtonVariant::ghost,
                                    .onPressed =
                                        [cancel = std::move(cancel)] {
                                            // Calling an empty std::function throws, so a banner
                                            // made without a cancel function needs this test.
                                            if (cancel)
                                                cancel();
                                        } },
        QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("tools.installCancel"));
    header->addWidget(m_cancel, 0, Qt::AlignVCenter);
    column->addLayout(header);
    m_progress = new DeterminateProgress;
    m_progress->setObjectName(QStringLiteral("tools.installProgress"));
    column->addWidget(m_progress);
}

void InstallBanner::setProgress(const InstallProgress& progress, const QString& caption)
{
    m_title->setText(progress.statusLabel());
    // Once the progress is done there is nothing left to cancel.
    m_cancel->setEnabled(!progress.isDone());
    m_progress->setValue(progress.fraction());
    m_progress->setCaption(caption);
}

QString InstallBanner::title() const { return m_title->text(); }

ManageToolsPane::ManageToolsPane(ToolchainView& toolchain, ToolGuidance guidance, QWidget* parent)
    : QWidget(parent)
    , m_toolchain(toolchain)
    , m_guidance(std::move(guidance))
{
    setObjectName(QStringLiteral("tools.pane"));
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kBlockGap);

    // The order of these additions matters. The paragraph, the error banner and the install banner
    // take places 0, 1 and 2, and the table's placeholder takes 3, the index refreshTable() looks
    // up. A widget or gap inserted above the placeholder would shift it.
    m_column->addWidget(
        mutedParagraph(QStringLiteral("App Corvane uses these tools to create and run Vellmarch projects.")));
    m_errorBanner = new ErrorBanner(QString());
    m_errorBanner->setObjectName(QStringLiteral("tools.errorBanner"));
    m_column->addWidget(m_errorBanner);
    // The handler only asks for the cancel. The banner goes away when a later refresh() finds that
    // no install is running.
    m_installBanner = new InstallBanner([this] { m_toolchain.cancelInstall(); });
    m_column->addWidget(m_installBanner);
    // The table's place; it is made anew when a row changes.
    m_column->addWidget(new QWidget);
    m_longPaths = mutedParagraph(QStringLiteral("Long paths are turned off on this PC, so builds in deeply "
                                                "nested folders can fail. To turn them on, go to "
                                                "Settings → System → For developers → Enable long paths."));
    m_longPaths->setObjectName(QStringLiteral("tools.longPaths"));
    m_column->addWidget(m_longPaths);
    // The manual updates' place, made anew when they change.
    m_manual = new QWidget;
    m_column->addWidget(m_manual);

    m_pathLines = new QWidget;
    m_pathLines->setObjectName(QStringLiteral("tools.pathLines"));
    auto* path = new QVBoxLayout(m_pathLines);
    path->setContentsMargins(0, 0, 0, 0);
    path->setSpacing(0);
    path->addWidget(new ThemedText(QStringLiteral("Add to your shell configuration"),
        [](const TovrilThemeData& theme) { return UiTextWeight::semibold(theme.textTheme().small); }));
    tovril::addGap(path, 1);
    path->addWidget(mutedParagraph(
        QStringLiteral("App Corvane cannot edit this shell's configuration. Add these lines "
                       "yourself so your terminal and external AI agents can find the tools:")));
    tovril::addGap(path, 2);
    m_pathCommand = new CommandBlock(QString());
    path->addWidget(m_pathCommand);
    m_column->addWidget(m_pathLines);
    m_column->addStretch(1);

    auto* scroll = new QScrollArea;
    // The content follows the width of the scroll area, so with the horizontal bar off the long
    // paragraphs wrap rather than run out of view.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    makeTransparent(scroll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The blocks get their first content here. The listener is added afterwards, when the widgets
    // that refresh() touches all exist.
    refresh();
    m_listener = m_toolchain.addListener(this, [this] { refresh(); });
}

void ManageToolsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the pane comes into view, but the probe is started once per
    // pane.
    if (m_started)
        return;
    m_started = true;
    // After the first frame, so that the pane is drawn before the probe starts.
    QTimer::singleShot(0, this, [this] { startWithoutWaiting(start(), QStringLiteral("ManageToolsPane")); });
}

QCoro::Task<> ManageToolsPane::start()
{
    // The pane can be destroyed while the probe runs. After the co_await, the guarded pointer
    // tells whether it still exists, and the local reference reaches the toolchain without going
    // through `this`.
    QPointer<ManageToolsPane> self(this);
    ToolchainView& toolchain = m_toolchain;
    co_await toolchain.refreshDeep();
    // If the user has closed or left the pane, no preflight is started for it.
    if (!self || !self->isVisible())
        co_return;
    // The plan's versions then show in the table, and the dialog can offer the install.
    if (!toolchain.toolchain().inventory().installable().isEmpty())
        startWithoutWaiting(toolchain.preflight(), QStringLiteral("ManageToolsPane"));
}

void ManageToolsPane::refresh()
{
    const ToolchainInventory& inventory = m_toolchain.toolchain().inventory();
    const QList<const ToolStatus*> missing = inventory.missingRequired();
    // One banner serves two messages, and a failed install comes first. Missing tools are reported
    // only if no tool needs a manual update, as those have banners of their own below, and only
    // while no install is running that may supply them.
    if (const std::optional<QString> error = m_toolchain.installError()) {
        m_errorBanner->setInputs(*error, m_toolchain.installErrorDetail().value_or(QString()),
            m_toolchain.installErrorOutput().value_or(QString()));
        m_errorBanner->setVisible(true);
    } else if (!missing.isEmpty() && inventory.needsManualUpdate().isEmpty() && !m_toolchain.isInstalling()) {
        m_errorBanner->setInputs(missingToolsMessage(missing));
        m_errorBanner->setVisible(true);
    } else {
        m_errorBanner->setVisible(false);
    }

    const std::optional<InstallProgress> progress = m_toolchain.progress();
    // A progress value alone is not enough: the banner shows only while the toolchain also says it
    // is installing.
    const bool installing = progress && m_toolchain.isInstalling();
    // The caption comes from an optional guidance function and stays empty without one.
    if (installing)
        m_installBanner->setProgress(
            *progress, m_guidance.installCaption ? m_guidance.installCaption(progress) : QString());
    m_installBanner->setVisible(installing);

    refreshTable();
    m_longPaths->setVisible(inventory.longPathsDisabled());
    refreshManual();

    const QStringList lines = m_toolchain.manualPathLines();
    // Joined with line breaks, so all the lines sit in a single command block.
    m_pathCommand->setCommand(lines.join(QLatin1Char('\n')));
    m_pathLines->setVisible(!lines.isEmpty());
}

// Builds the rows anew only when something they show has changed. The key gets one line per tool
// with its id, shown version, replaced version and state, such as "git 2.45 2.30 Update needed",
// so a notification about progress alone leaves the table as it is.
void ManageToolsPane::refreshTable()
{
    const InstallPlan& plan = m_toolchain.plan();
    QString key;
    for (const ToolStatus& status : m_toolchain.toolchain().inventory().tools()) {
        const ToolRowVersion version = toolRowVersion(status, plan);
        key += manifestId(status.id()) + QLatin1Char(' ') + versionText(version.version) + QLatin1Char(' ')
            + versionText(version.replacing) + QLatin1Char(' ') + toolStateLabel(status) + QLatin1Char('\n');
    }
    // The first call has no table yet and must build one whatever the key says, so that the
    // placeholder is replaced.
    if (m_table && key == m_tableKey)
        return;
    m_tableKey = key;

    const TovrilThemeData& theme = themeAbove(this);
    std::vector<SettingsTableRow> rows;
    // The table names the badges it holds by their place; they are named by tool once it has.
    std::vector<std::pair<QWidget*, QString>> names;
    for (const ToolStatus& status : m_toolchain.toolchain().inventory().tools()) {
        const QString id = manifestId(status.id());
        SettingsTableRow row { .label = displayName(status.id()) };
        const ToolRowVersion version = toolRowVersion(status, plan);
        // A tool with no known version gets neither a badge nor an entry in the list of names.
        if (version.version) {
            row.badge = versionBadge(*version.version, version.replacing);
            names.emplace_back(row.badge, QStringLiteral("tools.row.") + id + QStringLiteral(".version"));
        }
        const QString state = toolStateLabel(status);
        row.trailing = status.isSatisfied() ? appSuccessBadge(theme, state) : appWarningBadge(theme, state);
        row.trailing->setObjectName(QStringLiteral("tools.row.") + id + QStringLiteral(".state"));
        rows.push_back(std::move(row));
    }
    auto* table = new SettingsTable(std::move(rows));
    for (const auto& [widget, name] : names)
        widget->setObjectName(name);
    table->setObjectName(QStringLiteral("tools.table"));
    // Only the first build looks up the placeholder by its index. Later builds replace the table
    // made before.
    QWidget* old = m_table ? static_cast<QWidget*>(m_table) : m_column->itemAt(3)->widget();
    // replaceWidget() puts the new table in the old one's place and gives it a parent, but does
    // not delete the old widget.
    m_column->replaceWidget(old, table);
    delete old;
    m_table = table;
}

// Gives each tool that the user must update by hand a banner and, where there is one, a command.
// As in refreshTable(), the content is first gathered as text and compared, so unchanged blocks
// are not rebuilt.
void ManageToolsPane::refreshManual()
{
    QList<std::pair<QString, std::optional<QString>>> banners;
    QString key;
    for (const ToolStatus* status : m_toolchain.toolchain().inventory().needsManualUpdate()) {
        // Both guidance functions are optional. Without this one the banner's message is empty.
        const QString message
            = m_guidance.manualUpdateMessage ? m_guidance.manualUpdateMessage(*status) : QString();
        std::optional<QString> command;
        const ToolCandidate* rejected = status->bestRejected();
        // A command is asked for only when a candidate was found and rejected for its version.
        if (rejected && rejected->fitness == ToolFitness::wrongVersion && m_guidance.manualUpdateCommand)
            command = m_guidance.manualUpdateCommand(*rejected);
        // The id and message travel in one string with a tab between them, so the id must not
        // contain a tab.
        banners.append({ manifestId(status->id()) + QLatin1Char('\t') + message, command });
        key += banners.back().first + QLatin1Char('\t') + command.value_or(QString()) + QLatin1Char('\n');
    }
    if (key == m_manualKey)
        return;
    m_manualKey = key;

    auto* manual = new QWidget;
    auto* column = new QVBoxLayout(manual);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kBlockGap);
    for (const auto& [idAndMessage, command] : banners) {
        // Section 0 is the id. The message is read below as everything from section 1 on, so
        // "a\tb\tc" gives the id "a" and the message "b\tc", and a tab inside the message
        // survives.
        const QString id = idAndMessage.section(QLatin1Char('\t'), 0, 0);
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("tools.manual.") + id);
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(8);
        blockColumn->addWidget(new ErrorBanner(idAndMessage.section(QLatin1Char('\t'), 1)));
        if (command)
            blockColumn->addWidget(new CommandBlock(*command));
        column->addWidget(block);
    }
    m_column->replaceWidget(m_manual, manual);
    delete m_manual;
    m_manual = manual;
    // Set after the widget is in the column, since showing one without a parent would open a
    // window. When hidden it takes no space or gap there.
    m_manual->setVisible(!banners.isEmpty());
}

} // namespace corvane
