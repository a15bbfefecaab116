/*
 * Walks the user through getting the developer tools in place, one dialog at a time.
 * ToolchainSetupScreen paints a spinner and starts drive(), a coroutine that reads the inventory
 * in each round, handles the first problem it finds and looks again until nothing is left to do.
 * The shim notice and the manual-update dialog share SetupCheckDialog, which rebuilds itself
 * around a repeated probe; the legacy notice and the error dialog are plain widgets closed by
 * their buttons. The helpers at the top and the two manualUpdate functions turn a rejected tool
 * into a sentence and a command to paste. A quit callback is handed from the screen to the dialogs
 * that offer Quit.
 */
#include "app/ui/setup/toolchain_setup_screen.h"

#include "app/platform/host_platform.h"
#include "app/platform/open_url.h"
#include "app/theme/app_theme.h"
#include "app/toolchain/toolchain_view.h"
#include "app/ui/setup/toolchain_install_dialog.h"
#include "app/ui/start/landing_scaffold.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"
#include "app/util/format.h"
#include "app/widgets/dialog_pieces.h"
#include "app/widgets/error_banner.h"
#include "app/widgets/themed.h"
#include "app/widgets/themed_text.h"
#include "embedder/engine.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/progress.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

const QString kCheckingName = QStringLiteral("checking");

// Characters a shell passes through unquoted and unexpanded.
bool isShellSafe(const QString& text, const QString& extra = QString())
{
    for (const QChar c : text) {
        // isLetterOrNumber() also accepts letters outside ASCII, so the bound is needed: a path
        // with "é" counts as unsafe and gets quoted.
        if (c.isLetterOrNumber() && c.unicode() < 128)
            continue;
        if (QStringLiteral("/._~+-").contains(c) || extra.contains(c))
            continue;
        return false;
    }
    // An empty text passes too; manualUpdateCommand() rules out an empty environment name before
    // it asks.
    return true;
}

// POSIX single quotes: nothing inside is expanded; a quote is closed, escaped and reopened.
QString posixQuoted(const QString& text)
{
    QString inner = text;
    // For example, it's becomes 'it'\''s'.
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// PowerShell single quotes: nothing inside is expanded; a quote is doubled.
QString powershellQuoted(const QString& text)
{
    QString inner = text;
    // For example, it's becomes 'it''s'.
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// A backslash in the root selects the Windows form. "/opt/my tools/flutter" gives '/opt/my
// tools/flutter/bin/flutter' in quotes, and "C:\flutter" gives C:\flutter\bin\flutter.bat as it
// stands.
QString flutterCommandFor(const QString& root)
{
    if (!root.contains(QLatin1Char('\\'))) {
        // The "~" form reads well and the shell expands it, but only outside quotes.
        if (isShellSafe(root))
            return prettyPath(root) + QStringLiteral("/bin/flutter");
        return posixQuoted(root + QStringLiteral("/bin/flutter"));
    }
    const QString launcher = root + QStringLiteral("\\bin\\flutter.bat");
    if (isShellSafe(launcher, QStringLiteral("\\:")))
        return launcher;
    // PowerShell treats a quoted string on its own as a value and prints it; the call operator "&"
    // makes it run the file.
    return QStringLiteral("& ") + powershellQuoted(launcher);
}

TovrilButton* namedButton(const QString& name, TovrilButtonVariant variant, const QString& label,
    std::function<void()> action, QWidget* leading = nullptr, bool enabled = true)
{
    auto* button = new TovrilButton(
        { .variant = variant, .onPressed = std::move(action), .enabled = enabled }, label, leading);
    button->setObjectName(name);
    return button;
}

QHBoxLayout* actionRowOf(QWidget* actions)
{
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    return row;
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

QWidget* mutedLine(const QString& text)
{
    auto* line = new ThemedText(text, mutedTextStyle);
    line->setWrap(true);
    return line;
}

// Closes the dialog that holds `widget` with `result`.
void closeDialogHolding(QWidget* widget, const QVariant& result = QVariant())
{
    TovrilNavigator* navigator = TovrilNavigator::maybeOf(widget);
    // Removes the route that holds the widget rather than whichever is on top. When no route holds
    // it, nothing happens.
    if (TovrilRoute* route = routeHolding(navigator, widget))
        navigator->removeRoute(route, result);
}

// A dialog of this flow: only its own buttons close it.
template <class T = bool>
QCoro::Task<std::optional<T>> showSetupDialog(QWidget* context, std::function<QWidget*(QWidget*)> builder)
{
    return showAppDialog<T>(context, std::move(builder), false, 0.0);
}

// One step of the shim notice: a sentence and the command block shown under it.
struct ShimStep {
    QString text;
    QString command;
};

// The steps are in the order in which they must be run. Puro needs one, since its bin folder
// already has a flutter; any other wrapper gets the FVM steps, where the shim has to be written
// first.
QList<ShimStep> stepsFor(FlutterWrapper wrapper)
{
    if (wrapper == FlutterWrapper::puro)
        return { { QStringLiteral(
                       "Puro: put its bin folder first on your PATH, in ~/.zshrc or your shell's startup "
                       "file. Its flutter is there, and runs the environment you choose with puro use "
                       "--global <env>."),
            QStringLiteral("export PATH=\"$HOME/.puro/bin:$PATH\"") } };
    // In the printf line the doubled backslashes leave \n for printf to expand, while the plain \n
    // breaks separate the three commands. The single quotes keep "$@" from being expanded now, so
    // it reaches the shim file and passes on the arguments there.
    return {
        { QStringLiteral("FVM: create a flutter that runs fvm flutter."),
            QStringLiteral("mkdir -p ~/.fvm_shim\n"
                           "printf '#!/bin/sh\\nexec fvm flutter \"$@\"\\n' > ~/.fvm_shim/flutter\n"
                           "chmod +x ~/.fvm_shim/flutter") },
        { QStringLiteral("Put it first on your PATH, in ~/.zshrc or your shell's startup file:"),
            QStringLiteral("export PATH=\"$HOME/.fvm_shim:$PATH\"") },
        { QStringLiteral(
              "Then give FVM a global version, or the shim calls itself outside projects pinned with FVM:"),
            QStringLiteral("fvm install stable\nfvm global stable") },
    };
}

// The command shown under a tool's sentence. Only Flutter is ever left to the user to update, and
// the command is Flutter's own.
std::optional<QString> updateCommandFor(const ToolStatus& status)
{
    // Just a Flutter copy rejected for its version gets a command. A copy rejected for another
    // reason gets none, as an upgrade is no answer to it.
    const ToolCandidate* best = status.bestRejected();
    if (!best || best->fitness != ToolFitness::wrongVersion || status.id() != ToolId::flutter)
        return std::nullopt;
    return manualUpdateCommand(*best);
}

} // namespace

// The returned callback starts the exit and comes back without waiting, so a button can call it
// directly. The inner lambda captures nothing, so its coroutine can outlive the lambda object.
SetupQuit requestAppExit()
{
    return [] {
        startWithoutWaiting(
            []() -> QCoro::Task<> {
                try {
                    co_await embedder::exitApplication();
                } catch (const std::exception& failure) {
                    // Without a host there is nobody to ask; end the process as the host would.
                    debugLog(QStringLiteral("ToolchainSetupScreen: could not ask to exit: ")
                        + QString::fromUtf8(failure.what()));
                    quitApp();
                }
            }(),
            QStringLiteral("ToolchainSetupScreen"));
    };
}

// Builds one of two sentences from the best rejected copy: a wrong version names what is needed,
// anything else gives the reason. With no rejected copy the place is left out and the reason reads
// "unknown".
QString manualUpdateMessage(const ToolStatus& status)
{
    const ToolCandidate* best = status.bestRejected();
    const QString name = status.spec().displayName;
    const QString where = best && best->root ? QStringLiteral(" in ") + prettyPath(*best->root) : QString();
    if (best && best->fitness == ToolFitness::wrongVersion) {
        const std::optional<QString> channel = best->detail(QStringLiteral("channel"));
        const QString version = best->version ? best->version->toString() : QStringLiteral("unknown");
        // A channel other than stable is named instead of the version, because changing it is the
        // first thing to do. A copy without a channel is treated as stable: "is 3.10.0" against
        // "is on the beta channel".
        const QString state = !channel || *channel == QLatin1String("stable")
            ? QStringLiteral("is ") + version
            : QStringLiteral("is on the ") + *channel + QStringLiteral(" channel");
        QString message = name + where + QLatin1Char(' ') + state + QStringLiteral(", and App Corvane needs ")
            + status.spec().accepts.text() + QStringLiteral(" on the stable channel.");
        // Asks the same function that the dialog uses for its command block, so the sentence sends
        // the user elsewhere exactly when no command is shown.
        if (!updateCommandFor(status))
            message += QStringLiteral(" Update it with the tool that manages it.");
        return message;
    }
    const QString reason = best && best->reason ? *best->reason : QStringLiteral("unknown");
    return name + where + QStringLiteral(" cannot be used: ") + reason + QLatin1Char('.');
}

// Wrappers are checked first because their copies are upgraded through the wrapper's own command
// rather than through the flutter inside them. None means that no command can be offered.
std::optional<QString> manualUpdateCommand(const ToolCandidate& candidate)
{
    const QString root = candidate.root.value_or(QString());
    const std::optional<FlutterWrapper> wrapper = flutterWrapperFor(root);
    if (wrapper == FlutterWrapper::fvm)
        return QStringLiteral("fvm install stable\nfvm global stable");
    if (wrapper == FlutterWrapper::puro) {
        const QStringList segments = root.split(QRegularExpression(QStringLiteral("[/\\\\]")));
        // The environment's name is the segment after the last "envs":
        // /Users/me/.puro/envs/work/flutter gives "work" and so "puro upgrade work". Taking the
        // last one skips a folder of the same name further up the path.
        const qsizetype envs = segments.lastIndexOf(QStringLiteral("envs"));
        // Covers a root without "envs", one that ends in it, and one with a trailing separator,
        // where the split leaves an empty segment.
        if (envs < 0 || envs + 1 >= segments.size() || segments[envs + 1].isEmpty())
            return std::nullopt;
        const QString environment = segments[envs + 1];
        // The name comes from a folder and may hold spaces, so "my env" is written as 'my env'.
        return QStringLiteral("puro upgrade ")
            + (isShellSafe(environment) ? environment : posixQuoted(environment));
    }
    // manualUpdateMessage() then points to the tool that manages this copy instead.
    if (candidate.launcher())
        return std::nullopt;
    const QString flutter = flutterCommandFor(root);
    QStringList lines;
    const std::optional<QString> channel = candidate.detail(QStringLiteral("channel"));
    // flutter upgrade stays on the current channel, so the switch must come first. A beta copy
    // gets two lines, a stable one or one without a known channel just the upgrade.
    if (channel && *channel != QLatin1String("stable"))
        lines << flutter + QStringLiteral(" channel stable");
    lines << flutter + QStringLiteral(" upgrade");
    return lines.join(QLatin1Char('\n'));
}

// --- the screen -----------------------------------------------------------------------------

ToolchainSetupScreen::ToolchainSetupScreen(ToolchainView& toolchain, SetupQuit quit, QWidget* parent)
    : QWidget(parent)
    , m_toolchain(toolchain)
    , m_quit(quit ? std::move(quit) : requestAppExit())
{
    // An empty quit was replaced by requestAppExit() in the initialiser, so the copies that
    // drive() hands to the dialogs can be called.
    setObjectName(QStringLiteral("setup"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto* spinner = new TovrilSpinner(24.0, Color(0xFFFFFFFF));
    spinner->setObjectName(QStringLiteral("setup.spinner"));
    column->addWidget(spinner, 0, Qt::AlignCenter);
    column->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LandingScaffold(content));
}

void ToolchainSetupScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag keeps a second drive() from
    // running beside the first.
    if (m_started)
        return;
    m_started = true;
    // After the first frame, so that the dialogs open over a painted screen.
    QTimer::singleShot(
        0, this, [this] { startWithoutWaiting(drive(), QStringLiteral("ToolchainSetupScreen")); });
}

// Each round handles one problem and then starts over, because a dialog or a probe may have
// changed what is needed. The order matters: a failed probe, then the shim notice, then old
// copies, then manual updates, and the install last.
QCoro::Task<> ToolchainSetupScreen::drive()
{
    // The screen can be destroyed during any co_await. The pointer tells, and the copies below
    // live in the coroutine's frame, so they can be used without touching members.
    QPointer<ToolchainSetupScreen> self(this);
    ToolchainView& toolchain = m_toolchain;
    const SetupQuit quit = m_quit;
    m_driving = true;
    // Testing the pointer here also covers the steps that await a dialog and continue without a
    // check of their own.
    while (self) {
        const ToolchainInventory& inventory = toolchain.toolchain().inventory();
        if (!inventory.needsSetup() && !toolchain.needsFlutterNotice()) {
            // A probe that failed left nothing to walk through; say why, and look again.
            if (const std::optional<QString> failure = toolchain.probeError()) {
                co_await showToolchainSetupErrorDialog(self, *failure, quit, kProbeFailedTitle);
                if (!self)
                    co_return;
                // Try again has closed the dialog, so the probe is repeated before the next round
                // judges the inventory.
                co_await toolchain.refreshDeep();
                continue;
            }
            break;
        }
        if (toolchain.needsFlutterNotice()) {
            const bool chosen = co_await showFlutterShimNotice(self, toolchain, quit);
            if (!self)
                co_return;
            // Continue yields true and is recorded, so the user is not asked again for the same
            // answer. A successful recheck yields false, as the notice is then no longer needed.
            if (chosen)
                toolchain.acknowledgeFlutterNotice();
            continue;
        }
        if (inventory.legacyInstallFound()) {
            // The explanation is shown only when Flutter was not found; otherwise the old copies
            // are removed without a dialog.
            if (!inventory.flutterFound()) {
                co_await showLegacyInstallNotice(self);
                if (!self)
                    co_return;
            }
            const std::optional<QString> error = co_await toolchain.removeLegacyInstall();
            if (!self)
                co_return;
            // After Try again the next round reads the inventory afresh and, if the old copies are
            // still listed, repeats the removal.
            if (error)
                co_await showToolchainSetupErrorDialog(
                    self, *error, quit, QStringLiteral("Could not remove the old tools"));
            continue;
        }
        // Manual updates come before the install, so the install dialog does not open while a tool
        // still waits for the user.
        if (!inventory.needsManualUpdate().isEmpty()) {
            co_await showManualUpdateDialog(self, toolchain, quit);
            continue;
        }
        const std::optional<QString> error = co_await toolchain.preflight();
        if (!self)
            co_return;
        if (error) {
            co_await showToolchainSetupErrorDialog(self, *error, quit);
            continue;
        }
        // The inventory is fetched anew because preflight() was awaited since the round began.
        // With nothing to install, the install dialog would have no work, so the loop ends.
        if (toolchain.toolchain().inventory().installable().isEmpty())
            break;
        co_await showToolchainSetupDialog(self, toolchain, quit);
    }
    // The early returns above happen when the screen is gone, so a living screen reaches this line
    // and has its flag cleared.
    if (self)
        self->m_driving = false;
}

// --- the check dialogs ----------------------------------------------------------------------

SetupCheckDialog::SetupCheckDialog(ToolchainView& toolchain, SetupQuit quit, QString name, QWidget* parent)
    : QWidget(parent)
    , m_toolchain(toolchain)
    , m_quit(std::move(quit))
    , m_name(std::move(name))
{
    // rebuild() is not called here: it relies on virtual methods of the derived class, which
    // cannot be reached while the base is being constructed. Each derived constructor calls it
    // instead.
    setObjectName(m_name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// A hook for buttons between Quit and Check again; the default adds none.
void SetupCheckDialog::addMiddleActions(QHBoxLayout*) { }

void SetupCheckDialog::rebuild()
{
    // The title and the actions follow the state, so the whole dialog is made anew; the dialog
    // keeps no state of its own. The old one may be running the click that led here.
    if (m_dialog) {
        // The old dialog leaves the layout at once but is deleted later, when its button's handler
        // has returned.
        m_dialog->hide();
        m_dialog->setParent(nullptr);
        m_dialog->deleteLater();
    }
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    fillBody(column);

    auto* actions = new QWidget;
    QHBoxLayout* row = actionRowOf(actions);
    row->addWidget(namedButton(m_name + QStringLiteral(".quit"), TovrilButtonVariant::outline,
        QStringLiteral("Quit"), [quit = m_quit] { quit(); }));
    addMiddleActions(row);
    // While a check runs the button is disabled and carries a spinner; both are fixed when the
    // button is made, so a change of m_checking needs a rebuild() to show.
    row->addWidget(namedButton(
        m_name + QStringLiteral(".check"), TovrilButtonVariant::primary, QStringLiteral("Check again"),
        [this] { startWithoutWaiting(check(), QStringLiteral("ToolchainSetupScreen")); },
        m_checking ? new TovrilSpinner(14.0) : nullptr, !m_checking));

    // Blank lines in the description mark the paragraphs: a text without one becomes a single
    // paragraph.
    m_dialog = new TovrilDialog({ .variant = TovrilDialogVariant::alert,
        .title = title(),
        .descriptionWidget = paragraphs(description().split(QStringLiteral("\n\n"))),
        .child = new DialogBody(body),
        .actions = { actions } });
    m_dialog->setObjectName(m_name + QStringLiteral(".dialog"));
    layout()->addWidget(m_dialog);
    updateGeometry();
    placeRebuiltDialogSoon(m_dialog, this);
}

// Probes the tools again and closes the dialog if its reason is gone. The dialog is rebuilt before
// the probe to show the spinner and after a failed one to show the banner. On success m_checking
// stays set, so the buttons remain disabled until the dialog has closed.
QCoro::Task<> SetupCheckDialog::check()
{
    if (m_checking)
        co_return;
    QPointer<SetupCheckDialog> self(this);
    m_checking = true;
    // Clearing the flag takes the banner of an earlier failed check away while the new one runs.
    m_checkFailed = false;
    rebuild();
    co_await m_toolchain.refreshDeep();
    // The dialog may have been closed during the probe, for instance when the screen under it went
    // away.
    if (!self)
        co_return;
    if (stillNeeded()) {
        m_checking = false;
        m_checkFailed = true;
        rebuild();
        co_return;
    }
    // false tells the caller that the problem was solved, not that the user chose to go on with
    // it.
    close(false);
}

void SetupCheckDialog::close(const QVariant& result) { closeDialogHolding(this, result); }

// --- the flutter-shim notice ----------------------------------------------------------------

FlutterShimNotice::FlutterShimNotice(ToolchainView& toolchain, SetupQuit quit, QWidget* parent)
    : SetupCheckDialog(toolchain, std::move(quit), QStringLiteral("shimNotice"), parent)
{
    rebuild();
}

QList<FlutterWrapper> FlutterShimNotice::managers() const
{
    const QList<FlutterWrapper>& found = m_toolchain.toolchain().inventory().wrappers();
    // With no wrapper on record the notice explains both, so it never comes up without steps.
    return found.isEmpty() ? QList<FlutterWrapper> { FlutterWrapper::fvm, FlutterWrapper::puro } : found;
}

QString FlutterShimNotice::title() const { return QStringLiteral("Add a flutter shim"); }

QString FlutterShimNotice::description() const
{
    QStringList names;
    for (FlutterWrapper wrapper : managers())
        names << displayName(wrapper);
    const QString joined = names.join(QStringLiteral(" and "));
    // The count selects the grammar: one name takes "needs" and "it", two names take "need" and
    // "them".
    const bool one = names.size() == 1;
    return QStringLiteral("App Corvane found ") + joined
        + QStringLiteral(
            ", but no flutter command on your PATH. App Corvane, the Vellmarch CLI and your editors "
            "all run flutter, so ")
        + joined + (one ? QStringLiteral(" needs") : QStringLiteral(" need"))
        + QStringLiteral(" a flutter that hands off to ")
        + (one ? QStringLiteral("it") : QStringLiteral("them")) + QLatin1Char('.');
}

void FlutterShimNotice::fillBody(QVBoxLayout* column)
{
    if (m_checkFailed) {
        auto* banner = new ErrorBanner(QStringLiteral("Still no flutter on your PATH. Open a new Terminal "
                                                      "window and check that which flutter finds the shim."));
        banner->setObjectName(QStringLiteral("shimNotice.banner"));
        column->addWidget(banner);
        tovril::addGap(column, 3);
    }
    // The index runs on across the wrappers, which keeps the block names unique: with FVM first
    // its three steps are commandBlock.0 to .2 and Puro's is commandBlock.3.
    int index = 0;
    for (FlutterWrapper wrapper : managers()) {
        for (const ShimStep& step : stepsFor(wrapper)) {
            column->addWidget(mutedLine(step.text));
            tovril::addGap(column, 2);
            auto* block = new CommandBlock(step.command);
            block->setObjectName(QStringLiteral("commandBlock.%1").arg(index++));
            column->addWidget(block);
            tovril::addGap(column, 3);
        }
    }
    column->addWidget(mutedLine(QStringLiteral(
        "Then check again. Or continue without a shim, and App Corvane installs its own copy of Flutter.")));
}

// The same condition that drive() tests, so a check that closes the notice also takes the loop
// past it.
bool FlutterShimNotice::stillNeeded() const { return m_toolchain.needsFlutterNotice(); }

void FlutterShimNotice::addMiddleActions(QHBoxLayout* row)
{
    // Closes with true, which makes drive() acknowledge the notice. It is disabled during a check,
    // so that the check alone decides how the dialog closes.
    row->addWidget(namedButton(
        QStringLiteral("shimNotice.continue"), TovrilButtonVariant::outline, QStringLiteral("Continue"),
        [this] { close(true); }, nullptr, !m_checking));
}

// --- the manual-update dialog ---------------------------------------------------------------

ManualUpdateDialog::ManualUpdateDialog(ToolchainView& toolchain, SetupQuit quit, QWidget* parent)
    : SetupCheckDialog(toolchain, std::move(quit), QStringLiteral("manualUpdate"), parent)
{
    rebuild();
}

QString ManualUpdateDialog::title() const
{
    const QList<const ToolStatus*> tools = m_toolchain.toolchain().inventory().needsManualUpdate();
    // A single tool is named in the title; several share the general one, and so would an empty
    // list.
    if (tools.size() == 1)
        return QStringLiteral("Update ") + tools.front()->spec().displayName;
    return QStringLiteral("Update your tools");
}

QString ManualUpdateDialog::description() const
{
    return QStringLiteral("Run this in Terminal, then check again.");
}

void ManualUpdateDialog::fillBody(QVBoxLayout* column)
{
    if (m_checkFailed) {
        auto* banner = new ErrorBanner(
            QStringLiteral("Still out of date. Check that the command finished without errors."));
        banner->setObjectName(QStringLiteral("manualUpdate.banner"));
        column->addWidget(banner);
        tovril::addGap(column, 3);
    }
    // Here the index counts tools, not blocks. If the first tool has no command and the second has
    // one, the single block is named commandBlock.1.
    int index = 0;
    for (const ToolStatus* tool : m_toolchain.toolchain().inventory().needsManualUpdate()) {
        if (index > 0)
            tovril::addGap(column, 3);
        // The list is read from the inventory on each rebuild, so after a failed check the tools
        // that were fixed are gone from it.
        auto* message = mutedLine(manualUpdateMessage(*tool));
        message->setObjectName(QStringLiteral("manualUpdate.message.%1").arg(manifestId(tool->id())));
        column->addWidget(message);
        if (const std::optional<QString> command = updateCommandFor(*tool)) {
            tovril::addGap(column, 2);
            auto* block = new CommandBlock(*command);
            block->setObjectName(QStringLiteral("commandBlock.%1").arg(index));
            column->addWidget(block);
        }
        ++index;
    }
}

// One remaining tool is enough to keep the dialog open.
bool ManualUpdateDialog::stillNeeded() const
{
    return !m_toolchain.toolchain().inventory().needsManualUpdate().isEmpty();
}

// --- showing them ---------------------------------------------------------------------------

QCoro::Task<bool> showFlutterShimNotice(QWidget* context, ToolchainView& toolchain, SetupQuit quit)
{
    // Named builders here and below: GCC 12 destroys a lambda made inside a co_await operand
    // twice, which would release the quit callback while the dialog still holds it.
    std::function<QWidget*(QWidget*)> builder
        = [&toolchain, quit](QWidget*) { return new FlutterShimNotice(toolchain, quit); };
    // A dialog that closes without a result counts as not chosen, so the notice is not
    // acknowledged by accident.
    const std::optional<bool> chosen = co_await showSetupDialog<bool>(context, std::move(builder));
    co_return chosen.value_or(false);
}

// A notice with a single way on, Continue. The holder is the widget that goes into the route, and
// the button finds that route through it.
QWidget* buildLegacyInstallNotice()
{
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("legacyNotice"));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* actions = new QWidget;
    actionRowOf(actions)->addWidget(
        namedButton(QStringLiteral("legacyNotice.continue"), TovrilButtonVariant::primary,
            QStringLiteral("Continue"), [holder] { closeDialogHolding(holder, true); }));
    auto* dialog = new TovrilDialog({ .variant = TovrilDialogVariant::alert,
        .title = QStringLiteral("App Corvane now installs Flutter the standard way"),
        .descriptionWidget = paragraphs({ QStringLiteral("Earlier versions of App Corvane kept their own "
                                                         "copies of Flutter and Vellmarch. From now on, "
                                                         "App Corvane installs them the standard way, so "
                                                         "your terminal, editors and AI agents all use the "
                                                         "same tools."),
            QStringLiteral("App Corvane will now remove its old copies and set up the tools again.") }),
        .child = new DialogBody,
        .actions = { actions } });
    dialog->setObjectName(QStringLiteral("legacyNotice.dialog"));
    layout->addWidget(dialog);
    // The placement waits for the next turn of the event loop, as the holder has no parent yet
    // while it is being built. Passing the holder as context cancels the call if it is destroyed
    // first.
    QTimer::singleShot(0, holder, [holder] { placeDialogHolder(holder); });
    return holder;
}

QCoro::Task<> showLegacyInstallNotice(QWidget* context)
{
    // This builder captures nothing, so it can stand inside the operand without a callback being
    // released early.
    co_await showSetupDialog(context, [](QWidget*) { return buildLegacyInstallNotice(); });
}

QCoro::Task<> showManualUpdateDialog(QWidget* context, ToolchainView& toolchain, SetupQuit quit)
{
    // The toolchain is captured by reference and must outlive the dialog; quit is copied into the
    // builder.
    std::function<QWidget*(QWidget*)> builder
        = [&toolchain, quit](QWidget*) { return new ManualUpdateDialog(toolchain, quit); };
    co_await showSetupDialog(context, std::move(builder));
}

// Shows a failure with Quit and Try again. The latter repeats nothing itself: it closes the
// dialog, and the next round of drive() does the retrying.
QWidget* buildToolchainSetupErrorDialog(const QString& error, SetupQuit quit, const QString& title)
{
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("setupError"));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* actions = new QWidget;
    QHBoxLayout* row = actionRowOf(actions);
    row->addWidget(namedButton(QStringLiteral("setupError.quit"), TovrilButtonVariant::outline,
        QStringLiteral("Quit"), [quit] { quit(); }));
    row->addWidget(namedButton(QStringLiteral("setupError.retry"), TovrilButtonVariant::primary,
        QStringLiteral("Try again"), [holder] { closeDialogHolding(holder, true); }));
    auto* banner = new ErrorBanner(error);
    banner->setObjectName(QStringLiteral("setupError.banner"));
    auto* dialog = new TovrilDialog({ .variant = TovrilDialogVariant::alert,
        .title = title,
        .description
        = QStringLiteral("App Corvane needs Flutter and Vellmarch before it can create or open a "
                         "project."),
        .child = new DialogBody(banner),
        .actions = { actions } });
    dialog->setObjectName(QStringLiteral("setupError.dialog"));
    layout->addWidget(dialog);
    QTimer::singleShot(0, holder, [holder] { placeDialogHolder(holder); });
    return holder;
}

// The texts are taken by value, so the coroutine's frame owns them while the dialog is open,
// whatever becomes of the caller's strings.
QCoro::Task<> showToolchainSetupErrorDialog(QWidget* context, QString error, SetupQuit quit, QString title)
{
    std::function<QWidget*(QWidget*)> builder
        = [error, quit, title](QWidget*) { return buildToolchainSetupErrorDialog(error, quit, title); };
    co_await showSetupDialog(context, std::move(builder));
}

} // namespace corvane
