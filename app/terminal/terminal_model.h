#pragma once

#include "app/terminal/faint_text_rewriter.h"
#include "app/util/change_notifier.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <deque>
#include <functional>

struct VTerm;
struct VTermScreen;

namespace corvane {

// A cell colour as the program chose it; the view maps the default and the palette indexes
// through its theme.
struct TerminalColor {
    enum class Kind : std::uint8_t { standard, indexed, rgb };

    Kind kind = Kind::standard;
    // Palette index 0-255 for indexed colours.
    std::uint8_t index = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    [[nodiscard]] static TerminalColor indexedColor(int index);
    [[nodiscard]] static TerminalColor rgbColor(int red, int green, int blue);
    // "default", "#5" or "rgb(1,2,3)", for logs and tests.
    [[nodiscard]] QString toString() const;
    friend bool operator==(const TerminalColor&, const TerminalColor&) = default;
};

enum class TerminalUnderline : std::uint8_t { none, single, doubled, curly };

struct TerminalStyle {
    TerminalColor foreground;
    TerminalColor background;
    bool bold = false;
    bool dim = false;
    bool italic = false;
    bool blink = false;
    bool reverse = false;
    bool strike = false;
    TerminalUnderline underline = TerminalUnderline::none;

    friend bool operator==(const TerminalStyle&, const TerminalStyle&) = default;
};

struct TerminalCell {
    // The characters shown in the cell (a base character and its combining marks); empty for a
    // blank cell and for the right half of a wide character.
    QString text;
    // 2 for the left half of a wide character, 0 for its right half, else 1.
    int width = 1;
    TerminalStyle style;

    friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

using TerminalLine = QList<TerminalCell>;

struct TerminalCursor {
    int row = 0;
    int column = 0;
    bool visible = true;
};

// Keys that are not text.
enum class TerminalKey {
    enter,
    tab,
    backspace,
    escape,
    up,
    down,
    left,
    right,
    insert,
    deleteKey,
    home,
    end,
    pageUp,
    pageDown,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
};

struct TerminalModifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;
};

// A terminal emulator's model: the screen and its scroll-back, fed with the program's output
// by its owner. Input the user types is encoded for the program and handed to the output hook,
// together with the answers the program asks for (cursor position, device attributes); a size
// change is reported through the resize hook. Views listen to changed().
class TerminalModel : public ChangeNotifier {
public:
    static constexpr int kDefaultScrollbackLines = 2000;
    // No view is this many cells wide or high; larger sizes are clamped so that a bad size
    // cannot make the model allocate without bound.
    static constexpr int kMaxDimension = 1000;

    explicit TerminalModel(int columns = 80, int rows = 24, int scrollbackLines = kDefaultScrollbackLines);
    ~TerminalModel() override;
    TerminalModel(const TerminalModel&) = delete;
    TerminalModel& operator=(const TerminalModel&) = delete;

    // Bytes for the program: encoded keys and text, and answers to the program's queries.
    std::function<void(QByteArrayView bytes)> onOutput;
    // The model's new size in columns and rows, after resize() changed it.
    std::function<void(int columns, int rows)> onResize;
    std::function<void()> onBell;

    // The program's output, already decoded.
    void write(QStringView text);
    // The program's output as UTF-8 bytes; a character split across calls is kept whole.
    void writeBytes(QByteArrayView bytes);

    // Encodes a key for the program; true when it produced input.
    bool keyInput(TerminalKey key, TerminalModifiers modifiers = {});
    // A character key with modifiers held (Control-C gives the interrupt character).
    bool keyInput(char32_t character, TerminalModifiers modifiers = {});
    // Typed text, as it arrives from the text-input connection.
    void textInput(QStringView text);
    // Pasted text: line ends become carriage returns, and the text is bracketed when the
    // program asked for that (escape characters are then left out of it).
    void paste(QStringView text);

    // Clamped to 1..kMaxDimension. Reports through the resize hook when the size changed.
    void resize(int columns, int rows);

    [[nodiscard]] int columns() const { return m_columns; }
    [[nodiscard]] int rows() const { return m_rows; }
    [[nodiscard]] TerminalCell cell(int row, int column) const;
    [[nodiscard]] TerminalLine line(int row) const;
    // A row's text without its trailing blanks.
    [[nodiscard]] QString lineText(int row) const;
    // Every row's text, top to bottom.
    [[nodiscard]] QStringList screenLines() const;
    // Lines that scrolled off the top, oldest first; trailing blank cells are not kept.
    [[nodiscard]] const std::deque<TerminalLine>& scrollback() const { return m_scrollback; }
    [[nodiscard]] QStringList scrollbackLines() const;
    [[nodiscard]] TerminalCursor cursor() const;
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] int bellCount() const { return m_bellCount; }

private:
    friend struct TerminalModelCallbacks;

    void afterChange();
    void deliverOutput();

    VTerm* m_vterm = nullptr;
    VTermScreen* m_screen = nullptr;
    FaintTextRewriter m_rewriter;
    int m_columns;
    int m_rows;
    int m_scrollbackLimit;
    std::deque<TerminalLine> m_scrollback;
    QByteArray m_output;
    QString m_title;
    int m_bellCount = 0;
    bool m_cursorVisible = true;
    bool m_changed = false;
    bool m_bellRang = false;
};

} // namespace corvane
