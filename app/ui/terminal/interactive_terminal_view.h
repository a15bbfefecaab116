#pragma once

// The screen of a terminal model and the keyboard into the program behind it: cells painted in
// the terminal theme, the scroll-back under the wheel, mouse selection with copy, paste and
// select all, a block cursor, the model resized to the whole cells that fit, and a read-only
// mode in which typed text goes nowhere while encoded keys (Control-C) still reach the model.

#include "app/platform/host_platform.h"
#include "app/terminal/terminal_model.h"
#include "app/ui/terminal/terminal_keys.h"

#include <QMetaObject>
#include <QPoint>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>

namespace corvane {

class InteractiveTerminalView : public QWidget {
    Q_OBJECT
public:
    // Space between the widget's edge and the cells, on every side.
    static constexpr int kPadding = 8;

    InteractiveTerminalView(
        std::shared_ptr<TerminalModel> terminal, bool readOnly, bool autofocus, QWidget* parent = nullptr);
    ~InteractiveTerminalView() override;

    [[nodiscard]] const std::shared_ptr<TerminalModel>& terminal() const { return m_terminal; }
    [[nodiscard]] bool isReadOnly() const { return m_readOnly; }
    // Opens or closes typed input; the view and its scroll position stay.
    void setReadOnly(bool readOnly);
    // Which host's key routing applies (the running host unless a test says otherwise).
    void setHost(HostOs host) { m_host = host; }

    // One cell, in pixels.
    [[nodiscard]] QSizeF cellSize() const { return m_cell; }
    // The model's screen, one line a row, without trailing blanks.
    [[nodiscard]] QStringList screenText() const;
    // Lines scrolled back from the bottom (0: the screen is shown).
    [[nodiscard]] int scrollOffset() const { return m_scrollOffset; }
    void scrollToBottom();

    // The selection, as the text copy puts on the clipboard; empty without one.
    [[nodiscard]] QString selectedText() const;
    [[nodiscard]] bool hasSelection() const { return m_anchor.has_value() && m_anchor != m_extent; }
    // Selects from (line, column) to (line, column), counted in the scroll-back followed by the
    // screen; the end is exclusive.
    void select(int fromLine, int fromColumn, int toLine, int toColumn);
    void selectAll();
    void clearSelection();
    void copySelection();
    void pasteClipboard();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Position {
        int line = 0;
        int column = 0;
        friend bool operator==(const Position&, const Position&) = default;
        friend auto operator<=>(const Position&, const Position&) = default;
    };

    void onModelChanged();
    void fitModel();
    // Whether the view keeps `event` (a key press or a shortcut override) rather than letting
    // the application's shortcuts have it.
    [[nodiscard]] bool keeps(const QKeyEvent& event) const;
    // Encodes the key into the model; false when it is not a key the terminal encodes.
    bool encodeKey(const QKeyEvent& event);
    [[nodiscard]] int totalLines() const;
    [[nodiscard]] int firstShownLine() const;
    [[nodiscard]] TerminalLine lineAt(int line) const;
    [[nodiscard]] Position positionAt(QPoint point) const;

    std::shared_ptr<TerminalModel> m_terminal;
    QMetaObject::Connection m_changed;
    bool m_readOnly;
    bool m_autofocus;
    bool m_focusedOnce = false;
    HostOs m_host;
    QFont m_font;
    QSizeF m_cell;
    int m_ascent = 0;
    int m_scrollOffset = 0;
    // Scroll-back length when last painted, so a view scrolled back stays on the same lines.
    std::size_t m_knownScrollback = 0;
    std::optional<Position> m_anchor;
    std::optional<Position> m_extent;
    bool m_selecting = false;
    double m_wheelRemainder = 0;
};

} // namespace corvane
