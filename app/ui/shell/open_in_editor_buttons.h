#pragma once

#include "app/process/external_editors_controller.h"
#include "packages/tovril/src/widgets/popover.h"

#include <QPointer>
#include <QWidget>

namespace tovril {
class TovrilButton;
} // namespace tovril

namespace corvane {

// The toolbar's ways to open the project in the editors and agent tools found for it: one
// "Open in …" button per editor, or in the compact form one "Open in…" button with a menu of
// them. Nothing at all (no width) while no editor is known; disabled until the project is ready.
class OpenInEditorButtons : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWaitingTooltip = QStringLiteral("Waiting for your project to start");

    OpenInEditorButtons(ExternalEditorsView& editors, bool compact, QWidget* parent = nullptr);

    [[nodiscard]] bool isCompact() const { return m_compact; }
    // The buttons shown now (one per editor, or the menu's button).
    [[nodiscard]] const std::vector<tovril::TovrilButton*>& buttons() const { return m_buttons; }
    [[nodiscard]] tovril::TovrilPopover* menu() const { return m_menu; }

    void refresh();

private:
    void rebuild();
    void open(const ExternalEditor& editor);
    [[nodiscard]] QWidget* menuContent();

    ExternalEditorsView& m_editors;
    bool m_compact;
    std::vector<ExternalEditor> m_shownEditors;
    std::optional<bool> m_shownReady;
    std::vector<tovril::TovrilButton*> m_buttons;
    QPointer<tovril::TovrilPopover> m_menu;
    tovril::TovrilPopoverController* m_menuController;
    ListenerRegistration m_listener;
};

} // namespace corvane
