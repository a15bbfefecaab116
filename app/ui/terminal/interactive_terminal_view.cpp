/*
 * Paints a terminal model as a grid of cells and turns keys, input-method text, mouse and wheel
 * events into model input, a selection or a scroll offset. Lines are numbered through the
 * scroll-back and on into the screen, and painting, hit testing and copying share that numbering.
 * The model's change signal adjusts the offset and asks for a repaint, while the widget's size
 * flows the other way into the model. A key is claimed from the shortcuts first, then routed, then
 * tried as view scrolling, as an encoded key and last as typed text.
 */
#include "app/ui/terminal/interactive_terminal_view.h"

#include "app/ui/terminal/terminal_theme.h"
#include "app/widgets/themed.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Shift+Tab arrives from Qt as Key_Backtab, so it maps to tab as well and the Shift travels in the
// modifiers. Keys that stand for characters give nullopt.
std::optional<TerminalKey> terminalKeyOf(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TerminalKey::enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return TerminalKey::tab;
    case Qt::Key_Backspace:
        return TerminalKey::backspace;
    case Qt::Key_Escape:
        return TerminalKey::escape;
    case Qt::Key_Up:
        return TerminalKey::up;
    case Qt::Key_Down:
        return TerminalKey::down;
    case Qt::Key_Left:
        return TerminalKey::left;
    case Qt::Key_Right:
        return TerminalKey::right;
    case Qt::Key_Insert:
        return TerminalKey::insert;
    case Qt::Key_Delete:
        return TerminalKey::deleteKey;
    case Qt::Key_Home:
        return TerminalKey::home;
    case Qt::Key_End:
        return TerminalKey::end;
    case Qt::Key_PageUp:
        return TerminalKey::pageUp;
    case Qt::Key_PageDown:
        return TerminalKey::pageDown;
    default:
        break;
    }
    // Relies on f1 to f12 being consecutive in TerminalKey, as they are in Qt: F3 gives f1 + 2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return TerminalKey(int(TerminalKey::f1) + (key - Qt::Key_F1));
    return std::nullopt;
}

// Typed text the program should see: printable characters only (control characters come as
// encoded keys).
bool isTypedText(const QString& text)
{
    // all_of is true for an empty range, so without this a bare modifier press would count as
    // typing.
    if (text.isEmpty())
        return false;
    // A character outside the basic plane is two surrogates, neither printable by itself, so they
    // are let through. One control character rejects the whole text.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); });
}

// An empty cell becomes a space, which keeps the cells after it in their columns when a run is
// joined into one string.
QString cellText(const TerminalCell& cell) { return cell.text.isEmpty() ? QStringLiteral(" ") : cell.text; }

} // namespace

InteractiveTerminalView::InteractiveTerminalView(
    std::shared_ptr<TerminalModel> terminal, bool readOnly, bool autofocus, QWidget* parent)
    : QWidget(parent)
    , m_terminal(std::move(terminal))
    , m_readOnly(readOnly)
    , m_autofocus(autofocus)
    , m_host(currentHost().os())
    , m_font(terminalFont())
{
    setObjectName(QStringLiteral("terminal.view"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // Qt no longer clears the background for this widget, so paintEvent has to fill the whole
    // exposed rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, !m_readOnly);
    const QFontMetricsF metrics(m_font);
    // Geometry, painting and hit testing all divide or multiply by this size, so it is settled
    // here, before any event arrives. The width of one letter serves for all because the font is
    // monospace.
    m_cell = QSizeF(metrics.horizontalAdvance(QLatin1Char('M')), kTerminalFontPixels * kTerminalLineHeight);
    // Splits the cell's spare height evenly above and below the glyphs: with an ascent of 12, a
    // font height of 16 and a cell of 20, the baseline lies 12 + 2 = 14 below the cell's top.
    m_ascent = int(std::lround(metrics.ascent() + (m_cell.height() - metrics.height()) / 2));
    if (m_terminal) {
        // Taken at the start so that the first change is measured against the history already
        // there, not against zero.
        m_knownScrollback = m_terminal->scrollback().size();
        m_changed = connect(m_terminal.get(), &ChangeNotifier::changed, this, [this] { onModelChanged(); });
    }
}

// The model is shared and can outlive the view, so its signal is cut before the members the
// handler uses are destroyed.
InteractiveTerminalView::~InteractiveTerminalView() { disconnect(m_changed); }

void InteractiveTerminalView::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    // The input method keeps the answers it was last given, so the focused view has to tell it to
    // ask for ImEnabled again.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

QStringList InteractiveTerminalView::screenText() const
{
    return m_terminal ? m_terminal->screenLines() : QStringList();
}

void InteractiveTerminalView::scrollToBottom()
{
    if (m_scrollOffset == 0)
        return;
    m_scrollOffset = 0;
    update();
}

QSize InteractiveTerminalView::sizeHint() const
{
    // Room for 80 columns by 24 rows. Rounding up matters because fitModel rounds down: a 10.01
    // pixel cell needs 801 pixels, and 800 would hold just 79 columns.
    return QSize(int(std::ceil(80 * m_cell.width())) + 2 * kPadding,
        int(std::ceil(24 * m_cell.height())) + 2 * kPadding);
}

QSize InteractiveTerminalView::minimumSizeHint() const
{
    return QSize(
        int(std::ceil(m_cell.width())) + 2 * kPadding, int(std::ceil(m_cell.height())) + 2 * kPadding);
}

void InteractiveTerminalView::onModelChanged()
{
    const std::size_t scrollback = m_terminal->scrollback().size();
    // A view scrolled back keeps showing the same lines while new ones arrive below.
    if (m_scrollOffset > 0 && scrollback > m_knownScrollback)
        m_scrollOffset = std::min<int>(m_scrollOffset + int(scrollback - m_knownScrollback), int(scrollback));
    // The history may have become shorter, and a larger offset would make firstShownLine negative.
    m_scrollOffset = std::min<int>(m_scrollOffset, int(scrollback));
    m_knownScrollback = scrollback;
    update();
}

// Gives the model the whole cells that fit: 700 pixels with 8.5 pixel cells leave 684 / 8.5 =
// 80.47, so 80 columns.
void InteractiveTerminalView::fitModel()
{
    if (!m_terminal)
        return;
    const int columns = int(std::floor((width() - 2 * kPadding) / m_cell.width()));
    const int rows = int(std::floor((height() - 2 * kPadding) / m_cell.height()));
    // A widget smaller than its padding yields zero or a negative count, hence the floor of one
    // cell each way.
    m_terminal->resize(std::max(1, columns), std::max(1, rows));
}

void InteractiveTerminalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitModel();
}

void InteractiveTerminalView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Autofocus acts on the first show alone, so hiding and showing the view again does not take
    // the focus from another widget.
    if (m_autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

int InteractiveTerminalView::totalLines() const
{
    return m_terminal ? int(m_terminal->scrollback().size()) + m_terminal->rows() : 0;
}

// With 100 lines of scroll-back, offset 0 gives 100, the screen's top row, and offset 100 gives 0,
// the oldest line.
int InteractiveTerminalView::firstShownLine() const
{
    return m_terminal ? int(m_terminal->scrollback().size()) - m_scrollOffset : 0;
}

// An index outside the history and the screen gives an empty line, so a selection that outlasts
// its lines can still be read. With 100 lines of scroll-back, index 103 is screen row 3.
TerminalLine InteractiveTerminalView::lineAt(int line) const
{
    if (!m_terminal || line < 0)
        return {};
    const auto& scrollback = m_terminal->scrollback();
    if (line < int(scrollback.size()))
        return scrollback[std::size_t(line)];
    const int row = line - int(scrollback.size());
    return row < m_terminal->rows() ? m_terminal->line(row) : TerminalLine();
}

void InteractiveTerminalView::paintEvent(QPaintEvent* event)
{
    const TerminalTheme theme = terminalTheme(themeAbove(this));
    QPainter painter(this);
    painter.fillRect(event->rect(), theme.background);
    if (!m_terminal)
        return;
    painter.setFont(m_font);
    const double cw = m_cell.width();
    const double ch = m_cell.height();
    const int first = firstShownLine();
    const int rows = m_terminal->rows();
    const int columns = m_terminal->columns();
    const TerminalCursor cursor = m_terminal->cursor();
    // Placed in the combined numbering, so the cursor moves down and out of sight with its row as
    // the view scrolls back.
    const int cursorLine = int(m_terminal->scrollback().size()) + cursor.row;

    for (int shown = 0; shown < rows; ++shown) {
        const int lineIndex = first + shown;
        const double top = kPadding + shown * ch;
        if (top > event->rect().bottom() || top + ch < event->rect().top())
            continue;
        const TerminalLine line = lineAt(lineIndex);
        // A line may hold fewer cells than the screen has columns, or more; the smaller count
        // bounds each access below.
        const int count = std::min<int>(int(line.size()), columns);
        int column = 0;
        while (column < count) {
            // A run of cells in one style, painted as one string when every cell is a single
            // narrow character (the monospace advance then matches the cells).
            const TerminalStyle& style = line[column].style;
            int end = column + 1;
            // One wide cell, or one whose text takes several UTF-16 units, makes the whole run
            // fall back to drawing cell by cell.
            bool simple = line[column].width == 1 && line[column].text.size() <= 1;
            while (end < count && line[end].style == style) {
                simple = simple && line[end].width == 1 && line[end].text.size() <= 1;
                ++end;
            }
            QColor foreground = theme.resolve(style.foreground, true);
            QColor background = theme.resolve(style.background, false);
            // Swapped after resolving, so that default colours trade places too. Dimming follows
            // the swap and thus fades the colour the text is really drawn in.
            if (style.reverse)
                std::swap(foreground, background);
            if (style.dim)
                foreground.setAlphaF(foreground.alphaF() * 0.5);
            const QRectF runRect(kPadding + column * cw, top, (end - column) * cw, ch);
            // The theme's own background was already laid down for the whole exposed area, so a
            // plain run skips its fill.
            if (background != theme.background || style.reverse)
                painter.fillRect(runRect, background);
            QFont font = m_font;
            if (style.bold || style.italic || style.strike || style.underline != TerminalUnderline::none) {
                font.setBold(style.bold);
                font.setItalic(style.italic);
                font.setStrikeOut(style.strike);
                font.setUnderline(style.underline != TerminalUnderline::none);
                painter.setFont(font);
            }
            painter.setPen(foreground);
            if (simple) {
                QString text;
                text.reserve(end - column);
                for (int c = column; c < end; ++c)
                    text += cellText(line[c]);
                if (!text.trimmed().isEmpty())
                    painter.drawText(QPointF(runRect.left(), top + m_ascent), text);
            } else {
                // Each text starts at its own column, so a glyph whose advance differs from the
                // cell width cannot shift the ones after it.
                for (int c = column; c < end; ++c) {
                    if (!line[c].text.isEmpty())
                        painter.drawText(QPointF(kPadding + c * cw, top + m_ascent), line[c].text);
                }
            }
            // The next plain run and the cursor's character do not set a font themselves and count
            // on the base font being back.
            if (font != m_font)
                painter.setFont(m_font);
            column = end;
        }

        // The selection over the cells.
        if (hasSelection()) {
            // A drag may run upwards or leftwards, so the ends are sorted, by line first and then
            // by column.
            const Position from = std::min(*m_anchor, *m_extent);
            const Position to = std::max(*m_anchor, *m_extent);
            if (lineIndex >= from.line && lineIndex <= to.line) {
                const int start = lineIndex == from.line ? from.column : 0;
                const int stop = lineIndex == to.line ? to.column : columns;
                if (stop > start)
                    painter.fillRect(
                        QRectF(kPadding + start * cw, top, (stop - start) * cw, ch), theme.selection);
            }
        }

        // The block cursor: filled while the view has the focus, outlined otherwise.
        if (lineIndex == cursorLine && cursor.visible && cursor.column < columns) {
            const QRectF cell(kPadding + cursor.column * cw, top, cw, ch);
            if (hasFocus()) {
                painter.fillRect(cell, theme.cursor);
                // The filled block covers the character painted earlier, so it is drawn again in
                // the background colour. The cursor may stand beyond the line's last cell, where
                // there is nothing to redraw.
                const QString text = cursor.column < count ? line[cursor.column].text : QString();
                if (!text.isEmpty()) {
                    painter.setPen(theme.background);
                    painter.drawText(QPointF(cell.left(), top + m_ascent), text);
                }
            } else {
                painter.setPen(theme.cursor);
                // The half-pixel inset keeps the one-pixel outline within the cell instead of
                // straddling its edge.
                painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
            }
        }
    }
}

bool InteractiveTerminalView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt send the key here as a normal key press instead of
        // triggering a shortcut.
        if (keeps(*key)) {
            key->accept();
            return true;
        }
        key->ignore();
        return false;
    }
    case QEvent::KeyPress: {
        // Tab belongs to the program, not to focus navigation.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // QWidget::event would use Tab to move the focus before keyPressEvent saw it, so the
            // handler is called directly.
            keyPressEvent(key);
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Has to agree with keyPressEvent: a key claimed here but not handled there is lost to the
// shortcuts, and one handled there but not claimed here may never arrive.
bool InteractiveTerminalView::keeps(const QKeyEvent& event) const
{
    const KeyChord chord = chordOf(m_host, event);
    switch (routeKey(m_host, chord)) {
    case KeyRoute::application:
        return false;
    case KeyRoute::copy:
    case KeyRoute::paste:
    case KeyRoute::selectAll:
        return true;
    case KeyRoute::terminal:
        break;
    }
    if (terminalKeyOf(event.key()))
        return true;
    if (chord.control || chord.alt)
        return true;
    // In a read-only view plain characters stay available to the application's shortcuts, while
    // the named keys and Control or Alt chords above are still claimed.
    return !m_readOnly && isTypedText(event.text());
}

bool InteractiveTerminalView::encodeKey(const QKeyEvent& event)
{
    if (!m_terminal)
        return false;
    const KeyChord chord = chordOf(m_host, event);
    const TerminalModifiers modifiers { .control = chord.control, .alt = chord.alt, .shift = chord.shift };
    if (const std::optional<TerminalKey> key = terminalKeyOf(event.key()))
        return m_terminal->keyInput(*key, modifiers);
    // A plain character is typed text, which keyPressEvent sends through textInput once this
    // returns false.
    if (!chord.control && !chord.alt)
        return false;
    const int key = event.key();
    char32_t character = 0;
    // Letters come from the key code because the event's text may be a control character under
    // Control or a composed one under Alt. Key_A + 2 gives 'c'; Shift goes along as a modifier.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        character = char32_t(U'a' + (key - Qt::Key_A));
    } else if (!chord.control && isTypedText(event.text())) {
        // With Alt alone the layout's own character counts. The conversion to UCS-4 joins a
        // surrogate pair into one value.
        character = event.text().toUcs4().value(0);
    } else if (key >= 0x20 && key < 0x7F) {
        // Covers other ASCII keys under Control, such as Control+[ with key code 0x5B.
        character = char32_t(key);
    }
    if (character == 0)
        return false;
    return m_terminal->keyInput(character, modifiers);
}

void InteractiveTerminalView::keyPressEvent(QKeyEvent* event)
{
    const KeyChord chord = chordOf(m_host, *event);
    switch (routeKey(m_host, chord)) {
    case KeyRoute::application:
        event->ignore();
        return;
    case KeyRoute::copy:
        copySelection();
        event->accept();
        return;
    case KeyRoute::paste:
        pasteClipboard();
        event->accept();
        return;
    case KeyRoute::selectAll:
        selectAll();
        event->accept();
        return;
    case KeyRoute::terminal:
        break;
    }
    // Shift with Page Up or Down scrolls the view, as terminals do.
    if (chord.shift && !chord.control && !chord.alt
        && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) && m_terminal) {
        // One line of the old page stays in sight: 24 rows scroll by 23. This runs before
        // encodeKey, which would otherwise offer the key to the model.
        const int page = std::max(1, m_terminal->rows() - 1);
        const int limit = int(m_terminal->scrollback().size());
        m_scrollOffset
            = std::clamp(m_scrollOffset + (event->key() == Qt::Key_PageUp ? page : -page), 0, limit);
        update();
        event->accept();
        return;
    }
    // Not guarded by the read-only flag, so a Control chord still reaches the program there.
    if (encodeKey(*event)) {
        scrollToBottom();
        event->accept();
        return;
    }
    // Off macOS a chord with the Meta key alone is routed to the terminal, and the command test
    // keeps its letter from being typed.
    if (!m_readOnly && m_terminal && isTypedText(event->text()) && !chord.command) {
        m_terminal->textInput(event->text());
        scrollToBottom();
        event->accept();
        return;
    }
    event->ignore();
}

void InteractiveTerminalView::inputMethodEvent(QInputMethodEvent* event)
{
    // Text still being composed is not sent; the model receives what the input method commits.
    if (!m_readOnly && m_terminal && !event->commitString().isEmpty()) {
        m_terminal->textInput(event->commitString());
        scrollToBottom();
    }
    event->accept();
}

QVariant InteractiveTerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle: {
        if (!m_terminal)
            return QRect();
        const TerminalCursor cursor = m_terminal->cursor();
        // Scrolling back moves the screen down in the view: screen row 2 at offset 5 is shown at
        // view row 7.
        return QRectF(kPadding + cursor.column * m_cell.width(),
            kPadding + (cursor.row + m_scrollOffset) * m_cell.height(), m_cell.width(), m_cell.height())
            .toRect();
    }
    case Qt::ImFont:
        return m_font;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// Rows are cells but columns are boundaries from 0 to the column count. With 10 pixel cells, x =
// 34 gives (34 - 8) / 10 = 2.6, so boundary 3. Points outside are clamped, which holds a drag to
// the rows on show.
InteractiveTerminalView::Position InteractiveTerminalView::positionAt(QPoint point) const
{
    const int columns = m_terminal ? m_terminal->columns() : 0;
    const int rows = m_terminal ? m_terminal->rows() : 0;
    const int row
        = std::clamp(int(std::floor((point.y() - kPadding) / m_cell.height())), 0, std::max(0, rows - 1));
    // The boundary nearest the pointer, so a drag over half a cell takes it.
    const int column = std::clamp(int(std::lround((point.x() - kPadding) / m_cell.width())), 0, columns);
    return Position { firstShownLine() + row, column };
}

// The ends may come in either order, since painting and copying sort them.
void InteractiveTerminalView::select(int fromLine, int fromColumn, int toLine, int toColumn)
{
    m_anchor = Position { fromLine, fromColumn };
    m_extent = Position { toLine, toColumn };
    update();
}

void InteractiveTerminalView::selectAll()
{
    if (!m_terminal)
        return;
    select(0, 0, totalLines() - 1, m_terminal->columns());
}

void InteractiveTerminalView::clearSelection()
{
    m_anchor.reset();
    m_extent.reset();
    update();
}

QString InteractiveTerminalView::selectedText() const
{
    if (!hasSelection() || !m_terminal)
        return {};
    const Position from = std::min(*m_anchor, *m_extent);
    const Position to = std::max(*m_anchor, *m_extent);
    QStringList lines;
    for (int index = from.line; index <= to.line; ++index) {
        const TerminalLine line = lineAt(index);
        const int start = index == from.line ? from.column : 0;
        // The selection's end can lie beyond a short line's last cell, so it is capped at the
        // line's length.
        const int stop = std::min<int>(index == to.line ? to.column : int(line.size()), int(line.size()));
        QString text;
        for (int c = start; c < stop; ++c) {
            // Cells of width 0 are left out; cellText would turn an empty one into a space the
            // program never wrote.
            if (line[c].width != 0)
                text += cellText(line[c]);
        }
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        lines << text;
    }
    // The empty rows below the last output are not part of what was meant.
    while (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

void InteractiveTerminalView::copySelection()
{
    const QString text = selectedText();
    // Copying without a selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void InteractiveTerminalView::pasteClipboard()
{
    if (m_readOnly || !m_terminal)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    m_terminal->paste(text);
    scrollToBottom();
}

void InteractiveTerminalView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const Position at = positionAt(event->position().toPoint());
    // With both ends equal hasSelection is false, so a simple click drops the old selection.
    m_anchor = at;
    m_extent = at;
    m_selecting = true;
    update();
}

void InteractiveTerminalView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting)
        return;
    m_extent = positionAt(event->position().toPoint());
    update();
}

void InteractiveTerminalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_selecting = false;
}

void InteractiveTerminalView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_terminal)
        return;
    // The word under the pointer: a run of cells that are not blank.
    const Position at = positionAt(event->position().toPoint());
    const TerminalLine line = lineAt(at.line);
    const int count = int(line.size());
    // Rounded down, unlike positionAt, because the cell under the pointer is wanted: 2.6 is cell
    // 2, not boundary 3. An empty line gives -1 and selects nothing.
    int column = std::min(
        std::max(0, int(std::floor((event->position().x() - kPadding) / m_cell.width()))), count - 1);
    if (column < 0 || line[column].text.trimmed().isEmpty())
        return;
    int start = column;
    int stop = column + 1;
    // In "foo bar" a double click on column 5 widens to 4 and 7, the end exclusive.
    while (start > 0 && !line[start - 1].text.trimmed().isEmpty())
        --start;
    while (stop < count && !line[stop].text.trimmed().isEmpty())
        ++stop;
    select(at.line, start, at.line, stop);
    // A slight move before the button is released must not turn the word into a drag.
    m_selecting = false;
}

void InteractiveTerminalView::wheelEvent(QWheelEvent* event)
{
    if (!m_terminal)
        return;
    // A wheel notch is 120 units and scrolls three lines. Fractions are carried over for
    // fine-grained devices: a delta of 20 is half a line, and the second such event moves one.
    m_wheelRemainder += event->angleDelta().y() / 120.0 * 3;
    const int lines = int(m_wheelRemainder);
    m_wheelRemainder -= lines;
    const int limit = int(m_terminal->scrollback().size());
    const int next = std::clamp(m_scrollOffset + lines, 0, limit);
    if (next != m_scrollOffset) {
        m_scrollOffset = next;
        update();
    }
    // Taken even at either end of the history, so a surrounding scroll area does not start to
    // move.
    event->accept();
}

} // namespace corvane
