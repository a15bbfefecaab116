#pragma once

// A horizontal bar of items, each opening its own menu below it. At most one menu of a bar is
// open; once one is, moving the pointer over another item switches to that item's menu, and a
// press outside every menu makes the bar idle again.

#include "packages/tovril/src/foundation/provider.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/context_menu.h"

#include <QObject>
#include <QWidget>

#include <optional>
#include <vector>

namespace tovril {

class TovrilMenubarController : public QObject {
    Q_OBJECT
public:
    explicit TovrilMenubarController(QObject* parent = nullptr);
    // The item whose menu is open or was opened last; none while the bar is idle.
    [[nodiscard]] std::optional<int> selectedIndex() const { return m_selectedIndex; }
    // Notifies only when the value changes.
    void setSelectedIndex(std::optional<int> index);

signals:
    void changed();

private:
    std::optional<int> m_selectedIndex;
};

struct TovrilMenubarEntry {
    QString label;
    std::vector<TovrilContextMenuEntry> items;
};

class TovrilMenubarItem;

class TovrilMenubar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<BorderRadius> radius {};
        std::optional<Insets> padding {};
        std::optional<Color> backgroundColor {};
        // Merged last over the bar's border.
        std::optional<TovrilBorder> border {};
    };

    TovrilMenubar(std::vector<TovrilMenubarEntry> entries, Options options, QWidget* parent = nullptr);
    explicit TovrilMenubar(std::vector<TovrilMenubarEntry> entries, QWidget* parent = nullptr);

    [[nodiscard]] TovrilMenubarController* controller() const { return m_controller; }
    [[nodiscard]] const std::vector<TovrilMenubarItem*>& items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();
    void resolve();

    std::vector<TovrilMenubarEntry> m_entries;
    bool m_built = false;
    Options m_options;
    TovrilMenubarController* m_controller;
    std::vector<TovrilMenubarItem*> m_items;
    TovrilBoxBorder m_border;
    BorderRadius m_radius;
};

class TovrilMenubarItem : public QWidget {
    Q_OBJECT
public:
    TovrilMenubarItem(
        TovrilMenubarEntry entry, int index, TovrilMenubarController* bar, QWidget* parent = nullptr);

    // The item's place in the bar, held by the index provider the item hosts for its contents.
    [[nodiscard]] int index() const { return m_indexProvider->data().index; }
    [[nodiscard]] TovrilPopoverController* popoverController() const { return m_popoverController; }
    [[nodiscard]] TovrilMenubarController* menubarController() const { return m_bar; }
    [[nodiscard]] TovrilContextMenu* menu() const { return m_menu; }
    [[nodiscard]] TovrilButton* button() const { return m_button; }
    void onSelectedIndexChange();

private:
    void sync();
    [[nodiscard]] bool selected() const { return m_bar->selectedIndex() == index(); }

    TovrilIndexProvider* m_indexProvider;
    TovrilMenubarController* m_bar;
    TovrilPopoverController* m_popoverController;
    TovrilButton* m_button = nullptr;
    TovrilButtonArgs m_args;
    Color m_selectedFill;
    TovrilContextMenu* m_menu = nullptr;
};

} // namespace tovril
