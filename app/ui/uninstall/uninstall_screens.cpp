/*
 * Lets the user choose which tools to uninstall and shows the progress and result screens. The
 * dialog keeps only what the user ticked in m_picked; what is really removed is derived from it on
 * demand by effectiveUninstallSelection, which adds implied tools and drops those not offered.
 * Each change goes through setPicked, which rebuilds all the rows from that state, so ticks,
 * disabled boxes and reasons cannot drift apart. Confirming pops the dialog's route with the
 * selection, which showUninstallConfirmDialog hands to its awaiting caller. The two screens are
 * built once in their constructors and share the centred column helpers.
 */
#include "app/ui/uninstall/uninstall_screens.h"

#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/ui/start/landing_scaffold.h"
#include "app/widgets/dialog_pieces.h"
#include "app/widgets/themed_text.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/checkbox.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

constexpr int kListWidth = 520;
constexpr int kContentMaxWidth = 420;

// Developer Mode is a setting rather than an installed tool, hence its own wording. The same text
// serves as the visible label and as the accessible name of the row.
QString rowLabel(ToolId tool)
{
    if (tool == ToolId::developerMode)
        return QStringLiteral("Turn off Developer Mode");
    return QStringLiteral("Uninstall ") + displayName(tool);
}

// A column of centred texts in the middle of the landing frame.
QWidget* centredColumn(QVBoxLayout** column)
{
    // Returned without a parent: the caller has to put it into a widget that takes it over, as
    // both screens do with LandingScaffold. `column` receives the layout inside the box, to which
    // the caller adds its texts from top to bottom.
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->addStretch(1);
    // The box takes the row's width up to its maximum, so that its wrapped lines get the height
    // they need for that width; the stretches share what is left.
    auto* box = new QWidget;
    box->setMaximumWidth(kContentMaxWidth);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The factor of 100 against 1 + 1 lets the box claim nearly the whole row until its maximum
    // stops it. In a row 1000 wide it is held at 420 and the two stretches get 290 each; in a row
    // 300 wide it takes almost everything.
    row->addWidget(box, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return content;
}

// The style is passed as a function of the theme instead of a finished style, so the label can
// work it out from the theme it is shown in. The object name lets the label be found in the widget
// tree.
ThemedText* centredText(const QString& text, ThemedText::StyleResolver style, const QString& name)
{
    auto* label = new ThemedText(text, std::move(style));
    label->setWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setObjectName(name);
    return label;
}

} // namespace

QList<ToolId> toolsImpliedByRemoval(ToolId tool)
{
    if (tool == ToolId::flutter)
        return { ToolId::vellmarchCli };
    return {};
}

// Implied tools go to the end, not next to the tool that implies them: picking Flutter and then
// git yields Flutter, git, vellmarchCli. If vellmarchCli was not offered, the second loop drops it
// and Flutter and git remain.
QList<ToolId> effectiveUninstallSelection(const QList<ToolId>& picked, const QList<ToolId>& offered)
{
    QList<ToolId> ordered = picked;
    // Walks `picked` while appending to the copy, so the loop is not disturbed by its own
    // additions. It also means that implications are followed one level deep only; a tool that is
    // merely implied does not bring in others.
    for (ToolId tool : picked) {
        for (ToolId implied : toolsImpliedByRemoval(tool)) {
            if (!ordered.contains(implied))
                ordered.append(implied);
        }
    }
    QList<ToolId> selection;
    for (ToolId tool : ordered) {
        // The second test removes repeats that were already in `picked`; the first occurrence
        // keeps its place.
        if (offered.contains(tool) && !selection.contains(tool))
            selection.append(tool);
    }
    return selection;
}

std::optional<QString> uninstallConsequence(ToolId tool)
{
    switch (tool) {
    case ToolId::commandLineTools:
        return QStringLiteral(
            "Removes git, compilers, and the other command line developer tools. If other apps use "
            "them, they may be affected.");
    case ToolId::developerMode:
        return QStringLiteral("Other developer tools on this PC may rely on Developer Mode.");
    case ToolId::git:
        return QStringLiteral("Other apps and terminals that use git may be affected.");
    // No warning for these two; they are listed by name so that the switch covers each ToolId
    // without a default.
    case ToolId::flutter:
    case ToolId::vellmarchCli:
        break;
    }
    return std::nullopt;
}

UninstallConfirmDialog::UninstallConfirmDialog(
    QList<ToolId> offered, QString removeAppAfterward, QWidget* parent)
    : QWidget(parent)
    , m_offered(std::move(offered))
{
    setObjectName(QStringLiteral("uninstall.dialog"));
    // Reads the member, because the parameter has been moved from by now. Flutter and vellmarchCli
    // both start out picked when both are offered, so the latter is picked in its own right as
    // well as forced.
    for (ToolId tool : m_offered) {
        // Developer Mode may serve other programs, so turning it off is never suggested.
        if (tool != ToolId::developerMode)
            m_picked.append(tool);
    }

    DialogBody* body = nullptr;
    // With nothing offered, m_list stays null and the dialog has an empty body; rebuildList relies
    // on that null to do nothing.
    if (m_offered.isEmpty()) {
        body = new DialogBody;
    } else {
        m_list = new QWidget;
        m_list->setObjectName(QStringLiteral("uninstall.tools"));
        // At most 520: on the dialog's default width the list takes the box's width.
        m_list->setMaximumWidth(kListWidth);
        auto* column = new QVBoxLayout(m_list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        body = new DialogBody(m_list);
    }

    auto* cancel = new TovrilButton(
        { .variant = TovrilButtonVariant::outline, .onPressed = [this] { close(std::nullopt); } },
        QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("uninstall.cancel"));
    auto* confirm = new TovrilButton({ .variant = TovrilButtonVariant::destructive,
                                         .onPressed =
                                             [this] {
                                                 UninstallChoice choice;
                                                 // The selection is worked out when the button is
                                                 // pressed, so it reflects the ticks at that moment
                                                 // and includes the forced tools, which may be absent
                                                 // from m_picked.
                                                 for (ToolId tool : selection())
                                                     choice.tools.insert(tool);
                                                 close(choice);
                                             } },
        QStringLiteral("Uninstall"));
    confirm->setObjectName(QStringLiteral("uninstall.confirm"));

    m_dialog = new TovrilDialog({ .variant = TovrilDialogVariant::alert,
        .title = QStringLiteral("Uninstall App Corvane"),
        .descriptionWidget
        = paragraphs({ QStringLiteral("Uninstall the selected components. Afterward, you can ")
            + removeAppAfterward + QLatin1Char('.') }),
        .child = body,
        .actions = { cancel, confirm } });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
    // Needs m_list and its layout to exist already; this first call creates the rows.
    rebuildList();
}

QList<ToolId> UninstallConfirmDialog::selection() const
{
    return effectiveUninstallSelection(m_picked, m_offered);
}

// A forced tool may also be in m_picked. Unticking Flutter then leaves vellmarchCli ticked but
// enabled again; had it been ticked only by implication, it would lose its tick.
bool UninstallConfirmDialog::isForced(ToolId tool) const { return !requiredBy(tool).isEmpty(); }

QString UninstallConfirmDialog::requiredBy(ToolId tool) const
{
    // A tool that was not offered is never in the selection, so it has no reason either, even when
    // a picked tool implies it.
    if (!selection().contains(tool))
        return {};
    QStringList names;
    for (ToolId picked : m_picked) {
        if (toolsImpliedByRemoval(picked).contains(tool))
            names.append(displayName(picked));
    }
    return names.join(QStringLiteral(" and "));
}

// Null for a tool without a row. The pointer is good only until the next rebuildList, which
// replaces every box, so fetch it again after setPicked.
TovrilCheckbox* UninstallConfirmDialog::checkbox(ToolId tool) const
{
    const auto found = m_boxes.find(tool);
    return found == m_boxes.end() ? nullptr : found->second;
}

QString UninstallConfirmDialog::sublabel(ToolId tool) const
{
    const auto found = m_sublabels.find(tool);
    return found == m_sublabels.end() ? QString() : found->second;
}

// Picks are kept in the order they were made, while the rows keep the order of m_offered.
// Unpicking a forced tool removes it from m_picked only; it stays in the selection for as long as
// another picked tool implies it.
void UninstallConfirmDialog::setPicked(ToolId tool, bool picked)
{
    if (picked && !m_picked.contains(tool))
        m_picked.append(tool);
    if (!picked)
        m_picked.removeAll(tool);
    rebuildList();
}

void UninstallConfirmDialog::rebuildList()
{
    if (!m_list)
        return;
    // A row's second line decides how the row is built, so the rows are made anew; the focus
    // stays on the tool it was on.
    std::optional<ToolId> focused;
    // Has to run before the rows are hidden, since hiding a focused widget takes the focus away
    // from it. With no focus widget, or one outside the list, `focused` stays empty and no row
    // asks for focus later.
    for (const auto& [tool, box] : m_boxes) {
        if (box->isAncestorOf(QApplication::focusWidget()))
            focused = tool;
    }
    auto* column = static_cast<QVBoxLayout*>(m_list->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        // Hidden first, so that the pointer leaves the row while it is whole; deleted once the
        // event that changed it has been handled.
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        // takeAt hands the layout item to the caller. Deleting it frees the item alone; the row
        // widget is left to deleteLater.
        delete item;
    }
    // The old boxes are still waiting to be deleted, so both maps are emptied before anything can
    // look one up.
    m_boxes.clear();
    m_sublabels.clear();

    const QList<ToolId> selected = selection();
    for (ToolId tool : m_offered) {
        const bool forced = isForced(tool);
        QString sublabel;
        // The reason for being forced takes the place of the tool's own warning; a row shows one
        // or the other, or no second line when there is neither.
        if (forced)
            sublabel = QStringLiteral("Required when removing ") + requiredBy(tool) + QLatin1Char('.');
        else if (const std::optional<QString> consequence = uninstallConsequence(tool))
            sublabel = *consequence;
        // Ticked from the selection rather than from m_picked, so that a tool which is only
        // implied shows as ticked. Disabling it keeps the user from unticking what a picked tool
        // requires.
        auto* box = new TovrilCheckbox({ .value = selected.contains(tool),
            .enabled = !forced,
            .label = new TovrilText(rowLabel(tool), kWeightMedium()),
            .sublabel = sublabel.isEmpty() ? nullptr : wrappingText(sublabel) });
        box->setObjectName(QStringLiteral("uninstall.tool.") + manifestId(tool));
        box->setAccessibleName(rowLabel(tool));
        box->setOnChanged([this, tool](bool value) { setPicked(tool, value); });
        column->addWidget(box);
        m_boxes[tool] = box;
        m_sublabels[tool] = sublabel;
        if (focused == tool)
            box->box()->setFocus();
    }
}

// Does nothing when no navigator encloses the dialog, as when it is shown on its own. An empty
// optional becomes an invalid QVariant, which is how Cancel is told apart from a choice.
void UninstallConfirmDialog::close(std::optional<UninstallChoice> choice)
{
    TovrilNavigator* navigator = TovrilNavigator::maybeOf(this);
    if (!navigator)
        return;
    navigator->pop(choice ? QVariant::fromValue(*choice) : QVariant());
}

// `offered` is taken by value, so it lives in the coroutine's frame, and the builder holds a copy
// of its own. The dialog's closing sentence comes from the constructor's default argument.
QCoro::Task<std::optional<UninstallChoice>> showUninstallConfirmDialog(
    QWidget* context, QList<ToolId> offered)
{
    // Named, not a temporary of the awaited call: the compiler destroyed such a capture twice.
    std::function<QWidget*(QWidget*)> build
        = [offered](QWidget*) { return new UninstallConfirmDialog(offered); };
    std::optional<UninstallChoice> choice
        = co_await showAppDialog<UninstallChoice>(context, std::move(build), false);
    co_return choice;
}

UninstallingScreen::UninstallingScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page.uninstalling"));
    QVBoxLayout* column = nullptr;
    QWidget* content = centredColumn(&column);
    column->addWidget(centredText(
        QStringLiteral("Uninstalling…"),
        [](const TovrilThemeData& theme) {
            // Keeps the size and weight of muted text but draws it in the full foreground colour.
            return mutedTextStyle(theme).copyWith({ .color = theme.colorScheme().foreground });
        },
        QStringLiteral("uninstalling.text")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LandingScaffold(content));
}

// `result` is read only while the screen is being built, so it need not outlive the constructor.
// Whether it is clean decides the icon, its colour, the title and the opening sentence, and
// whether the failed steps are listed.
UninstalledScreen::UninstalledScreen(const UninstallResult& result, QString removeAppNow, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page.uninstalled"));
    const bool clean = result.isClean();
    QVBoxLayout* column = nullptr;
    QWidget* content = centredColumn(&column);

    auto* icon = new TovrilIcon(clean ? AppIcons::circleCheck : AppIcons::info, 40);
    icon->setObjectName(QStringLiteral("uninstalled.icon"));
    // The colour follows the theme the frame publishes, so it is set once the icon is placed.
    column->addWidget(icon, 0, Qt::AlignHCenter);
    tovril::addGap(column, 4);
    column->addWidget(centredText(
        clean ? QStringLiteral("App Corvane has been uninstalled")
              : QStringLiteral("App Corvane has been mostly uninstalled"),
        [](const TovrilThemeData& theme) {
            return theme.textTheme().h4.copyWith({ .color = theme.colorScheme().foreground });
        },
        QStringLiteral("uninstalled.title")));
    tovril::addGap(column, 2);
    const QString opening = clean
        ? QStringLiteral("All supporting files have been deleted. You can now safely ")
        : QStringLiteral("Most supporting files have been deleted. You can now safely ");
    column->addWidget(centredText(
        opening + removeAppNow + QLatin1Char('.'),
        [](const TovrilThemeData& theme) {
            return mutedTextStyle(theme).copyWith({ .color = theme.colorScheme().mutedForeground });
        },
        QStringLiteral("uninstalled.body")));
    if (!clean) {
        tovril::addGap(column, 5);
        column->addWidget(centredText(
            QStringLiteral("These steps did not complete:"),
            [](const TovrilThemeData& theme) {
                return theme.textTheme().small.copyWith({ .color = theme.colorScheme().foreground });
            },
            QStringLiteral("uninstalled.failedHeading")));
        tovril::addGap(column, 1.5);
        // Steps appear in the order the result lists them; the index in the object name starts at
        // 0, so the first is uninstalled.failed.0.
        for (int index = 0; index < result.failedSteps.size(); ++index) {
            column->addWidget(centredText(
                QStringLiteral("• ") + result.failedSteps[index],
                [](const TovrilThemeData& theme) {
                    return mutedTextStyle(theme).copyWith(
                        { .color = theme.colorScheme().mutedForeground, .fontSize = 11 });
                },
                QStringLiteral("uninstalled.failed.%1").arg(index)));
            tovril::addGap(column, 0.5);
        }
    }
    auto* scaffold = new LandingScaffold(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);
    // Warning or foreground, from the landing look the frame draws its child in.
    const TovrilThemeData& theme = landingTheme();
    icon->setColor(clean ? theme.colorScheme().foreground : AppColorScheme::warning(theme.colorScheme()));
}

} // namespace corvane
