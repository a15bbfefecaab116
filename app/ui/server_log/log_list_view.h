#pragma once

// The scrolling list of log rows. Rows are painted, never made into widgets: the list keeps each
// row's height at the current width and their running tops, paints the rows in view, and takes a
// selection of text across rows that copies as plain text. It follows the end of the log while
// the user is at the bottom (within 24 px), and stays where the user scrolled to otherwise, also
// while old rows leave at the log's cap.

#include "app/ui/server_log/log_row_layout.h"
#include "app/ui/server_log/log_rows.h"

#include <QAbstractScrollArea>

#include <unordered_map>
#include <vector>

namespace corvane {

class LogListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The distance from the end within which the list follows new rows.
    static constexpr int kFollowSlack = 24;

    explicit LogListView(LogRows* rows, QWidget* parent = nullptr);

    // The rows changed as `change` says (after LogRows::sync or refilter).
    void rowsChanged(const LogRowsChange& change);

    [[nodiscard]] bool isFollowing() const { return m_following; }
    // Follows again and goes to the end.
    void followEnd();
    // Drops what the user did to the list (opened traces, the selection, the scroll position);
    // the next rowsChanged lays the rows out afresh at the end.
    void forgetViewState();

    // Stack traces opened by the user, kept by record across filters and sources.
    [[nodiscard]] bool isExpanded(const ServerLogItem* item) const { return m_expanded.count(item) != 0; }
    void toggleTrace(int row);

    struct Position {
        int row = 0;
        int offset = 0;
        friend auto operator<=>(const Position&, const Position&) = default;
    };
    [[nodiscard]] bool hasSelection() const { return m_hasSelection && m_anchor != m_cursor; }
    void select(Position from, Position to);
    void selectAll();
    void clearSelection();
    [[nodiscard]] QString selectedText() const;
    // Puts the selection on the clipboard; false when nothing is selected.
    bool copySelection();

    // For the view around the list and tests.
    [[nodiscard]] int rowCount() const { return m_rows->size(); }
    [[nodiscard]] double rowTop(int row) const { return m_tops[size_t(row)]; }
    [[nodiscard]] double contentHeight() const { return m_tops.empty() ? 0 : m_tops.back(); }
    [[nodiscard]] int rowAt(double contentY) const;
    [[nodiscard]] QString rowPlainText(int row) const;
    [[nodiscard]] LogRowLayout rowLayout(int row) const;
    // Where a row's text position is, in viewport coordinates (for tests driving the mouse).
    [[nodiscard]] QPointF pointOf(int row, QPointF inRow) const;
    [[nodiscard]] int paintedRowCount() const { return m_paintedRows; }

signals:
    void followingChanged(bool following);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void measureAll();
    void measure(LogRow& row) const;
    void recomputeTops();
    // Sets the scroll range; follows the end or keeps the anchor row in place.
    void relayout(bool keepAnchor);
    void rememberAnchor();
    void setFollowing(bool following);
    void onScrolled();
    [[nodiscard]] int scrollMaximum() const;
    [[nodiscard]] Position positionAt(QPointF viewportPoint) const;
    [[nodiscard]] int toggleRowAt(QPointF viewportPoint) const;
    void setHoveredToggle(int row);
    void remapSelection();
    [[nodiscard]] int findRow(const LogRow& row, int near) const;

    LogRows* m_rows;
    std::vector<double> m_tops;
    double m_width = -1;
    bool m_following = true;
    bool m_adjusting = false;
    // The first row in view and how far into it the view starts, kept while rows leave.
    LogRow m_anchorRow;
    double m_anchorDelta = 0;
    bool m_hasAnchor = false;
    std::unordered_map<const ServerLogItem*, ServerLogItemPtr> m_expanded;
    bool m_hasSelection = false;
    bool m_selecting = false;
    Position m_anchor;
    Position m_cursor;
    LogRow m_anchorSelectionRow;
    LogRow m_cursorSelectionRow;
    int m_hoveredToggle = -1;
    int m_paintedRows = 0;
};

} // namespace corvane
