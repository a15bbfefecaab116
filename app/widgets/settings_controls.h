#pragma once

// The two-column table of the settings' tools, the square toolbar button with its busy and
// failed looks, and the hoverable row of the Open-in menu.

#include "app/toolchain/tool_version.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tovril {
class TovrilBadge;
class TovrilIconButton;
class TovrilTable;
} // namespace tovril

namespace corvane {

class ThemedBox;

// A secondary badge reading the version, or "old → new" when it replaces one.
[[nodiscard]] tovril::TovrilBadge* versionBadge(
    const ToolVersion& version, const std::optional<ToolVersion>& replacing = std::nullopt);
[[nodiscard]] QString versionBadgeText(
    const ToolVersion& version, const std::optional<ToolVersion>& replacing);

struct SettingsTableRow {
    QString label {};
    tovril::TovrilBadge* badge = nullptr; // optional, owned by the table
    QWidget* trailing = nullptr; // owned by the table
};

// The kit's table in a bordered card, rows of the table theme's row height: the label (one
// line, cut with an ellipsis) and its badge in a column of the width minus 120, the trailing
// control right-aligned in the last 120. It is as tall as its rows, so it never scrolls;
// without rows it takes no space.
class SettingsTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int trailingColumnWidth = 120;

    explicit SettingsTable(std::vector<SettingsTableRow> rows, QWidget* parent = nullptr);

    [[nodiscard]] int rowCount() const;
    [[nodiscard]] int rowHeight() const;
    // Cell rectangles of a row, in the table's coordinates.
    [[nodiscard]] QRect labelCell(int row) const;
    [[nodiscard]] QRect trailingCell(int row) const;
    [[nodiscard]] ThemedBox* card() const { return m_card; }
    [[nodiscard]] tovril::TovrilTable* table() const { return m_table; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

private:
    [[nodiscard]] QRect cellIn(int row, int column) const;

    ThemedBox* m_card = nullptr;
    tovril::TovrilTable* m_table = nullptr;
};

// A 34 × 34 outline icon button of the toolbar: a spinner while busy, the icon in the
// destructive colour after a failure; disabled without an action.
class ToolbarActionButton : public QWidget {
    Q_OBJECT
public:
    struct Args {
        QString label {};
        char32_t icon = 0;
        QString tooltip {};
        std::function<void()> onPressed {};
        bool busy = false;
        bool failed = false;
    };
    explicit ToolbarActionButton(Args args, QWidget* parent = nullptr);
    void setArgs(Args args);
    [[nodiscard]] const Args& args() const { return m_args; }
    [[nodiscard]] tovril::TovrilIconButton* button() const { return m_button; }
    [[nodiscard]] bool showsSpinner() const;

private:
    void rebuild();
    Args m_args;
    tovril::TovrilIconButton* m_button = nullptr;
    // The button, or the tooltip holding it.
    QWidget* m_host = nullptr;
};

// A row of the Open-in menu: the icon and the label on the accent colour while hovered.
class MenuItemTile : public QWidget {
    Q_OBJECT
public:
    MenuItemTile(const QString& label, std::function<void()> onTap, char32_t icon, QWidget* parent = nullptr);
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    char32_t m_icon;
    bool m_hovered = false;
};

} // namespace corvane
