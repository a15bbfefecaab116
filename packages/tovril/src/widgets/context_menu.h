#pragma once

// A vertical list of entries in a popover next to a trigger. An entry with sub-entries opens
// its own menu to its right while it is hovered, focused or has a highlighted sub-entry, to any
// depth. Every open menu, sub-menu and trigger belongs to one tap group, so a press on any of
// them closes none, and a press anywhere else closes them all. Choosing a plain entry closes the
// outermost menu.

#include "packages/tovril/src/foundation/provider.h"
#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/widgets/popover.h"
#include "packages/tovril/src/widgets/text.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tovril {

class TovrilButton;
class TovrilContextMenu;
class TovrilStatesController;
class TovrilContextMenuItem;

enum class TovrilContextMenuItemVariant { primary, inset };

// One entry of a menu, or a separator between entries.
struct TovrilContextMenuEntry {
    bool separator = false;
    TovrilContextMenuItemVariant variant = TovrilContextMenuItemVariant::primary;
    // The label: a text, or a widget built each time the menu opens.
    QString label {};
    std::function<QWidget*()> child {};
    bool enabled = true;
    // Built before and after the label (a check mark, a shortcut text).
    std::function<QWidget*()> leading {};
    std::function<QWidget*()> trailing {};
    // A shortcut shown after the label (used when `trailing` is not given).
    QString shortcut {};
    std::function<void()> onPressed {};
    // Called when a pointer goes down on the entry (before the click completes).
    std::function<void(const TovrilTapDownDetails&)> onTapDown {};
    std::vector<TovrilContextMenuEntry> items {};

    [[nodiscard]] static TovrilContextMenuEntry divider()
    {
        TovrilContextMenuEntry entry;
        entry.separator = true;
        return entry;
    }
};

// Whether an entry, its sub-menu or anything in it is hovered or focused.
class TovrilContextMenuItemController : public QObject {
    Q_OBJECT
public:
    explicit TovrilContextMenuItemController(QObject* parent = nullptr);

    [[nodiscard]] bool hovered() const { return m_hovered; }
    [[nodiscard]] bool focused() const { return m_focused; }
    void setHovered(bool hovered);
    void setFocused(bool focused);
    // Hovered or focused, or a sub-entry is (at any depth).
    [[nodiscard]] bool selected() const;

    void registerSubItem(TovrilContextMenuItemController* controller);
    void unregisterSubItem(TovrilContextMenuItemController* controller);
    [[nodiscard]] int subItemCount() const { return int(m_subItems.size()); }

signals:
    void changed();

private:
    bool m_hovered = false;
    bool m_focused = false;
    std::vector<QPointer<TovrilContextMenuItemController>> m_subItems;
};

// What the outermost menu provides to every entry below it, however deep.
struct TovrilContextMenuState {
    QPointer<TovrilContextMenu> menu;
    friend bool operator==(const TovrilContextMenuState&, const TovrilContextMenuState&) = default;
};

class TovrilContextMenu : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // None: the popover's default placement.
        std::optional<TovrilAnchorBase> anchor {};
        // The requested open state, applied at construction and by setVisibleRequest.
        std::optional<bool> visible {};
        std::function<void(bool)> onHoverChange {};
        TovrilGroupId areaGroupId {};
        // None: the menu's own.
        TovrilPopoverController* controller = nullptr;
        std::function<void()> onTapOutside {};
        std::function<void()> onTapUpInside {};
        // Whether the open menu takes the keyboard focus (sub-menus wait for an arrow key).
        bool takesFocus = true;
        // Opens the menu at the pointer on a right click on the child (or the keyboard's menu
        // key while the child has the focus).
        bool opensOnContextMenu = false;
    };

    // The tap group every menu shares.
    static inline const QString tapGroup = QStringLiteral("context-menu");

    TovrilContextMenu(QWidget* child, std::vector<TovrilContextMenuEntry> items, Options options,
        QWidget* parent = nullptr);
    TovrilContextMenu(QWidget* child, std::vector<TovrilContextMenuEntry> items, QWidget* parent = nullptr);
    ~TovrilContextMenu() override;

    [[nodiscard]] TovrilPopoverController* controller();
    // Opens or closes the menu (entries close the outermost one).
    void setMenuVisible(bool visible);
    // Opens the menu at `position`, in the coordinates of the overlay it shows in.
    void openAt(const QPointF& position);
    // A new requested open state, applied to the controller when given.
    void setVisibleRequest(std::optional<bool> visible);
    [[nodiscard]] const std::vector<TovrilContextMenuEntry>& items() const { return m_items; }
    [[nodiscard]] TovrilPopover* popover() const { return m_popover; }
    // The entries of the open panel, in order.
    [[nodiscard]] std::vector<TovrilContextMenuItem*> openItems() const;
    [[nodiscard]] QWidget* child() const { return m_child; }

    // The outermost menu above `context` (itself included).
    [[nodiscard]] static TovrilContextMenu* outermost(const QWidget* context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPanel(QWidget* context);

    QPointer<QWidget> m_child;
    std::vector<TovrilContextMenuEntry> m_items;
    Options m_options;
    TovrilPopoverController* m_ownController = nullptr;
    TovrilPopover* m_popover = nullptr;
    QPointer<QWidget> m_column;
};

// An entry of an open menu.
class TovrilContextMenuItem : public QWidget {
    Q_OBJECT
public:
    explicit TovrilContextMenuItem(TovrilContextMenuEntry entry, QWidget* parent = nullptr);
    ~TovrilContextMenuItem() override;

    [[nodiscard]] const TovrilContextMenuEntry& entry() const { return m_entry; }
    [[nodiscard]] TovrilContextMenuItemController* controller() const { return m_controller; }
    [[nodiscard]] TovrilButton* button() const { return m_button; }
    [[nodiscard]] TovrilStatesController* statesController() const { return m_states; }
    // The menu of the sub-entries (none for a plain entry).
    [[nodiscard]] TovrilContextMenu* subMenu() const { return m_subMenu; }
    [[nodiscard]] bool isHighlighted() const;
    // Moves the focus to the first entry of the sub-menu, opening it; false without one.
    bool focusSubMenu();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void scheduleRebuild();
    void rebuild();
    void activate();
    // Runs an entry's action, then closes the whole menu (a leaf) or, with `intoSubMenu`, moves
    // into the sub-menu.
    void runAction(const std::function<void()>& action, bool intoSubMenu);
    void updateFocus();

    TovrilContextMenuEntry m_entry;
    TovrilContextMenuItemController* m_controller;
    QPointer<TovrilContextMenuItemController> m_parentController;
    QPointer<TovrilContextMenuItem> m_parentItem;
    TovrilStatesController* m_states;
    TovrilButton* m_button = nullptr;
    // The looks of the entry at rest and highlighted, resolved once from the theme.
    struct Look {
        TextStyle label;
        TextStyle selectedLabel;
        TextStyle trailing;
        TextStyle selectedTrailing;
        Color highlight;
    };
    Look m_look;
    Scope<DefaultTextStyle>* m_trailingStyle = nullptr;
    TovrilContextMenu* m_subMenu = nullptr;
    bool m_built = false;
    bool m_rebuildScheduled = false;
};

} // namespace tovril
