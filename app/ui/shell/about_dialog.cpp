/*
 * Builds an alert dialog with a version label, a one-sentence description and an OK button, and
 * shows it from a coroutine that finishes when the awaited showAppDialog() does. Building is
 * separate from showing, so the widget can also be created without opening it.
 */
#include "app/ui/shell/about_dialog.h"

#include "app/widgets/dialog_pieces.h"
#include "app/widgets/themed_text.h"
#include "packages/tovril/src/widgets/button.h"

namespace corvane {

using namespace tovril;

QWidget* buildAboutAppCorvaneDialog(const QString& versionLabel)
{
    auto* ok = new TovrilButton({ .variant = TovrilButtonVariant::primary }, QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("about.ok"));
    auto* dialog = new TovrilDialog({ .variant = TovrilDialogVariant::alert,
        .title = QStringLiteral("App Corvane"),
        .descriptionWidget = paragraphs(
            { versionLabel,
                QStringLiteral(
                    "A workbench for full-stack apps with a Vellmarch server and a Flutter client.") },
            2),
        .child = new DialogBody,
        .actions = { ok } });
    dialog->setObjectName(QStringLiteral("about.dialog"));
    // The handler is attached last because the button and the dialog need each other: the dialog
    // takes `ok` as an action, and the handler captures the finished dialog. Without a navigator
    // above the dialog, a press does nothing.
    ok->setOnPressed([dialog] {
        if (TovrilNavigator* navigator = TovrilNavigator::maybeOf(dialog))
            navigator->pop();
    });
    return dialog;
}

// The label is taken by value, so the coroutine keeps its own copy while suspended and the
// caller's string may go away.
QCoro::Task<> showAboutAppCorvane(QWidget* context, QString versionLabel)
{
    // A local: GCC 12 destroys a lambda made inside a co_await once more than it makes it.
    std::function<QWidget*(QWidget*)> builder
        = [versionLabel](QWidget*) { return buildAboutAppCorvaneDialog(versionLabel); };
    co_await showAppDialog<bool>(context, std::move(builder), true);
}

} // namespace corvane
