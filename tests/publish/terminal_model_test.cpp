/*
 * Checks how terminal output is interpreted and how input is encoded for the program.
 * FaintTextRewriter is fed escape sequences, whole or in fragments, and its returned bytes are
 * compared. TerminalModel takes text through write or writeBytes and is then read back as cells,
 * lines, scrollback, cursor and title. What it sends the other way, such as keys, pastes and
 * answers to queries, arrives in its onOutput hook, which has to be set before the action under
 * test.
 */
#include "app/terminal/faint_text_rewriter.h"
#include "app/terminal/terminal_model.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace corvane {

namespace {

// Collects what the model sends to the program.
struct Program {
    QByteArray received;
    // The hook holds the address of this object, which must stay in place while the model can
    // send. The bytes are copied because a view does not own what it shows.
    void connect(TerminalModel& model)
    {
        model.onOutput = [this](QByteArrayView bytes) { received += bytes.toByteArray(); };
    }
};

TerminalColor indexed(int index) { return TerminalColor::indexedColor(index); }

} // namespace

TEST(terminal_model_faint, renditions_are_rewritten_and_everything_else_passes_byte_for_byte)
{
    struct Case {
        QByteArray input;
        QByteArray output;
    };
    // Faint, parameter 2, becomes font 11, so 1;2;31 turns into 1;11;31. A 22 ends bold and faint
    // but not a font, which is why 10 is added after it; a reset by 0 or by an empty list ends the
    // font too and passes unchanged. Two literals are split after \x07 because C++ would read the
    // 'a' that follows as one more hex digit.
    const Case cases[] = {
        { "plain text\r\n", "plain text\r\n" },
        { "\x1b[2mhint\x1b[0m", "\x1b[11mhint\x1b[0m" },
        { "\x1b[1;2;31m", "\x1b[1;11;31m" },
        { "\x1b[22m", "\x1b[22;10m" },
        // Colour arguments are not renditions, even when they read 2.
        { "\x1b[38;2;2;22;12m", "\x1b[38;2;2;22;12m" },
        { "\x1b[48;5;2;2m", "\x1b[48;5;2;11m" },
        { "\x1b[4:3m", "\x1b[4:3m" },
        // A program's own font choices are dropped; nothing at all is left of a lone one.
        { "\x1b[12mx", "x" },
        { "\x1b[m", "\x1b[m" },
        { "\x1b[?25l\x1b[2J\x1b[3;4H", "\x1b[?25l\x1b[2J\x1b[3;4H" },
        { "\x1b]2;title \x1b[2m\x07"
          "after",
            "\x1b]2;title \x1b[2m\x07"
            "after" },
        { "\x1b]0;t\x1b\\\x1b[2m", "\x1b]0;t\x1b\\\x1b[11m" },
    };
    for (const Case& row : cases) {
        // Each case gets its own rewriter, because one keeps an unfinished sequence from call to
        // call.
        FaintTextRewriter rewriter;
        EXPECT_EQ(rewriter.rewrite(row.input), row.output) << row.input.toStdString();
    }
}

TEST(terminal_model_faint, a_sequence_split_across_writes_is_held_until_it_is_whole)
{
    FaintTextRewriter rewriter;
    EXPECT_EQ(rewriter.rewrite("a\x1b"), QByteArray("a"));
    EXPECT_EQ(rewriter.rewrite("["), QByteArray());
    // The 2 cannot be rewritten yet: more digits could make it 22, and further parameters could
    // follow. Only the final m in the next call settles it, and the sequence then comes out ahead
    // of the b.
    EXPECT_EQ(rewriter.rewrite("2"), QByteArray());
    EXPECT_EQ(rewriter.rewrite("mb"), QByteArray("\x1b[11mb"));
}

TEST(terminal_model, colours_and_attributes_of_each_cell)
{
    TerminalModel model(40, 6);
    // Each letter takes one column of row 0, and the resets between them keep one style from
    // leaking into the next. BD fills columns 8 and 9, 22 then ends bold and dim together for N,
    // and 39;49 puts both colours back to the default for D.
    model.write(
        u"\x1b[31mR\x1b[0m\x1b[1;32mG\x1b[0m\x1b[2;33mY\x1b[0m\x1b[3;4;34mB\x1b[0m"
        u"\x1b[7;35mM\x1b[0m\x1b[9;96mC\x1b[0m\x1b[38;5;208mO\x1b[0m\x1b[38;2;1;2;3;48;2;250;251;252mT\x1b[0m"
        u"\x1b[1;2mBD\x1b[22mN\x1b[41;97mW\x1b[39;49mD\r\n");

    struct Expect {
        int column;
        QString text;
        TerminalStyle style;
    };
    // Builds an expected style from the default one, applying the setters from left to right, so a
    // later setter wins over an earlier one.
    auto style = [](TerminalColor fg, auto&&... setters) {
        TerminalStyle out;
        out.foreground = fg;
        (setters(out), ...);
        return out;
    };
    const auto bold = [](TerminalStyle& s) { s.bold = true; };
    const auto dim = [](TerminalStyle& s) { s.dim = true; };
    // Codes 30 to 37 give indexes 0 to 7 and the bright codes 90 to 97 give 8 to 15, so 96 is 14
    // and 97 is 15. Column 9 has no row here and is covered by the line text below.
    const Expect expected[] = {
        { 0, "R", style(indexed(1)) },
        { 1, "G", style(indexed(2), bold) },
        { 2, "Y", style(indexed(3), dim) },
        { 3, "B",
            style(indexed(4),
                [](TerminalStyle& s) {
                    s.italic = true;
                    s.underline = TerminalUnderline::single;
                }) },
        { 4, "M", style(indexed(5), [](TerminalStyle& s) { s.reverse = true; }) },
        { 5, "C", style(indexed(14), [](TerminalStyle& s) { s.strike = true; }) },
        { 6, "O", style(indexed(208)) },
        { 7, "T",
            style(TerminalColor::rgbColor(1, 2, 3),
                [](TerminalStyle& s) { s.background = TerminalColor::rgbColor(250, 251, 252); }) },
        { 8, "B", style(TerminalColor {}, bold, dim) },
        { 10, "N", style(TerminalColor {}) },
        { 11, "W", style(indexed(15), [](TerminalStyle& s) { s.background = indexed(1); }) },
        { 12, "D", style(TerminalColor {}) },
    };
    for (const Expect& cell : expected) {
        const TerminalCell actual = model.cell(0, cell.column);
        EXPECT_EQ(actual.text, cell.text) << "column " << cell.column;
        // The foreground is compared on its own first so that a failure prints the colour; the
        // whole style follows.
        EXPECT_EQ(actual.style.foreground, cell.style.foreground)
            << "column " << cell.column << ": " << actual.style.foreground.toString().toStdString();
        EXPECT_EQ(actual.style, cell.style) << "column " << cell.column;
    }
    EXPECT_EQ(model.lineText(0), QStringLiteral("RGYBMCOTBDNWD"));
    EXPECT_EQ(model.cell(0, 20), TerminalCell {}) << "untouched cells are blank in the default style";
}

TEST(terminal_model, a_resize_keeps_what_fits_moves_the_rest_to_the_scrollback_and_reports_the_size)
{
    TerminalModel model(20, 5);
    std::vector<std::pair<int, int>> reported;
    model.onResize = [&](int columns, int rows) { reported.emplace_back(columns, rows); };
    int changes = 0;
    QObject::connect(&model, &ChangeNotifier::changed, [&] { ++changes; });

    // Five lines fill the five rows exactly. The last one has no line break, so nothing scrolls
    // and the cursor stays behind it in row 4, column 6.
    model.write(u"line 1\r\nline 2\r\n\x1b[2mline 3 is long text\x1b[0m\r\nline 4\r\nline 5");
    EXPECT_EQ(
        model.screenLines(), (QStringList { "line 1", "line 2", "line 3 is long text", "line 4", "line 5" }));
    EXPECT_EQ(model.cursor().row, 4);
    EXPECT_EQ(model.cursor().column, 6);

    // Cleared so that the count below covers the resize and not the write before it.
    changes = 0;
    model.resize(10, 3);
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>> { { 10, 3 } }));
    EXPECT_GT(changes, 0);
    EXPECT_EQ(model.columns(), 10);
    EXPECT_EQ(model.rows(), 3);
    // The long line is cut at ten columns, not wrapped. Its tenth character is a space, and the
    // line text comes without it.
    EXPECT_EQ(model.screenLines(), (QStringList { "line 3 is", "line 4", "line 5" }));
    EXPECT_TRUE(model.cell(0, 0).style.dim) << "attributes survive the resize";
    // The two rows that no longer fit leave from the top, so the cursor stays with its line and
    // moves from row 4 to row 2.
    EXPECT_EQ(model.scrollbackLines(), (QStringList { "line 1", "line 2" }));
    EXPECT_EQ(model.cursor().row, 2);

    // Growing again takes lines back from the scrollback.
    model.resize(20, 5);
    EXPECT_EQ(model.lineText(0), QStringLiteral("line 1"));
    // Growing brings lines back but not the text that was cut: the third line stays short at 20
    // columns.
    EXPECT_EQ(model.lineText(2), QStringLiteral("line 3 is"));
    EXPECT_TRUE(model.scrollback().empty());

    model.resize(20, 5);
    model.resize(0, -3);
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>> { { 10, 3 }, { 20, 5 }, { 1, 1 } }))
        << "an unchanged size is not reported; sizes below one cell are clamped";
}

TEST(terminal_model, scrollback_is_bounded_and_keeps_styles)
{
    TerminalModel model(10, 2, 3);
    for (int i = 1; i <= 6; ++i)
        model.write(QStringLiteral("\x1b[32mrow %1\x1b[0m\r\n").arg(i));
    // The third constructor argument limits the scrollback to 3 lines. Each row ends in a line
    // break, so on two screen rows the first five have scrolled off, and rows 1 and 2 were dropped
    // as the oldest.
    EXPECT_EQ(model.scrollbackLines(), (QStringList { "row 3", "row 4", "row 5" }));
    EXPECT_EQ(model.scrollback().front().front().style.foreground, indexed(2));
    EXPECT_EQ(model.screenLines(), (QStringList { "row 6", "" }));
}

TEST(terminal_model, answers_the_programs_queries_through_the_output_hook)
{
    TerminalModel model(80, 24);
    Program program;
    program.connect(model);
    // Places the cursor and asks where it is. Both sequences count from one, so the same 5 and 12
    // come back.
    model.write(u"\x1b[5;12H\x1b[6n");
    EXPECT_EQ(program.received, QByteArray("\x1b[5;12R"));
    program.received.clear();
    // A VT100 with advanced video, as the emulator identifies itself.
    model.write(u"\x1b[c");
    EXPECT_EQ(program.received, QByteArray("\x1b[?1;2c"));
}

TEST(terminal_model, keys_and_text_are_encoded_for_the_program)
{
    TerminalModel model(80, 24);
    Program program;
    program.connect(model);
    struct Case {
        // A function and not a result, so the key is pressed only after the received bytes have
        // been cleared.
        std::function<bool()> press;
        QByteArray bytes;
    };
    // Control keeps the low five bits of a letter: 0x63 & 0x1f is 0x03. Backspace sends the delete
    // byte 0x7f, not 0x08.
    const Case cases[] = {
        { [&] { return model.keyInput(U'c', { .control = true }); }, "\x03" },
        { [&] { return model.keyInput(TerminalKey::enter); }, "\r" },
        { [&] { return model.keyInput(TerminalKey::up); }, "\x1b[A" },
        { [&] { return model.keyInput(TerminalKey::backspace); }, "\x7f" },
        { [&] { return model.keyInput(TerminalKey::tab); }, "\t" },
    };
    for (const Case& row : cases) {
        program.received.clear();
        EXPECT_TRUE(row.press());
        EXPECT_EQ(program.received, row.bytes);
    }
    program.received.clear();
    model.textInput(u"héllo ✓");
    EXPECT_EQ(program.received, QStringLiteral("héllo ✓").toUtf8());

    // Once the program asks for application cursor keys, the arrows say so.
    model.write(u"\x1b[?1h");
    program.received.clear();
    model.keyInput(TerminalKey::up);
    EXPECT_EQ(program.received, QByteArray("\x1bOA"));
}

TEST(terminal_model, pastes_become_one_write_and_are_bracketed_when_asked)
{
    TerminalModel model(80, 24);
    Program program;
    int writes = 0;
    model.onOutput = [&](QByteArrayView bytes) {
        ++writes;
        program.received += bytes.toByteArray();
    };
    const QString big = QString(100'000, QLatin1Char('x')) + QStringLiteral("\nend\r\n");
    model.paste(big);
    EXPECT_EQ(writes, 1);
    // A line feed and a CR LF pair each become one carriage return, the byte the enter key sends,
    // so the pair does not count as two presses.
    EXPECT_EQ(program.received, (QString(100'000, QLatin1Char('x')) + QStringLiteral("\rend\r")).toUtf8());

    model.write(u"\x1b[?2004h");
    program.received.clear();
    model.paste(u"ls");
    EXPECT_EQ(program.received, QByteArray("\x1b[200~ls\x1b[201~"));

    // A pasted end marker would let the rest of the text act as typed keys.
    program.received.clear();
    model.paste(u"token\x1b[201~\ryes\r");
    // The escape byte is taken out of the pasted text, which leaves the marker as plain
    // characters; the only working end marker is the one the model adds. The carriage returns
    // stay, inside the brackets.
    EXPECT_EQ(program.received, QByteArray("\x1b[200~token[201~\ryes\r\x1b[201~"));
}

TEST(terminal_model, title_bell_cursor_wide_characters_and_split_characters)
{
    TerminalModel model(20, 4);
    int bells = 0;
    model.onBell = [&] { ++bells; };
    model.write(u"\x1b]2;Publishing demo\x07");
    EXPECT_EQ(model.title(), QStringLiteral("Publishing demo"));
    model.write(u"\a\a");
    // The \x07 that ended the title is not counted as a bell, so the two here are the only ones.
    EXPECT_EQ(model.bellCount(), 2);
    EXPECT_EQ(bells, 1) << "one notice per write";

    model.write(u"界x");
    EXPECT_EQ(model.cell(0, 0).text, QStringLiteral("界"));
    EXPECT_EQ(model.cell(0, 0).width, 2);
    // The wide character owns two columns, and its second cell has width 0. The x therefore lands
    // in column 2, and the line text skips the empty half.
    EXPECT_EQ(model.cell(0, 1).width, 0);
    EXPECT_EQ(model.cell(0, 2).text, QStringLiteral("x"));
    EXPECT_EQ(model.lineText(0), QStringLiteral("界x"));

    const QByteArray check = QStringLiteral("✓").toUtf8();
    // The character is three bytes long in UTF-8. One byte alone cannot be decoded, so the model
    // has to keep it until the other two arrive.
    model.writeBytes(check.left(1));
    model.writeBytes(check.mid(1));
    EXPECT_EQ(model.cell(0, 3).text, QStringLiteral("✓")) << "a character split between writes stays whole";

    model.write(u"\x1b[?25l");
    EXPECT_FALSE(model.cursor().visible);
    model.write(u"\x1b[?25h\x1b[3;7H");
    EXPECT_TRUE(model.cursor().visible);
    // The sequence counts from one and the model from zero, so 3;7 becomes row 2, column 6.
    EXPECT_EQ(model.cursor().row, 2);
    EXPECT_EQ(model.cursor().column, 6);
}

} // namespace corvane
