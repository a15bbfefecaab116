/*
 * Shows the install plan, runs the install on a press and closes once nothing is left to install.
 * The dialog swaps between two frames, a plan with Quit and Install and a progress view with
 * Cancel, and refresh() picks one from isBusy(). Toolchain notifications and the install()
 * coroutine both lead to refresh() and then closeIfComplete(). The toolchain view holds the plan,
 * the progress and the error; the dialog itself keeps little more than flags and pointers into the
 * current frame.
 */
#include "app/ui/setup/toolchain_install_dialog.h"

#include "app/theme/app_theme.h"
#include "app/toolchain/toolchain_view.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"
#include "app/widgets/determinate_progress.h"
#include "app/widgets/dialog_pieces.h"
#include "app/widgets/error_banner.h"
#include "app/widgets/settings_controls.h"
#include "app/widgets/themed.h"
#include "app/widgets/themed_text.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/widgets/badge.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/text.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

const QString kLongPathsSentence = QStringLiteral("Long paths are turned off on this PC, so builds in deeply "
                                                  "nested folders can fail. To turn them on, go to "
                                                  "Settings → System → For developers → Enable long paths.");

} // namespace

QString installCaption(const std::optional<InstallProgress>& progress)
{
    if (!progress)
        return {};
    if (progress->isDownloading())
        return formatTransferCaption(progress->eta(), progress->bytesReceived(), progress->bytesTotal());
    return progress->hint().value_or(QString());
}

ToolchainSetupDialog::ToolchainSetupDialog(ToolchainView& toolchain, SetupQuit quit, QWidget* parent)
    : QWidget(parent)
    , m_toolchain(toolchain)
    , m_quit(std::move(quit))
{
    setObjectName(QStringLiteral("install"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The first frame is built before the listener is added, so a notification finds a frame to
    // update or replace.
    refresh();
    m_listener = m_toolchain.addListener(this, [this] {
        refresh();
        closeIfComplete();
    });
}

// m_starting covers the whole run of install(), including moments at its start and end when the
// controller does not report an install.
bool ToolchainSetupDialog::isBusy() const { return m_starting || m_toolchain.isInstalling(); }

// m_frameBusy starts empty, and an empty optional differs from both true and false, so the first
// call builds a frame in either state. After that an idle dialog is rebuilt on each call, while a
// busy one is rebuilt only on the change from idle.
void ToolchainSetupDialog::refresh()
{
    const bool busy = isBusy();
    // The plan view shows what the controller holds now; the progress view is updated in place
    // so that its bar keeps running.
    if (m_frameBusy != busy || !busy)
        buildFrame(busy);
    if (busy)
        updateProgressView();
}

void ToolchainSetupDialog::buildFrame(bool busy)
{
    m_frameBusy = busy;
    // The old frame may be running the click that led here.
    if (m_dialog) {
        // Hiding and unparenting take the old frame out of the layout at once; its deletion waits
        // for the event loop, so a button inside it can finish its handler.
        m_dialog->hide();
        m_dialog->setParent(nullptr);
        m_dialog->deleteLater();
    }
    // These point into the old frame. They stay null in a plan frame, which is how
    // updateProgressView() knows that there is nothing to update.
    m_status = nullptr;
    m_progress = nullptr;
    m_cancel = nullptr;

    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto add = [row](const QString& name, TovrilButtonVariant variant, const QString& label,
                   std::function<void()> action) {
        auto* button = new TovrilButton({ .variant = variant, .onPressed = std::move(action) }, label);
        button->setObjectName(name);
        row->addWidget(button);
        return button;
    };
    QWidget* body = nullptr;
    if (busy) {
        body = buildProgressView();
        m_cancel = add(QStringLiteral("install.cancel"), TovrilButtonVariant::outline,
            QStringLiteral("Cancel"), [this] { m_toolchain.cancelInstall(); });
    } else {
        body = buildPlanView();
        // The handler owns a copy of the callback and calls it unchecked, so the dialog must be
        // given a quit that is not empty.
        add(QStringLiteral("install.quit"), TovrilButtonVariant::outline, QStringLiteral("Quit"),
            [quit = m_quit] { quit(); });
        add(QStringLiteral("install.install"), TovrilButtonVariant::primary, QStringLiteral("Install"),
            [this] { startWithoutWaiting(install(), QStringLiteral("ToolchainSetupDialog")); });
    }
    TovrilDialogArgs args { .variant = TovrilDialogVariant::alert,
        .title = QStringLiteral("Set up your tools"),
        .child = new DialogBody(body),
        .actions = { actions } };
    if (!busy)
        args.description = QStringLiteral("App Corvane will install the following developer tools.");
    m_dialog = new TovrilDialog(std::move(args));
    m_dialog->setObjectName(QStringLiteral("install.dialog"));
    layout()->addWidget(m_dialog);
    updateGeometry();
    placeRebuiltDialogSoon(m_dialog, this);
}

// Builds one row for each tool with a status. A resolved tool shows its version and a success
// badge, a planned one the version to come, and any other just its name.
QWidget* ToolchainSetupDialog::buildPlanView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The error of a failed install appears above the plan, and the Install button below then
    // serves as the retry.
    if (const std::optional<QString> error = m_toolchain.installError()) {
        auto* banner = new ErrorBanner(*error, m_toolchain.installErrorDetail().value_or(QString()),
            m_toolchain.installErrorOutput().value_or(QString()));
        banner->setObjectName(QStringLiteral("install.errorBanner"));
        column->addWidget(banner);
        tovril::addGap(column, 3);
    }
    const ToolchainInventory& inventory = m_toolchain.toolchain().inventory();
    const TovrilThemeData& theme = themeAbove(this);
    std::vector<SettingsTableRow> rows;
    QStringList names;
    for (ToolId id : ToolIds::all()) {
        const ToolStatus* status = inventory[id];
        if (!status)
            continue;
        const QString name = QStringLiteral("install.row.") + manifestId(id);
        SettingsTableRow row { .label = status->spec().displayName };
        if (const ToolCandidate* resolved = status->resolved()) {
            if (resolved->version)
                row.badge = versionBadge(*resolved->version);
            row.trailing = appSuccessBadge(
                theme, id == ToolId::developerMode ? QStringLiteral("On") : QStringLiteral("Installed"));
        } else if (const PlannedTool* planned = m_toolchain.plan()[id]; planned && planned->version) {
            // A rejected copy's version goes along as the one being replaced: with 3.10.0 rejected
            // and 3.24.0 planned, the badge gets both. Without a rejected copy it gets 3.24.0
            // alone.
            const ToolCandidate* rejected = status->bestRejected();
            row.badge = versionBadge(*planned->version, rejected ? rejected->version : std::nullopt);
        }
        if (row.trailing)
            row.trailing->setObjectName(name + QStringLiteral(".state"));
        // Names and rows grow together, after the skip above, so index i means the same tool in
        // both lists.
        names << name;
        rows.push_back(row);
    }
    auto* table = new SettingsTable(std::move(rows));
    // The table names the badges by their row; the dialog's names say which tool they are for.
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A row without a version has no badge to find, so the lookup may return null.
        if (QWidget* badge = table->findChild<QWidget*>(QStringLiteral("settingsTable.badge.%1").arg(i)))
            badge->setObjectName(names[i] + QStringLiteral(".version"));
    }
    column->addWidget(table);
    if (inventory.longPathsDisabled()) {
        tovril::addGap(column, 3);
        auto* text = new ThemedText(kLongPathsSentence, mutedTextStyle);
        text->setWrap(true);
        text->setObjectName(QStringLiteral("install.longPaths"));
        column->addWidget(text);
    }
    return view;
}

// The label and the bar start empty; refresh() fills them through updateProgressView() right after
// the frame is built.
QWidget* ToolchainSetupDialog::buildProgressView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tovril::addGap(column, 1);
    auto* status = new ThemedText(QString(), [](const TovrilThemeData& theme) {
        // The small role's lines are as tall as its size, which cuts the descenders off.
        return UiTextWeight::semibold(theme.textTheme().small.copyWith({ .height = 1.4 }));
    });
    status->setObjectName(QStringLiteral("install.status"));
    m_status = status;
    column->addWidget(status);
    tovril::addGap(column, 3);
    m_progress = new DeterminateProgress;
    m_progress->setObjectName(QStringLiteral("install.progress"));
    column->addWidget(m_progress);
    return view;
}

void ToolchainSetupDialog::updateProgressView()
{
    if (!m_status || !m_progress || !m_cancel)
        return;
    const std::optional<InstallProgress> progress = m_toolchain.progress();
    // Busy without a progress is possible, since m_starting alone makes the dialog busy. The label
    // then falls back to this text, the bar gets no value and Cancel is disabled.
    m_status->setText(progress ? progress->statusLabel() : QStringLiteral("Finishing up…"));
    m_progress->setValue(progress ? progress->fraction() : std::nullopt);
    m_progress->setCaption(installCaption(progress));
    m_cancel->setEnabled(progress && !progress->isDone());
}

// Runs one install. The flag is set before refresh() so that the progress frame appears at once,
// and cleared before the second refresh() so that a failure brings the plan back with its error.
QCoro::Task<> ToolchainSetupDialog::install()
{
    if (m_starting)
        co_return;
    // The dialog can be destroyed while the install is awaited; after that no member may be
    // touched unless this pointer is still set.
    QPointer<ToolchainSetupDialog> self(this);
    ToolchainView& toolchain = m_toolchain;
    m_starting = true;
    refresh();
    try {
        co_await toolchain.installMissing();
    } catch (const std::exception& failure) {
        // The controller records an install's failure itself; this is only what escaped it.
        debugLog(QStringLiteral("ToolchainSetupDialog: ") + QString::fromUtf8(failure.what()));
    }
    if (!self)
        co_return;
    m_starting = false;
    refresh();
    // Notifications that arrived while m_starting was set could not close the dialog, so
    // completion is checked once more here.
    closeIfComplete();
}

void ToolchainSetupDialog::closeIfComplete()
{
    // Without a progress the dialog stays open, so one that was just opened does not close on an
    // unrelated notification. m_closed keeps the route from being removed twice.
    if (m_closed || m_starting || m_toolchain.isInstalling() || !m_toolchain.progress())
        return;
    if (!m_toolchain.toolchain().inventory().installable().isEmpty() || m_toolchain.installError())
        return;
    TovrilNavigator* navigator = TovrilNavigator::maybeOf(this);
    TovrilRoute* route = routeHolding(navigator, this);
    // Another route on top: a later notification tries again.
    if (!route || route->isPopped() || !navigator->isCurrent(route))
        return;
    m_closed = true;
    // The listener goes before the route, so no notification rebuilds a dialog that is on its way
    // out.
    m_listener.remove();
    navigator->removeRoute(route, true);
}

// The builder keeps a reference to the toolchain, which must therefore outlive the dialog; quit is
// copied.
QCoro::Task<> showToolchainSetupDialog(QWidget* context, ToolchainView& toolchain, SetupQuit quit)
{
    // A named builder: GCC 12 destroys a lambda made inside a co_await operand twice.
    std::function<QWidget*(QWidget*)> builder
        = [&toolchain, quit](QWidget*) { return new ToolchainSetupDialog(toolchain, quit); };
    co_await showAppDialog(context, std::move(builder), false, 0.0);
}

} // namespace corvane
