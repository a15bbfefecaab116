/*
 * Shows buttons that open the project in an external editor, either one per editor or a single one
 * with a popover menu. When the editors view notifies, refresh() compares its list and ready flag
 * with the copies drawn last, and on a difference stores new copies and calls rebuild(), which
 * discards the old row and draws from them. A press on an editor's button or on a menu tile ends
 * in open(), which starts the view's asynchronous call without waiting for it.
 */
#include "app/ui/shell/open_in_editor_buttons.h"

#include "app/theme/app_icons.h"
#include "app/util/async.h"
#include "app/widgets/settings_controls.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/popover.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

constexpr int kButtonHeight = 34;
constexpr double kIconSize = 14;
constexpr int kMenuWidth = 200;

TovrilButton* openButton(const QString& text, bool enabled, std::function<void()> onPressed)
{
    return new TovrilButton({ .variant = TovrilButtonVariant::ghost,
                                .size = TovrilButtonSize::sm,
                                .onPressed = std::move(onPressed),
                                .enabled = enabled,
                                .iconSize = kIconSize,
                                .height = kButtonHeight },
        text, new TovrilIcon(AppIcons::arrowUpRight, kIconSize));
}

// A disabled button says what it waits for.
QWidget* withWaitingTooltip(QWidget* button, bool enabled)
{
    return enabled ? button : withTooltip(OpenInEditorButtons::kWaitingTooltip, button);
}

} // namespace

OpenInEditorButtons::OpenInEditorButtons(ExternalEditorsView& editors, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_editors(editors)
    , m_compact(compact)
    , m_menuController(new TovrilPopoverController(this))
{
    setObjectName(compact ? QStringLiteral("toolbar.openInCompact") : QStringLiteral("toolbar.openIn"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // rebuild() reaches the row through layout(), so the layout has to be installed before this
    // first refresh.
    refresh();
    m_listener = m_editors.addListener(this, [this] { refresh(); });
}

void OpenInEditorButtons::refresh()
{
    const std::vector<ExternalEditor>& editors = m_editors.editors();
    const bool ready = m_editors.projectReady();
    // m_shownReady starts empty, which equals neither true nor false, so the first call gets past
    // this test even with no editors and rebuild() can hide the widget.
    if (m_shownReady == ready && m_shownEditors == editors)
        return;
    m_shownEditors = editors;
    m_shownReady = ready;
    rebuild();
}

void OpenInEditorButtons::rebuild()
{
    // An open menu still lists the old editors and belongs to a button about to be deleted, so it
    // closes first.
    m_menuController->hide();
    QLayout* row = layout();
    // takeAt() hands over the layout item but not its widget, so each is released separately.
    // deleteLater() waits for the event loop, so a button whose press handler led here outlives
    // that handler.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_buttons.clear();
    // The QPointer would clear itself only once the old popover is really deleted, so menu() would
    // return it until then.
    m_menu = nullptr;

    const bool ready = m_shownReady.value_or(false);
    // Without editors the area takes no space in either form of the toolbar's group.
    setVisible(!m_shownEditors.empty());
    if (m_shownEditors.empty()) {
        updateGeometry();
        return;
    }
    auto* box = static_cast<QHBoxLayout*>(row);
    if (m_compact) {
        TovrilButton* button
            = openButton(QStringLiteral("Open in…"), ready, [this] { m_menuController->toggle(); });
        button->setObjectName(QStringLiteral("toolbar.openInMenu"));
        m_buttons.push_back(button);
        m_menu = new TovrilPopover(
            button, [this](QWidget*) { return menuContent(); }, m_menuController,
            TovrilPopover::Options { .padding = Insets::all(4) });
        box->addWidget(withWaitingTooltip(m_menu, ready));
        tovril::addGap(box, 2.5);
    } else {
        for (const ExternalEditor& editor : m_shownEditors) {
            // The handler keeps its own copy of the editor, because m_shownEditors can be replaced
            // while the button still exists.
            TovrilButton* button = openButton(
                QStringLiteral("Open in ") + editor.label, ready, [this, editor] { open(editor); });
            button->setObjectName(QStringLiteral("toolbar.openIn.") + editor.id);
            m_buttons.push_back(button);
            box->addWidget(withWaitingTooltip(button, ready));
            tovril::addGap(box, 1);
        }
        // Each button already left a gap of 1 behind it, so the row ends with 1 + 1.5 = 2.5, the
        // same as the compact form.
        tovril::addGap(box, 1.5);
    }
    // With a Fixed size policy the width follows the size hint, so the parent layout must hear
    // that the hint may have changed.
    updateGeometry();
}

QWidget* OpenInEditorButtons::menuContent()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("openInMenu.list"));
    column->setFixedWidth(kMenuWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const ExternalEditor& editor : m_shownEditors) {
        auto* tile = new MenuItemTile(
            editor.label,
            [this, editor] {
                m_menuController->hide();
                open(editor);
            },
            AppIcons::arrowUpRight);
        tile->setObjectName(QStringLiteral("openInMenu.item.") + editor.id);
        layout->addWidget(tile);
    }
    return column;
}

void OpenInEditorButtons::open(const ExternalEditor& editor)
{
    startWithoutWaiting(m_editors.open(editor), QStringLiteral("OpenInEditorButtons"));
}

} // namespace corvane
