/*
 * Builds the settings dialog from a body of fixed height and two action buttons, and shows it on a
 * route of its own. A helper object owned by the dialog listens to the toolchain and adjusts the
 * buttons with each notification. The toolchain is held by reference in the helper, the install
 * handler and the builder, so it must outlive the dialog.
 */
#include "app/ui/settings/settings_dialog.h"

#include "app/toolchain/toolchain_view.h"
#include "app/util/async.h"
#include "app/util/format.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/text.h"

#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

constexpr int kBodyWidth = 580;
constexpr int kBodyHeight = 460;

QList<ToolId> installableTools(const ToolchainView& toolchain)
{
    QList<ToolId> ids;
    for (const ToolStatus* status : toolchain.toolchain().inventory().installable())
        ids.append(status->id());
    return ids;
}

// Keeps the dialog's two actions in step with the toolchain.
class SettingsActions final : public QObject {
public:
    SettingsActions(QWidget* dialog, ToolchainView& toolchain, TovrilButton* install, TovrilText* installText,
        TovrilButton* done)
        : QObject(dialog)
        , m_toolchain(toolchain)
        , m_install(install)
        , m_installText(installText)
        , m_done(done)
    {
        // Run once before listening, so the buttons are right before the first notification comes.
        refresh();
        m_listener = m_toolchain.addListener(this, [this] { refresh(); });
    }

    void refresh()
    {
        const QList<ToolId> tools = installableTools(m_toolchain);
        // A running install hides the button, and so does having nothing to install.
        const bool offered = !tools.isEmpty() && !m_toolchain.isInstalling();
        if (m_install) {
            m_install->setVisible(offered);
            if (offered) {
                m_installText->setText(installButtonText(tools, m_toolchain.plan()));
                // The toolchain can be busy without installing. The button then stays in view but
                // cannot be pressed.
                m_install->setEnabled(!m_toolchain.isBusy());
            }
        }
        if (m_done)
            m_done->setEnabled(!m_toolchain.isInstalling());
    }

private:
    ToolchainView& m_toolchain;
    // Guarded pointers, because the dialog's children are not destroyed together: a refresh after
    // a button has gone finds null and skips it.
    QPointer<TovrilButton> m_install;
    QPointer<TovrilText> m_installText;
    QPointer<TovrilButton> m_done;
    ListenerRegistration m_listener;
};

} // namespace

QString installButtonText(const QList<ToolId>& tools, const InstallPlan& plan)
{
    QString text = QStringLiteral("Install ")
        + (tools.size() == 1 ? QStringLiteral("1 tool") : QStringLiteral("%1 tools").arg(tools.size()));
    const qint64 bytes = plan.downloadBytes();
    // A plan that leaves out one of the tools would give too small a size, so none is shown. Two
    // tools with 0 bytes known read just "Install 2 tools".
    if (plan.covers(tools) && bytes >= 1)
        text += QStringLiteral(" (") + formatBytes(bytes) + QLatin1Char(')');
    return text;
}

QWidget* settingsDialog(
    QWidget* context, ToolchainView& toolchain, const std::function<QWidget*(ToolchainView&)>& toolsPane)
{
    // At most 580 wide: the dialog's box is narrower on its default theme, and a wider body
    // would be cut at its edge.
    auto* body = new QWidget;
    body->setFixedHeight(kBodyHeight);
    body->setMaximumWidth(kBodyWidth);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 8, 0, 0);
    // Without a builder function the body stays blank but keeps its height.
    if (toolsPane)
        bodyLayout->addWidget(toolsPane(toolchain));

    auto* installText = new TovrilText;
    auto* install = new TovrilButton(
        { .variant = TovrilButtonVariant::primary,
            .onPressed =
                [&toolchain] {
                    // A button handler cannot await, so the install runs on by itself and its
                    // progress arrives through the toolchain's notifications.
                    startWithoutWaiting(toolchain.installMissing(), QStringLiteral("SettingsDialog"));
                } },
        installText);
    install->setObjectName(QStringLiteral("settings.install"));
    auto* done = new TovrilButton({ .variant = TovrilButtonVariant::outline,
                                      .onPressed = [context] { TovrilNavigator::of(context).pop(); } },
        QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("settings.done"));

    auto* dialog = new TovrilDialog({ .variant = TovrilDialogVariant::alert,
        .title = QStringLiteral("Settings"),
        .child = body,
        .actions = { install, done } });
    dialog->setObjectName(QStringLiteral("settings.dialog"));
    // Needs no variable: the dialog is its QObject parent and deletes it.
    new SettingsActions(dialog, toolchain, install, installText, done);
    return dialog;
}

QCoro::Task<> showSettingsDialog(
    QWidget* context, ToolchainView& toolchain, std::function<QWidget*(ToolchainView&)> toolsPane)
{
    // A local: GCC 12 destroys a lambda made inside a co_await once more than it makes it.
    std::function<QWidget*(QWidget*)> builder = [&toolchain, toolsPane](QWidget* dialogContext) {
        // The function is held as a copy, so the builder does not depend on the caller's object.
        return settingsDialog(dialogContext, toolchain, toolsPane);
    };
    co_await showTovrilDialog(context, std::move(builder));
}

} // namespace corvane
