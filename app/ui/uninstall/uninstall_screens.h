#pragma once

// The user's side of uninstalling: the confirmation in which the user picks the tools to remove
// (a tool that a picked one cannot live without comes along and cannot be unticked), and the two
// full-window screens shown while the uninstaller runs and once it has finished.

#include "app/toolchain/tool_id.h"
#include "app/uninstall/uninstall_view.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>

namespace tovril {
class TovrilCheckbox;
class TovrilDialog;
} // namespace tovril

namespace corvane {

// The tools that go with `tool` when it is removed: the framework's command-line tool runs on
// Flutter, so removing Flutter removes it too.
[[nodiscard]] QList<ToolId> toolsImpliedByRemoval(ToolId tool);

// The picked tools, each followed by what it implies (a tool already present keeps its place),
// kept to the offered ones, in that order.
[[nodiscard]] QList<ToolId> effectiveUninstallSelection(
    const QList<ToolId>& picked, const QList<ToolId>& offered);

// The warning under a tool whose removal may affect other programs; none for the tools only
// this application uses.
[[nodiscard]] std::optional<QString> uninstallConsequence(ToolId tool);

// The confirmation: a checkbox per offered tool (all but Developer Mode ticked at first), a
// tool forced by a picked one ticked and disabled with the reason below it. Closes its route
// with an UninstallChoice, or with nothing on Cancel.
class UninstallConfirmDialog : public QWidget {
    Q_OBJECT
public:
    explicit UninstallConfirmDialog(QList<ToolId> offered,
        QString removeAppAfterward = corvane::removeAppAfterward(), QWidget* parent = nullptr);

    [[nodiscard]] const QList<ToolId>& picked() const { return m_picked; }
    // What "Uninstall" would remove now.
    [[nodiscard]] QList<ToolId> selection() const;
    // In the selection because a picked tool implies it.
    [[nodiscard]] bool isForced(ToolId tool) const;
    [[nodiscard]] tovril::TovrilCheckbox* checkbox(ToolId tool) const;
    // The text under a tool's checkbox; empty when there is none.
    [[nodiscard]] QString sublabel(ToolId tool) const;
    [[nodiscard]] tovril::TovrilDialog* dialog() const { return m_dialog; }
    // What ticking (or unticking) a tool's box does.
    void setPicked(ToolId tool, bool picked);

private:
    void rebuildList();
    [[nodiscard]] QString requiredBy(ToolId tool) const;
    void close(std::optional<UninstallChoice> choice);

    QList<ToolId> m_offered;
    QList<ToolId> m_picked;
    QWidget* m_list = nullptr;
    std::map<ToolId, tovril::TovrilCheckbox*> m_boxes;
    std::map<ToolId, QString> m_sublabels;
    tovril::TovrilDialog* m_dialog = nullptr;
};

// Shows the confirmation above `context`'s route; only its buttons close it. None when the user
// cancelled.
QCoro::Task<std::optional<UninstallChoice>> showUninstallConfirmDialog(
    QWidget* context, QList<ToolId> offered);

// "Uninstalling…" in the landing frame; it has no controls.
class UninstallingScreen : public QWidget {
    Q_OBJECT
public:
    explicit UninstallingScreen(QWidget* parent = nullptr);
};

// What the uninstaller did, in the landing frame: a clean result, or the steps that did not
// complete. It stays until the application is quit.
class UninstalledScreen : public QWidget {
    Q_OBJECT
public:
    explicit UninstalledScreen(const UninstallResult& result, QString removeAppNow = corvane::removeAppNow(),
        QWidget* parent = nullptr);
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::UninstallChoice)
