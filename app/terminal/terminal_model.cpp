/*
 * Wraps the libvterm emulator as a screen model with its own scroll-back. Program output goes
 * through the faint-text rewriter into the emulator, whose callbacks only record what happened:
 * reply bytes, a change flag, the title, bells and lines that scroll off. Once the emulator has
 * finished, afterChange flushes its merged damage, sends the replies, rings the bell and notifies
 * listeners, in that order. Keys and pastes take the other path: the emulator encodes them into
 * the same output buffer, and deliverOutput hands it on.
 */
#include "app/terminal/terminal_model.h"

#include <vterm.h>

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

// What the emulator puts in the right half of a wide character.
constexpr std::uint32_t kWideContinuation = 0xffffffffu;

TerminalColor colorOf(const VTermColor& color, bool background)
{
    // The default test has to come first: a default colour also carries a concrete indexed or RGB
    // value, and would otherwise be reported as that fixed colour.
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&color) : VTERM_COLOR_IS_DEFAULT_FG(&color))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&color))
        return TerminalColor::indexedColor(color.indexed.idx);
    return TerminalColor::rgbColor(color.rgb.red, color.rgb.green, color.rgb.blue);
}

TerminalCell cellOf(const VTermScreenCell& source)
{
    TerminalCell cell;
    // The right half of a wide character becomes a cell of width 0 without text, which textOf
    // skips and vtermCellOf turns back into the marker.
    if (source.chars[0] == kWideContinuation) {
        cell.width = 0;
    } else {
        // A cell holds a base character and its combining marks, ended by a zero unless the array
        // is full, hence both conditions.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && source.chars[i] != 0; ++i) {
            const char32_t character = source.chars[i];
            cell.text += QString::fromUcs4(&character, 1);
        }
        cell.width = source.width == 2 ? 2 : 1;
    }
    TerminalStyle& style = cell.style;
    style.foreground = colorOf(source.fg, false);
    style.background = colorOf(source.bg, true);
    style.bold = source.attrs.bold != 0;
    // The rewriter has turned faint text into this alternate font before the emulator saw it, so
    // the font number is read back as dim.
    style.dim = source.attrs.font == FaintTextRewriter::kFaintFont;
    style.italic = source.attrs.italic != 0;
    style.blink = source.attrs.blink != 0;
    style.reverse = source.attrs.reverse != 0;
    style.strike = source.attrs.strike != 0;
    style.underline = static_cast<TerminalUnderline>(std::min<unsigned>(source.attrs.underline, 3));
    return cell;
}

VTermColor vtermColorOf(const TerminalColor& color, bool background)
{
    VTermColor out {};
    switch (color.kind) {
    case TerminalColor::Kind::standard:
        // The index is only the concrete value a default colour needs, 7 for text and 0 for
        // background; the flag added next is what makes colorOf read it as default again.
        vterm_color_indexed(&out, background ? 0 : 7);
        out.type |= background ? VTERM_COLOR_DEFAULT_BG : VTERM_COLOR_DEFAULT_FG;
        break;
    case TerminalColor::Kind::indexed:
        vterm_color_indexed(&out, color.index);
        break;
    case TerminalColor::Kind::rgb:
        vterm_color_rgb(&out, color.red, color.green, color.blue);
        break;
    }
    return out;
}

// The reverse of cellOf, for lines the emulator takes back from the scroll-back.
VTermScreenCell vtermCellOf(const TerminalCell& cell)
{
    VTermScreenCell out {};
    if (cell.width == 0) {
        out.chars[0] = kWideContinuation;
    } else {
        int i = 0;
        for (const char32_t character : cell.text.toUcs4()) {
            // Characters beyond the emulator's fixed cell capacity are dropped rather than written
            // past the array.
            if (i == VTERM_MAX_CHARS_PER_CELL)
                break;
            out.chars[i++] = character;
        }
    }
    out.width = static_cast<char>(cell.width == 2 ? 2 : 1);
    out.attrs.bold = cell.style.bold;
    out.attrs.font = cell.style.dim ? FaintTextRewriter::kFaintFont : 0;
    out.attrs.italic = cell.style.italic;
    out.attrs.blink = cell.style.blink;
    out.attrs.reverse = cell.style.reverse;
    out.attrs.strike = cell.style.strike;
    out.attrs.underline = static_cast<unsigned>(cell.style.underline);
    out.fg = vtermColorOf(cell.style.foreground, false);
    out.bg = vtermColorOf(cell.style.background, true);
    return out;
}

// The style must be the default too: an empty cell with a coloured background is visible, so
// pushLine may not trim it.
bool isBlank(const TerminalCell& cell)
{
    return cell.text.isEmpty() && cell.width == 1 && cell.style == TerminalStyle {};
}

// Empty cells count as spaces so that later text keeps its place, and trailing spaces are cut,
// including ones the program printed. Cells "a", empty, "b", empty give "a b".
QString textOf(const TerminalLine& line)
{
    QString text;
    for (const TerminalCell& cell : line) {
        if (cell.width == 0)
            continue;
        text += cell.text.isEmpty() ? QStringLiteral(" ") : cell.text;
    }
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

VTermKey vtermKeyOf(TerminalKey key)
{
    switch (key) {
    case TerminalKey::enter:
        return VTERM_KEY_ENTER;
    case TerminalKey::tab:
        return VTERM_KEY_TAB;
    case TerminalKey::backspace:
        return VTERM_KEY_BACKSPACE;
    case TerminalKey::escape:
        return VTERM_KEY_ESCAPE;
    case TerminalKey::up:
        return VTERM_KEY_UP;
    case TerminalKey::down:
        return VTERM_KEY_DOWN;
    case TerminalKey::left:
        return VTERM_KEY_LEFT;
    case TerminalKey::right:
        return VTERM_KEY_RIGHT;
    case TerminalKey::insert:
        return VTERM_KEY_INS;
    case TerminalKey::deleteKey:
        return VTERM_KEY_DEL;
    case TerminalKey::home:
        return VTERM_KEY_HOME;
    case TerminalKey::end:
        return VTERM_KEY_END;
    case TerminalKey::pageUp:
        return VTERM_KEY_PAGEUP;
    case TerminalKey::pageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        // Whatever is not listed above is taken as a function key, counted from f1: f1 gives 0 + 1
        // = 1. This needs the function keys to be consecutive in TerminalKey.
        return static_cast<VTermKey>(
            VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(TerminalKey::f1) + 1));
    }
}

VTermModifier vtermModifiersOf(TerminalModifiers modifiers)
{
    int out = VTERM_MOD_NONE;
    if (modifiers.control)
        out |= VTERM_MOD_CTRL;
    if (modifiers.alt)
        out |= VTERM_MOD_ALT;
    if (modifiers.shift)
        out |= VTERM_MOD_SHIFT;
    return static_cast<VTermModifier>(out);
}

} // namespace

TerminalColor TerminalColor::indexedColor(int index)
{
    TerminalColor color;
    color.kind = Kind::indexed;
    // Clamped before narrowing, as a plain cast would wrap: 300 becomes 255, not 44.
    color.index = static_cast<std::uint8_t>(std::clamp(index, 0, 255));
    return color;
}

TerminalColor TerminalColor::rgbColor(int red, int green, int blue)
{
    TerminalColor color;
    color.kind = Kind::rgb;
    color.red = static_cast<std::uint8_t>(std::clamp(red, 0, 255));
    color.green = static_cast<std::uint8_t>(std::clamp(green, 0, 255));
    color.blue = static_cast<std::uint8_t>(std::clamp(blue, 0, 255));
    return color;
}

QString TerminalColor::toString() const
{
    switch (kind) {
    case Kind::standard:
        return QStringLiteral("default");
    case Kind::indexed:
        return QStringLiteral("#%1").arg(index);
    case Kind::rgb:
        return QStringLiteral("rgb(%1,%2,%3)").arg(red).arg(green).arg(blue);
    }
    return {};
}

// The emulator's callbacks, with the model as their user data.
struct TerminalModelCallbacks {
    // The pointer is the `this` the constructor registered, so the model must stay at the same
    // address as long as the emulator lives.
    static TerminalModel& model(void* user) { return *static_cast<TerminalModel*>(user); }

    static void output(const char* bytes, size_t length, void* user)
    {
        // Only collected here, since the emulator is still in the middle of its work;
        // deliverOutput sends it once the call into the emulator is over.
        model(user).m_output.append(bytes, static_cast<qsizetype>(length));
    }

    static int damage(VTermRect, void* user)
    {
        model(user).m_changed = true;
        return 1;
    }

    static int moverect(VTermRect, VTermRect, void* user)
    {
        model(user).m_changed = true;
        return 1;
    }

    static int movecursor(VTermPos, VTermPos, int visible, void* user)
    {
        TerminalModel& self = model(user);
        self.m_cursorVisible = visible != 0;
        self.m_changed = true;
        return 1;
    }

    static int settermprop(VTermProp property, VTermValue* value, void* user)
    {
        TerminalModel& self = model(user);
        switch (property) {
        case VTERM_PROP_TITLE:
            self.m_title = QString::fromUtf8(value->string);
            break;
        case VTERM_PROP_CURSORVISIBLE:
            self.m_cursorVisible = value->boolean != 0;
            break;
        default:
            break;
        }
        // Set for properties that are not stored as well, so such a change also leads to a
        // notification.
        self.m_changed = true;
        return 1;
    }

    static int bell(void* user)
    {
        TerminalModel& self = model(user);
        ++self.m_bellCount;
        // The counter grows with each bell, while the flag merges them: three bells in one write
        // add 3 to the count but call onBell once.
        self.m_bellRang = true;
        self.m_changed = true;
        return 1;
    }

    static int pushLine(int columns, const VTermScreenCell* cells, void* user)
    {
        TerminalModel& self = model(user);
        if (self.m_scrollbackLimit <= 0)
            return 1;
        TerminalLine line;
        line.reserve(columns);
        for (int column = 0; column < columns; ++column)
            line.append(cellOf(cells[column]));
        // Trailing blanks are dropped to save memory; popLine fills them in again, so a line may
        // be shorter than the screen was wide.
        while (!line.isEmpty() && isBlank(line.back()))
            line.removeLast();
        self.m_scrollback.push_back(std::move(line));
        // The oldest lines sit at the front and go first once the limit is passed.
        while (static_cast<int>(self.m_scrollback.size()) > self.m_scrollbackLimit)
            self.m_scrollback.pop_front();
        self.m_changed = true;
        return 1;
    }

    // Gives the newest stored line back to the emulator, for instance when the screen grows
    // taller. Returning 0 says there is none.
    static int popLine(int columns, VTermScreenCell* cells, void* user)
    {
        TerminalModel& self = model(user);
        if (self.m_scrollback.empty())
            return 0;
        const TerminalLine line = std::move(self.m_scrollback.back());
        self.m_scrollback.pop_back();
        const VTermScreenCell blank = vtermCellOf(TerminalCell {});
        // The width may have changed since the line was stored: a shorter line is padded with
        // blanks, and cells beyond `columns` are lost, because the line has already left the
        // scroll-back.
        for (int column = 0; column < columns; ++column)
            cells[column] = column < line.size() ? vtermCellOf(line[column]) : blank;
        self.m_changed = true;
        return 1;
    }
};

namespace {

// The entries are positional and must follow the order of libvterm's struct. The null one is the
// resize callback, not needed because resize() itself starts size changes.
const VTermScreenCallbacks kScreenCallbacks = {
    &TerminalModelCallbacks::damage,
    &TerminalModelCallbacks::moverect,
    &TerminalModelCallbacks::movecursor,
    &TerminalModelCallbacks::settermprop,
    &TerminalModelCallbacks::bell,
    nullptr,
    &TerminalModelCallbacks::pushLine,
    &TerminalModelCallbacks::popLine,
};

} // namespace

TerminalModel::TerminalModel(int columns, int rows, int scrollbackLines)
    : m_columns(std::clamp(columns, 1, kMaxDimension))
    , m_rows(std::clamp(rows, 1, kMaxDimension))
    , m_scrollbackLimit(std::max(0, scrollbackLines))
{
    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &TerminalModelCallbacks::output, this);
    m_screen = vterm_obtain_screen(m_vterm);
    vterm_screen_set_callbacks(m_screen, &kScreenCallbacks, this);
    // Damage is held back and merged until it is flushed, which is why afterChange must flush
    // before it looks at m_changed.
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_screen_reset(m_screen, 1);
    // The reset above can report damage of its own; clearing the flag keeps that from counting as
    // a change made by the first write.
    m_changed = false;
}

// The screen belongs to the emulator and is freed with it, so m_screen needs no release of its
// own.
TerminalModel::~TerminalModel() { vterm_free(m_vterm); }

void TerminalModel::write(QStringView text) { writeBytes(text.toUtf8()); }

void TerminalModel::writeBytes(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const QByteArray rewritten = m_rewriter.rewrite(bytes);
    // The rewriter may hold back the start of a control sequence, leaving nothing to write yet.
    if (!rewritten.isEmpty())
        vterm_input_write(m_vterm, rewritten.constData(), static_cast<size_t>(rewritten.size()));
    afterChange();
}

bool TerminalModel::keyInput(TerminalKey key, TerminalModifiers modifiers)
{
    vterm_keyboard_key(m_vterm, vtermKeyOf(key), vtermModifiersOf(modifiers));
    // Has to be read before deliverOutput empties the buffer. The result tells whether the key
    // produced bytes, not whether anyone received them.
    const bool produced = !m_output.isEmpty();
    deliverOutput();
    return produced;
}

bool TerminalModel::keyInput(char32_t character, TerminalModifiers modifiers)
{
    // Zero is no character to type, and 0x10ffff is the last Unicode code point.
    if (character == 0 || character > 0x10ffff)
        return false;
    vterm_keyboard_unichar(m_vterm, character, vtermModifiersOf(modifiers));
    const bool produced = !m_output.isEmpty();
    deliverOutput();
    return produced;
}

void TerminalModel::textInput(QStringView text)
{
    // Going through UCS-4 joins surrogate pairs, so a character outside the basic plane is sent as
    // one; the whole text is then delivered in one call.
    for (const char32_t character : text.toUcs4())
        vterm_keyboard_unichar(m_vterm, character, VTERM_MOD_NONE);
    deliverOutput();
}

void TerminalModel::paste(QStringView text)
{
    QString normalized = text.toString();
    // Line ends become the carriage return that the Enter key sends. The pair is replaced first,
    // or it would turn into two: "a\r\nb\n" becomes "a\rb\r".
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    normalized.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // The emulator writes a start marker only if the program has switched on bracketed paste, so
    // growth of the buffer reveals that mode.
    const qsizetype before = m_output.size();
    vterm_keyboard_start_paste(m_vterm);
    // Inside the brackets the program takes everything as text up to the end marker; an end
    // marker in the pasted text would let the rest act as typed keys, so no escape passes.
    if (m_output.size() > before)
        normalized.remove(QChar(0x1b));
    m_output += normalized.toUtf8();
    vterm_keyboard_end_paste(m_vterm);
    deliverOutput();
}

void TerminalModel::resize(int columns, int rows)
{
    columns = std::clamp(columns, 1, kMaxDimension);
    rows = std::clamp(rows, 1, kMaxDimension);
    // Compared after clamping, so asking for 0 columns on a screen 1 column wide with unchanged
    // rows does nothing and calls nobody.
    if (columns == m_columns && rows == m_rows)
        return;
    m_columns = columns;
    m_rows = rows;
    vterm_set_size(m_vterm, rows, columns);
    m_changed = true;
    // The new size is already stored here, so listeners that read cells see the new bounds;
    // onResize follows after them.
    afterChange();
    if (onResize)
        onResize(columns, rows);
}

TerminalCell TerminalModel::cell(int row, int column) const
{
    // Outside the screen the answer is a default cell, so line() with a bad row gives a full row
    // of blanks instead of failing.
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return {};
    VTermScreenCell source {};
    vterm_screen_get_cell(m_screen, VTermPos { row, column }, &source);
    return cellOf(source);
}

TerminalLine TerminalModel::line(int row) const
{
    TerminalLine out;
    out.reserve(m_columns);
    for (int column = 0; column < m_columns; ++column)
        out.append(cell(row, column));
    return out;
}

QString TerminalModel::lineText(int row) const { return textOf(line(row)); }

QStringList TerminalModel::screenLines() const
{
    QStringList lines;
    for (int row = 0; row < m_rows; ++row)
        lines.append(lineText(row));
    return lines;
}

QStringList TerminalModel::scrollbackLines() const
{
    QStringList lines;
    for (const TerminalLine& line : m_scrollback)
        lines.append(textOf(line));
    return lines;
}

TerminalCursor TerminalModel::cursor() const
{
    VTermPos position {};
    // The emulator's state gives only the position; visibility comes from what the callbacks last
    // recorded.
    vterm_state_get_cursorpos(vterm_obtain_state(m_vterm), &position);
    return TerminalCursor { position.row, position.col, m_cursorVisible };
}

void TerminalModel::afterChange()
{
    vterm_screen_flush_damage(m_screen);
    // Answers to the program's queries go out before anybody looks at the new screen.
    deliverOutput();
    if (m_bellRang) {
        // Cleared before the call, as is m_changed below: a handler that writes to the model runs
        // this method again and must not find the same event still pending.
        m_bellRang = false;
        if (onBell)
            onBell();
    }
    if (m_changed) {
        m_changed = false;
        notifyListeners();
    }
}

void TerminalModel::deliverOutput()
{
    if (m_output.isEmpty())
        return;
    // The buffer is emptied before the call, so a handler that causes new output neither sends
    // these bytes twice nor changes them while they are in use. Without a handler they are
    // dropped.
    const QByteArray bytes = std::exchange(m_output, QByteArray());
    if (onOutput)
        onOutput(bytes);
}

} // namespace corvane
