/*
 * Checks the terminal from key press to painted pixel: which keys go to the program and which to
 * copy, paste or the application, how the palette follows the theme, and how the view and its
 * model work together. Keys typed into the view reach the program as bytes through the model's
 * onOutput, which the fixture gathers in sent; what a program prints goes the other way, through
 * the model's write, and is then read back as text, scroll offset or pixels. Tests on the fixture
 * call open() before they touch the model or the view, except the last, which shows the terminal
 * of a real process. Positions are worked out from the view's cell size, since that depends on the
 * font.
 */
#include "app/cloud/cloud_publish_run.h"
#include "app/terminal/terminal_model.h"
#include "app/theme/app_theme.h"
#include "app/ui/terminal/interactive_terminal_view.h"
#include "app/ui/terminal/terminal_keys.h"
#include "app/ui/terminal/terminal_theme.h"
#include "tests/screens/screen_test.h"
#include "tests/support/test_support.h"

#include <QClipboard>
#include <QFile>
#include <QShortcut>

#include <cmath>

namespace corvane {

using namespace corvane::test;

namespace {

// Turns the route into a word so that a failed comparison prints something readable. The switch
// has no default, which lets a compiler warn when a new route is not handled; the empty string
// after it is for a value outside the enum.
QString route(KeyRoute r)
{
    switch (r) {
    case KeyRoute::terminal:
        return QStringLiteral("terminal");
    case KeyRoute::copy:
        return QStringLiteral("copy");
    case KeyRoute::paste:
        return QStringLiteral("paste");
    case KeyRoute::selectAll:
        return QStringLiteral("selectAll");
    case KeyRoute::application:
        return QStringLiteral("application");
    }
    return {};
}

} // namespace

TEST(terminal_keys, RouteTableForBothHosts)
{
    struct Row {
        HostOs host;
        // A row names only the modifiers held down; the others keep their defaults. The match is
        // exact: Control-Shift-C copies on Linux, but with Alt added it goes to the application.
        KeyChord chord;
        const char* expected;
    };
    const Row rows[] = {
        // Linux: Control belongs to the program; Control-Shift to copy, paste, select all or the app.
        { HostOs::linux, { .key = Qt::Key_C, .control = true }, "terminal" },
        { HostOs::linux, { .key = Qt::Key_R, .control = true }, "terminal" },
        { HostOs::linux, { .key = Qt::Key_A }, "terminal" },
        { HostOs::linux, { .key = Qt::Key_Up }, "terminal" },
        { HostOs::linux, { .key = Qt::Key_C, .control = true, .shift = true }, "copy" },
        { HostOs::linux, { .key = Qt::Key_V, .control = true, .shift = true }, "paste" },
        { HostOs::linux, { .key = Qt::Key_A, .control = true, .shift = true }, "selectAll" },
        { HostOs::linux, { .key = Qt::Key_R, .control = true, .shift = true }, "application" },
        { HostOs::linux, { .key = Qt::Key_C, .control = true, .alt = true, .shift = true }, "application" },
        { HostOs::windows, { .key = Qt::Key_V, .control = true, .shift = true }, "paste" },
        // macOS: Command chords are the menus', except Command-C, -V and -A alone.
        { HostOs::macos, { .key = Qt::Key_C, .control = true }, "terminal" },
        { HostOs::macos, { .key = Qt::Key_C, .command = true }, "copy" },
        { HostOs::macos, { .key = Qt::Key_V, .command = true }, "paste" },
        { HostOs::macos, { .key = Qt::Key_A, .command = true }, "selectAll" },
        { HostOs::macos, { .key = Qt::Key_R, .shift = true, .command = true }, "application" },
        { HostOs::macos, { .key = Qt::Key_C, .shift = true, .command = true }, "application" },
        { HostOs::macos, { .key = Qt::Key_Q, .command = true }, "application" },
        { HostOs::macos, { .key = Qt::Key_Left, .alt = true }, "terminal" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(route(routeKey(row.host, row.chord)), QLatin1String(row.expected))
            << toString(row.host).toStdString() << " key " << row.chord.key;
}

TEST(terminal_theme, PaletteFollowsTheBrightness)
{
    const tovril::TovrilThemeData dark = buildDarkTheme();
    const tovril::TovrilThemeData light = buildLightTheme();
    const TerminalTheme d = terminalTheme(dark);
    const TerminalTheme l = terminalTheme(light);
    const QColor darkForeground = dark.colorScheme().foreground.toQColor();
    const QColor lightForeground = light.colorScheme().foreground.toQColor();
    // In the dark theme colours 7 and 15 are both the foreground; in the light one 7 is a fixed
    // slate and just 15 is the foreground.
    EXPECT_EQ(d.palette[7], darkForeground);
    EXPECT_EQ(d.palette[15], darkForeground);
    EXPECT_EQ(l.palette[7], QColor(0x33, 0x41, 0x55));
    EXPECT_EQ(l.palette[15], lightForeground);
    EXPECT_EQ(d.palette[8], dark.colorScheme().mutedForeground.toQColor());
    EXPECT_EQ(d.palette[9], QColor(0xFC, 0xA5, 0xA5));
    EXPECT_EQ(l.palette[9], QColor(0xEF, 0x44, 0x44));
    EXPECT_EQ(d.background, dark.colorScheme().background.toQColor());
    // A QColor keeps its alpha as an integer, so 0.35 does not come back exactly.
    EXPECT_NEAR(d.selection.alphaF(), 0.35, 0.01);
    // fromRgba keeps the alpha byte, here 0x66, or 102 / 255 = 0.4; the QColor constructor that
    // takes a QRgb would drop it.
    EXPECT_EQ(d.searchHitBackground, QColor::fromRgba(0x66FBBF24));
    // The derived palette: the cube's last entry and the grey ramp's first.
    EXPECT_EQ(d.indexed(231), QColor(255, 255, 255));
    EXPECT_EQ(d.indexed(232), QColor(8, 8, 8));
}

// Holds one terminal at a time. The view and the fixture share the model, and sent grows until a
// test clears it.
class terminal_view : public ScreenTest {
protected:
    void open(bool readOnly, QSize size = QSize(400, 200))
    {
        model = std::make_shared<TerminalModel>();
        // Set before the view exists, so that nothing the view sends is missed.
        model->onOutput = [this](QByteArrayView bytes) { sent += bytes.toByteArray(); };
        view = new InteractiveTerminalView(model, readOnly, true);
        // Fixing the host makes the key routes the same on whatever system the tests run.
        view->setHost(HostOs::linux);
        view->setFixedSize(size);
        show(view, QSize(size.width() + 40, size.height() + 40));
        view->setFocus();
        QApplication::processEvents();
        // Last on purpose: whatever was sent while the view took its size and focus is not part of
        // the test.
        sent.clear();
    }

    std::shared_ptr<TerminalModel> model;
    InteractiveTerminalView* view = nullptr;
    QByteArray sent;
};

TEST_F(terminal_view, KeysSendTheProgramItsBytes)
{
    // setup is what the program has printed before the key press. Read-only still lets Control-C
    // through but drops plain letters. After "\x1b[?1h", which turns on application cursor keys,
    // Up sends ESC O A in place of ESC [ A. Control with a letter sends the letter's place in the
    // alphabet: C is 3, and R is 18, or 0x12.
    struct Row {
        bool readOnly;
        const char* setup;
        int key;
        Qt::KeyboardModifiers modifiers;
        QByteArray expected;
    };
    const Row rows[] = {
        { false, "", Qt::Key_C, Qt::ControlModifier, "\x03" },
        { true, "", Qt::Key_C, Qt::ControlModifier, "\x03" },
        { false, "", Qt::Key_A, Qt::NoModifier, "a" },
        { true, "", Qt::Key_A, Qt::NoModifier, "" },
        { false, "", Qt::Key_Up, Qt::NoModifier, "\x1b[A" },
        { false, "\x1b[?1h", Qt::Key_Up, Qt::NoModifier, "\x1bOA" },
        { false, "", Qt::Key_Return, Qt::NoModifier, "\r" },
        { false, "", Qt::Key_Tab, Qt::NoModifier, "\t" },
        { false, "", Qt::Key_R, Qt::ControlModifier, "\x12" },
        { false, "", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, "" },
    };
    for (const Row& row : rows) {
        // A new model for each row, since a mode switched on by one row's setup would otherwise
        // still hold in the next.
        open(row.readOnly);
        model->write(QString::fromLatin1(row.setup));
        QTest::keyClick(view, Qt::Key(row.key), row.modifiers);
        EXPECT_EQ(sent, row.expected) << "key " << row.key << " readOnly " << row.readOnly;
    }
}

TEST_F(terminal_view, ControlShiftRReachesTheApplicationAndNotTheProgram)
{
    open(false);
    int fired = 0;
    auto* restart = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+R")), window());
    QObject::connect(restart, &QShortcut::activated, [&fired] { ++fired; });
    // Qt asks the focused widget with a ShortcutOverride event before it runs a matching shortcut,
    // so this one stays quiet only if the view claims Control-R for the program.
    auto* plain = new QShortcut(QKeySequence(QStringLiteral("Ctrl+R")), window());
    int plainFired = 0;
    QObject::connect(plain, &QShortcut::activated, [&plainFired] { ++plainFired; });

    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(sent, QByteArray());
    // Plain Control-R is the program's, even with a window shortcut on it.
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(plainFired, 0);
    EXPECT_EQ(sent, QByteArray("\x12"));
}

TEST_F(terminal_view, CopyPasteAndSelectAll)
{
    open(false);
    model->write(u"hello world\r\nsecond line");
    // A drag over "world" with the mouse.
    const QSizeF cell = view->cellSize();
    const int y = int(InteractiveTerminalView::kPadding + cell.height() / 2);
    // Gives the left edge of a column. "hello " fills columns 0 to 5 and "world" 6 to 10, so the
    // drag runs from the edge of 6 to the edge of 11, the end being exclusive.
    auto xAt = [&](int column) {
        return int(std::lround(InteractiveTerminalView::kPadding + column * cell.width()));
    };
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(xAt(6), y));
    QTest::mouseMove(view, QPoint(xAt(11), y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(xAt(11), y));
    EXPECT_EQ(view->selectedText(), QStringLiteral("world"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("world"));
    // A copy must not also reach the program, where Control-C would interrupt it.
    EXPECT_EQ(sent, QByteArray());

    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    // The rows are joined by a plain line feed, without the blank cells after the text or the
    // empty rows below it.
    EXPECT_EQ(view->selectedText(), QStringLiteral("hello world\nsecond line"));

    // Paste: plain while the program has not asked for brackets, bracketed once it has.
    QGuiApplication::clipboard()->setText(QStringLiteral("a\nb"));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // A line feed in the pasted text is sent as a carriage return, the same byte the Return key
    // sends.
    EXPECT_EQ(sent, QByteArray("a\rb"));
    sent.clear();
    // Bracketed paste is a mode the program switches on; from then on the text goes out between
    // the markers ESC [200~ and ESC [201~.
    model->write(u"\x1b[?2004h");
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(sent, QByteArray("\x1b[200~a\rb\x1b[201~"));
}

TEST_F(terminal_view, WheelScrollsBackAndAKeyReturnsToTheBottom)
{
    open(false);
    for (int i = 0; i < 60; ++i)
        model->write(QStringLiteral("line %1\r\n").arg(i));
    // The scroll checks need more lines above the screen than they scroll by; without them the
    // offset would stop short.
    ASSERT_GT(model->scrollback().size(), 10u);
    // An angle delta of 120 is one notch of an ordinary wheel, and one notch moves the view by
    // three rows.
    QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_EQ(view->scrollOffset(), 3);
    // New output keeps the view on the lines it shows.
    model->write(u"more\r\n");
    // The new line pushed one row into the scrollback, so the offset from the bottom has to grow
    // from 3 to 4 for the same rows to stay in view.
    EXPECT_EQ(view->scrollOffset(), 4);
    // Select the whole first shown row: it is the line three rows above the screen's top.
    const int firstShown = int(model->scrollback().size()) - view->scrollOffset();
    view->select(firstShown, 0, firstShown, model->columns());
    EXPECT_EQ(view->selectedText(), model->scrollbackLines().at(firstShown));
    QTest::keyClick(view, Qt::Key_X);
    EXPECT_EQ(view->scrollOffset(), 0);
    EXPECT_EQ(sent, QByteArray("x"));
}

TEST_F(terminal_view, ResizesTheModelToWholeCells)
{
    open(false, QSize(400, 200));
    // The callback is set after open(), so the list holds just the sizes that follow the first
    // one.
    std::vector<std::pair<int, int>> reported;
    model->onResize = [&reported](int columns, int rows) { reported.emplace_back(columns, rows); };
    const QSizeF cell = view->cellSize();
    // The 16 is the padding of 8 on both sides. With a cell 8 wide, for example, 400 gives 384 / 8
    // = 48 columns, and 517 gives 62.6, cut down to 62: a part of a cell does not count.
    EXPECT_EQ(model->columns(), int(std::floor((400 - 16) / cell.width())));
    EXPECT_EQ(model->rows(), int(std::floor((200 - 16) / cell.height())));
    view->setFixedSize(QSize(517, 301));
    QApplication::processEvents();
    const std::pair<int, int> expected { int(std::floor((517 - 16) / cell.width())),
        int(std::floor((301 - 16) / cell.height())) };
    // back() on an empty vector is undefined, so the test has to stop here if nothing was
    // reported. Sizes reported on the way do not matter, only the last.
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), expected);
}

TEST_F(terminal_view, PaintsCellsInThePaletteAndABlockCursor)
{
    open(false);
    // Code 41 sets the background to colour 1. The cells hold spaces, so no glyph covers the
    // middle of a cell, where the pixel is read.
    model->write(u"\x1b[41m  \x1b[0m");
    const QImage image = view->grab().toImage();
    const TerminalTheme theme = terminalTheme(buildLightTheme());
    const QSizeF cell = view->cellSize();
    const QPoint redCell(int(8 + cell.width() / 2), int(8 + cell.height() / 2));
    EXPECT_EQ(image.pixelColor(redCell), theme.palette[1]);
    // The cursor sits after the two red cells, filled while focused.
    const QPoint cursorCell(int(8 + 2.5 * cell.width()), int(8 + cell.height() / 2));
    EXPECT_EQ(image.pixelColor(cursorCell), theme.cursor);
    // Colour 9 (bright red) from the light palette.
    model->write(u"\x1b[101m \x1b[0m");
    const QImage after = view->grab().toImage();
    EXPECT_EQ(after.pixelColor(cursorCell), theme.palette[9]);

    // Switching to dark recolours the same cells at once.
    setLook(AppLook::dark);
    const TerminalTheme dark = terminalTheme(buildDarkTheme());
    // Nothing was written since the last image, so the cells have to remember colour number 1 and
    // look it up in the current palette.
    const QImage recoloured = view->grab().toImage();
    EXPECT_EQ(recoloured.pixelColor(redCell), dark.palette[1]);
    // Four pixels from the corner lies within the padding, where there is no cell, just the
    // background.
    EXPECT_EQ(recoloured.pixelColor(QPoint(view->width() - 4, view->height() - 4)), dark.background);
}

// A megabyte of coloured text through a real pseudo-terminal shows the same screen as the
// model fed the file directly.
TEST_F(terminal_view, CatOfAColouredFileShowsTheScreenTheModelShows)
{
    TempDir folder;
    const QString path = folder.path() + QStringLiteral("/coloured.txt");
    QByteArray content;
    for (int line = 0; content.size() < 1024 * 1024; ++line) {
        content += "\x1b[" + QByteArray::number(31 + line % 7) + "m" + QByteArray::number(line) + " ";
        content += "\x1b[1;4" + QByteArray::number(line % 8) + "mword\x1b[0m "
            + QByteArray(line % 97, char('a' + line % 26)) + "\r\n";
    }
    // With no line break after it, the last line stays on the screen.
    content += "\x1b[32mlast line\x1b[0m";
    {
        // The file lives in its own block, so that it is closed, and its buffer written out,
        // before cat reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The folder is captured by reference, so it must outlive the run.
    auto run = std::make_shared<CloudPublishRun>([path, &folder]() -> QCoro::Task<CloudPublishCommand> {
        co_return CloudPublishCommand { QStringLiteral("/bin/cat"), { path }, folder.path(),
            EnvMap { { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin") },
                { QStringLiteral("TERM"), QStringLiteral("xterm-256color") } } };
    });
    view = new InteractiveTerminalView(run->terminal(), false, true);
    // Sized and shown before the run starts, so that the output is not laid out for one size and
    // then another.
    view->setFixedSize(QSize(900, 600));
    show(view, QSize(940, 640));
    run->start();
    // qWaitFor keeps the event loop turning while it waits, for at most 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->phase() != CloudPublishPhase::running; }, 60000));
    ASSERT_EQ(run->phase(), CloudPublishPhase::succeeded);

    // The same columns and rows as the run's terminal, or long lines would wrap at other places
    // and the two screens would differ.
    TerminalModel direct(run->terminal()->columns(), run->terminal()->rows());
    direct.writeBytes(content);
    EXPECT_EQ(view->screenText(), direct.screenLines());
    // Two empty screens would be equal as well; this shows that the output got through to its end.
    EXPECT_EQ(view->screenText().join(QLatin1Char('\n')).contains(QStringLiteral("last line")), true);
}

} // namespace corvane
