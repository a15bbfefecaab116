// The server log view: the pane's shared state, the filter, the rows and their words, the empty
// messages, the follow rule, catching up once per frame, the cap, selection and copy.

#include "app/ui/server_log/log_format.h"
#include "app/ui/server_log/log_list_view.h"
#include "app/ui/server_log/log_mono.h"
#include "app/ui/server_log/log_row_layout.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/ui/server_log/server_log_view.h"
#include "fakes/runtime_views/runner_log_samples.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/input.h"
#include "packages/tovril/src/widgets/select.h"
#include "tests/screens/screen_test.h"

#include <QClipboard>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

#include <functional>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::LogFeeder;
using test::SampleRecord;

// Shows a real view over a log that the test fills through the feeder. The test ticker replaces
// the display's, so new log entries reach the view when a test calls frame and not at some moment
// of their own.
class log_view : public test::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        m_scopedTicker = std::make_unique<tovril::ScopedTicker>(m_ticker);
    }
    void TearDown() override
    {
        // The test ticker stays installed until the base class has finished, so widgets still
        // alive during that step keep using it.
        ScreenTest::TearDown();
        m_scopedTicker.reset();
    }

    // Entries already in the log are in the rows as soon as this returns. Those fed later wait for
    // the next frame.
    ServerLogView* showView(std::optional<QString> idle = std::nullopt, QSize size = QSize(640, 320),
        LogSource source = ServerLogSource {})
    {
        auto* view = new ServerLogView(&m_log, source, &m_controller, std::move(idle));
        view->setFixedSize(size);
        show(view, size);
        return view;
    }
    // One display frame: the view catches up with the log.
    void frame() { m_ticker.frame(); }

    QScrollBar* bar(ServerLogView* view) const { return view->list()->verticalScrollBar(); }

    // Declared before the object that installs it, so it also outlives that object if TearDown
    // does not get to run.
    tovril::TestTicker m_ticker;
    std::unique_ptr<tovril::ScopedTicker> m_scopedTicker;
    // The feeder below is constructed on this log, so the order of the two matters.
    RunnerLog m_log;
    LogFeeder m_feed { m_log };
    LogViewController m_controller;
};

TEST(log_view_controller, NotifiesOnlyOnRealChanges)
{
    LogViewController controller;
    // Counts notifications. The numbers below are running totals, so each step is judged by how
    // far it moves the count.
    QSignalSpy spy(&controller, &ChangeNotifier::changed);

    // Selects the server tab and makes the pane visible, yet notifies once for the whole call.
    controller.show(ServerLogSource {});
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(controller.visible());
    controller.show(ServerLogSource {});
    EXPECT_EQ(spy.count(), 1) << "the server tab was selected and visible";

    // The first call changes the tab and notifies. The second passes an equal tab built another
    // way, which shows that tabs are compared by value.
    controller.setTab(LogTab::app(QStringLiteral("web")));
    controller.setTab(LogTab { AppLogSource { QStringLiteral("web") } });
    EXPECT_EQ(spy.count(), 2) << "another tab object for the same app";
    controller.show(AppLogSource { QStringLiteral("web") });
    EXPECT_EQ(spy.count(), 2);

    // Debug is the level a new controller starts with, so setting it changes nothing.
    controller.setLevel(LogLevelFilter::debug);
    EXPECT_EQ(spy.count(), 2);
    controller.setLevel(LogLevelFilter::warning);
    EXPECT_EQ(spy.count(), 3);

    // The return value is the new visibility, here hidden.
    EXPECT_FALSE(controller.toggleVisible());
    EXPECT_EQ(spy.count(), 4);
    controller.projectOpened();
    EXPECT_EQ(spy.count(), 4) << "already hidden";
    EXPECT_TRUE(controller.toggleVisible());
    controller.projectOpened();
    EXPECT_FALSE(controller.visible());
    // Two more than before: one for showing the pane again, one for projectOpened hiding it.
    EXPECT_EQ(spy.count(), 6);

    EXPECT_EQ(qHash(LogTab::server()), 0u);
    // An app tab hashes as its id does.
    EXPECT_EQ(qHash(LogTab::app(QStringLiteral("web"))), qHash(QStringLiteral("web")));
    EXPECT_NE(LogTab::server(), LogTab::app(QString()));
}

TEST(log_view_filter, LevelsOperationsAndSearchedParts)
{
    // Builds one record at the sample start time. The filter cases do not depend on time, so they
    // can share it.
    const auto record
        = [](RunnerLogLevel level, QString message, std::optional<QString> label = std::nullopt,
              std::optional<QString> error = std::nullopt, std::optional<QString> trace = std::nullopt) {
              return test::makeRecord(
                  SampleRecord { level, std::move(message), label, error, trace }, test::kSampleStart);
          };
    // These owners must outlive the table below, which keeps raw pointers into them.
    const auto ok = test::makeOperation(QStringLiteral("Hot reload"), true, 300ms, test::kSampleStart);
    const auto failed = test::makeOperation(QStringLiteral("Build"), false, 2s, test::kSampleStart);
    const auto debug = record(RunnerLogLevel::debug, QStringLiteral("Cache warmed"));
    const auto warning = record(RunnerLogLevel::warning, QStringLiteral("Slow query"), QStringLiteral("db"),
        QStringLiteral("Timeout after 5s"), QStringLiteral("at Query.run (query.dart:12)"));
    const auto fatal = record(RunnerLogLevel::fatal, QStringLiteral("Out of memory"));
    using L = RunnerLogLevel;
    // A successful operation passes at info and drops out at warning, while a failed one still
    // passes at error. Level and search both have to match: the warning contains "slow" but stays
    // hidden at error. "query.dart" occurs only in its stack trace, which is not searched.
    const struct {
        const ServerLogItem* item;
        RunnerLogLevel minimum;
        QString search;
        bool shown;
    } cases[] = {
        { debug.get(), L::debug, {}, true },
        { debug.get(), L::info, {}, false },
        { ok.get(), L::info, {}, true },
        { ok.get(), L::warning, {}, false },
        { failed.get(), L::error, {}, true },
        { fatal.get(), L::error, {}, true },
        { warning.get(), L::warning, {}, true },
        { warning.get(), L::error, {}, false },
        // The search: trimmed and without case, over the message, the label and the error.
        { warning.get(), L::debug, QStringLiteral("  SLOW "), true },
        { warning.get(), L::debug, QStringLiteral("db"), true },
        { warning.get(), L::debug, QStringLiteral("timeout"), true },
        { warning.get(), L::debug, QStringLiteral("query.dart"), false },
        { warning.get(), L::error, QStringLiteral("slow"), false },
        { ok.get(), L::debug, QStringLiteral("hot"), true },
        { failed.get(), L::debug, QStringLiteral("hot"), false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serverItemVisible(*c.item, c.minimum, logQuery(c.search)), c.shown)
            << logLevelWord(c.minimum).toStdString() << " '" << c.search.toStdString() << "'";
    }
    // App output carries no level, so the query alone decides. It is trimmed and compared without
    // case here too.
    EXPECT_TRUE(
        appLineVisible(QStringLiteral("Flutter run key commands."), logQuery(QStringLiteral(" KEY "))));
    EXPECT_FALSE(
        appLineVisible(QStringLiteral("Flutter run key commands."), logQuery(QStringLiteral("hot"))));
}

TEST(log_view_words, DurationsTimesLevelsAndTraceToggles)
{
    // Below a second the text is in milliseconds, below a minute in seconds with one decimal.
    // 59,999 ms is still below a minute and rounds to "60.0s". From there on it is minutes and
    // two-digit seconds without hours: 3725 s is 62 × 60 + 5, so "62m 05s".
    EXPECT_EQ(formatLogDuration(999ms), QStringLiteral("999ms"));
    EXPECT_EQ(formatLogDuration(1549ms), QStringLiteral("1.5s"));
    EXPECT_EQ(formatLogDuration(59'999ms), QStringLiteral("60.0s"));
    EXPECT_EQ(formatLogDuration(65s), QStringLiteral("1m 05s"));
    EXPECT_EQ(formatLogDuration(3725s), QStringLiteral("62m 05s"));

    // The clock text is in local time, so the zone is fixed for this process. tzset makes the C
    // library take up the changed variable.
    qputenv("TZ", "UTC");
    tzset();
    // Milliseconds are padded to three digits, so 7 ms reads ".007".
    EXPECT_EQ(formatLogClock(test::kSampleStart + 7ms), QStringLiteral("22:13:20.007"));
    EXPECT_EQ(logLevelWord(RunnerLogLevel::warning), QStringLiteral("warn"));

    RunnerLogRecord record;
    // Three lines carry text. The empty line and the one with just spaces after them are not
    // counted.
    record.stackTrace = QStringLiteral("#0 main\n#1 run\n#2 start\n\n  \n");
    EXPECT_EQ(stackTraceLineCount(record), 3);
    EXPECT_EQ(stackTraceToggleText(3, false), QStringLiteral("▸ 3-line stack trace"));
    EXPECT_EQ(stackTraceToggleText(3, true), QStringLiteral("▾ 3-line stack trace"));
    // A trace of nothing but white space counts as no lines.
    record.stackTrace = QStringLiteral(" \n ");
    EXPECT_EQ(stackTraceLineCount(record), 0);
}

TEST(log_view_words, LinesBreakAtSpacesWithinTheirCells)
{
    // The callback receives a start and an end with the end excluded, so end minus start is the
    // length of the line.
    const auto lines = [](const QString& text, int columns) {
        QStringList out;
        wrapLogText(text, columns, [&](int start, int end) { out << text.mid(start, end - start); });
        return out;
    };
    // "GET " and the path do not fit together into 10 cells, so the line breaks after the space.
    // "/api/items" fills the 10 cells exactly, and its trailing space stays on that line without
    // causing a further break.
    EXPECT_EQ(lines(QStringLiteral("GET /api/items 200"), 10),
        QStringList({ QStringLiteral("GET "), QStringLiteral("/api/items "), QStringLiteral("200") }));
    // A word longer than the line is cut at the width: 4, 4 and 2 characters.
    EXPECT_EQ(lines(QStringLiteral("abcdefghij"), 4),
        QStringList({ QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ij") }));
    // Newlines end a line without being part of it, so two in a row leave an empty line between.
    EXPECT_EQ(lines(QStringLiteral("one\n\ntwo"), 10),
        QStringList({ QStringLiteral("one"), QString(), QStringLiteral("two") }));
    // Empty text still yields one line, which keeps a row from having no height.
    EXPECT_EQ(lines(QString(), 10), QStringList({ QString() }));
    // Wide characters take two cells.
    EXPECT_EQ(lines(QStringLiteral("日本語です"), 4),
        QStringList({ QStringLiteral("日本"), QStringLiteral("語で"), QStringLiteral("す") }));
    // After "a" the tab's four cells no longer fit, and after the tab the line is full, so each of
    // the three characters ends up on its own line.
    EXPECT_EQ(wrappedLogLineCount(QStringLiteral("a\tb"), 4), 3) << "a tab takes four cells";
}

TEST(log_view_words, GlyphTablesDrawWhatShapingDraws)
{
    const LogMonoMetrics& metrics = LogMonoMetrics::instance();
    // Includes letter and sign pairs such as "ffi", "->" and "!=", which a font may join when text
    // is shaped. Drawing glyph by glyph has to give the same picture for those as well.
    const QString ascii
        = QStringLiteral("GET /api/items?id=42 200 in 12 ms -> {ok} ffi fl == != ~`|@#$%^&*_+");
    // Both ways of drawing get the same image format, font, pen and antialiasing, so a difference
    // can only come from the drawing itself.
    const auto paint = [](const QFont& font, const std::function<void(QPainter&)>& draw) {
        QImage image(640, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        draw(painter);
        return image;
    };
    // 0 stands for the stack trace's font.
    for (const int weight : { 400, 500, 600, 700, 0 }) {
        const QFont& font = weight ? metrics.font(weight) : metrics.traceFont();
        const LogGlyphTable& glyphs = weight ? metrics.glyphs(weight) : metrics.traceGlyphs();
        // The x position is fractional on purpose, so that placement between whole pixels is
        // compared too.
        const QPointF origin(3.25, 16);
        bool drawn = false;
        // The result is kept outside the lambda because the table reports whether it drew the
        // text. A refusal would leave a blank image.
        const QImage table = paint(font, [&](QPainter& p) { drawn = glyphs.draw(p, origin, ascii); });
        const QImage shaped = paint(font, [&](QPainter& p) { p.drawText(origin, ascii); });
        EXPECT_TRUE(drawn) << weight;
        EXPECT_EQ(table, shaped) << weight;
        // Anything past printable ASCII is left to shaping, drawing nothing.
        for (const QString& other :
            { QStringLiteral("caf\u00e9"), QStringLiteral("a\tb"), QStringLiteral("\u25b8 3") }) {
            // An accented letter, a control character and a symbol each make the table refuse the
            // entire string, including the ASCII letters in it.
            const QImage none = paint(font, [&](QPainter& p) { drawn = glyphs.draw(p, origin, other); });
            EXPECT_FALSE(drawn) << other.toStdString();
            EXPECT_EQ(none, paint(font, [](QPainter&) {}));
        }
    }
}

TEST_F(log_view, MinimumWidthIsFortyEightCharactersAndPadding)
{
    const double cell = LogMonoMetrics::instance().charWidth;
    // A sanity check on the font metrics, since the formula below would also hold for a cell width
    // of zero.
    EXPECT_GT(cell, 5);
    // With a cell of 7.5 px this would be 48 × 7.5 + 24 = 384 px.
    EXPECT_DOUBLE_EQ(serverLogMinWidth(), 48 * cell + 24);
}

TEST_F(log_view, RowsReadAsTheyArePainted)
{
    // The feeder moves its clock by 137 ms per entry, which gives the four rows the times .137,
    // .274, .411 and .548.
    m_feed.record(
        SampleRecord { RunnerLogLevel::info, QStringLiteral("GET /api/items 200"), QStringLiteral("http") });
    m_feed.record(SampleRecord { .level = RunnerLogLevel::error,
        .message = QStringLiteral("Query failed"),
        .error = QStringLiteral("relation \"items\" does not exist"),
        .stackTrace = QStringLiteral("#0 run\n#1 main\n") });
    m_feed.operation(QStringLiteral("Hot reload"), true, 1549ms);
    m_feed.local(QStringLiteral("Restarting the server"));
    ServerLogView* view = showView();
    ASSERT_EQ(view->visibleRowCount(), 4);
    // The label comes after the message, set off by two spaces.
    EXPECT_EQ(view->rowPlainText(0), QStringLiteral("info 22:13:20.137 GET /api/items 200  http"));
    // The error text is on its own line. The stack trace is left out as long as it is closed.
    EXPECT_EQ(view->rowPlainText(1),
        QStringLiteral("error 22:13:20.274 Query failed\nrelation \"items\" does not exist"));
    // An operation row has its duration in brackets and no level word.
    EXPECT_EQ(view->rowPlainText(2), QStringLiteral("22:13:20.411 Hot reload (1.5s)"));
    EXPECT_EQ(view->rowPlainText(3), QStringLiteral("info 22:13:20.548 Restarting the server"));

    // The trace opens on a click on its toggle, and then copies with the row.
    LogListView* list = view->list();
    const LogRowLayout layout = list->rowLayout(1);
    ASSERT_NE(layout.toggle(), nullptr);
    EXPECT_EQ(layout.toggle()->text, QStringLiteral("▸ 2-line stack trace"));
    // The distance between the tops of two neighbouring rows gives the height of the first.
    const double closedHeight = list->rowTop(2) - list->rowTop(1);
    // The toggle's bounds are relative to its row, so pointOf turns them into a point in the
    // viewport before the click.
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, list->pointOf(1, layout.toggle()->bounds().center()).toPoint());
    // Expansion is looked up by the log item and not by row number, so it stays with the entry
    // when rows shift.
    EXPECT_TRUE(list->isExpanded(m_log.serverItems()->at(1).get()));
    // The row must grow by about two trace lines. One pixel is allowed for rounding.
    EXPECT_GT(list->rowTop(2) - list->rowTop(1), closedHeight + 2 * LogMonoMetrics::kTraceLineHeight - 1);
    EXPECT_TRUE(view->rowPlainText(1).endsWith(QStringLiteral("does not exist\n#0 run\n#1 main")));
    // The layout is fetched again because the earlier one is a copy from before the click.
    EXPECT_EQ(list->rowLayout(1).toggle()->text, QStringLiteral("▾ 2-line stack trace"));
}

TEST_F(log_view, EmptyMessages)
{
    ServerLogView* view = showView(ServerLogView::waitingMessage);
    EXPECT_TRUE(view->isShowingEmpty());
    EXPECT_EQ(view->emptyText(), QStringLiteral("Waiting for the server to start…"));
    // Without an idle message the view falls back to its own wording.
    view->setIdleMessage(std::nullopt);
    EXPECT_EQ(view->emptyText(), QStringLiteral("Nothing logged yet."));

    m_feed.record(RunnerLogLevel::debug, QStringLiteral("Cache warmed"));
    m_feed.record(RunnerLogLevel::info, QStringLiteral("Listening on :8080"));
    m_controller.setLevel(LogLevelFilter::warning);
    frame();
    EXPECT_TRUE(view->isShowingEmpty());
    // There are entries in the log but none at this level, so the message names the level instead
    // of saying that nothing was logged.
    EXPECT_EQ(view->emptyText(), QStringLiteral("Nothing at warning level or above yet."));

    // Changes of level and search take effect at once, unlike new entries, which wait for a frame.
    m_controller.setLevel(LogLevelFilter::debug);
    EXPECT_FALSE(view->isShowingEmpty());
    view->setSearchText(QStringLiteral("  Nope "));
    EXPECT_TRUE(view->isShowingEmpty());
    // The message quotes the search as typed, spaces included, although matching trims it.
    EXPECT_EQ(view->emptyText(), QStringLiteral("Nothing matches “  Nope ”."));
    view->setSearchText(QStringLiteral("   "));
    EXPECT_FALSE(view->isShowingEmpty()) << "white space alone searches for nothing";

    view->setSource(AppLogSource { QStringLiteral("web") });
    // The app is not in the log's list yet, so the message does without a name. Once its
    // configuration arrives, the next frame puts the name in.
    EXPECT_EQ(view->emptyText(), QStringLiteral("The app has not printed anything yet."));
    m_feed.apps(
        { FlutterAppConfig { QStringLiteral("web"), QStringLiteral("Storefront"), false, std::nullopt } });
    frame();
    EXPECT_EQ(view->emptyText(), QStringLiteral("Storefront has not printed anything yet."));
    EXPECT_TRUE(isShown(QStringLiteral("log.empty")));
    EXPECT_FALSE(isShown(QStringLiteral("log.level"))) << "app output has no levels";
}

TEST_F(log_view, CatchesUpOncePerFrameAppendingWithoutRebuilding)
{
    for (int i = 0; i < 30; ++i)
        m_feed.record(RunnerLogLevel::info, QStringLiteral("line %1").arg(i));
    ServerLogView* view = showView();
    LogListView* list = view->list();
    // A selection lives only as long as its rows are not rebuilt.
    list->select({ 2, 0 }, { 3, 4 });
    // Kept for comparison: if the catch-up rebuilt the rows, the selection would be lost and the
    // texts would differ.
    const QString selected = list->selectedText();

    // 500 entries on top of the 30 shown, all within one frame.
    for (int i = 30; i < 530; ++i)
        m_feed.record(RunnerLogLevel::info, QStringLiteral("line %1").arg(i));
    EXPECT_EQ(view->visibleRowCount(), 30) << "nothing before the frame";
    EXPECT_TRUE(view->hasPendingUpdate());
    frame();
    EXPECT_FALSE(view->hasPendingUpdate());
    // A single frame takes in the entire backlog: 30 + 500 rows.
    EXPECT_EQ(view->visibleRowCount(), 530);
    EXPECT_EQ(list->selectedText(), selected);
    EXPECT_LT(list->paintedRowCount(), 40) << "only the rows in view are painted";
}

TEST_F(log_view, FollowsAtTheBottomAndStaysWhenScrolledUp)
{
    for (int i = 0; i < 100; ++i)
        m_feed.record(RunnerLogLevel::info, QStringLiteral("request %1").arg(i));
    ServerLogView* view = showView();
    QScrollBar* scroll = bar(view);
    // The content must overflow the view. Otherwise value and maximum would both be 0 and the
    // following checks would prove nothing.
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_FALSE(view->latestButton()->isVisible());

    m_feed.record(RunnerLogLevel::info, QStringLiteral("one more"));
    frame();
    EXPECT_EQ(scroll->value(), scroll->maximum()) << "at the bottom it follows";

    // The limit is inclusive: 24 px from the end still follows, 25 px does not.
    scroll->setValue(scroll->maximum() - 24);
    EXPECT_TRUE(view->isFollowing()) << "within 24 px of the end";
    scroll->setValue(scroll->maximum() - 25);
    EXPECT_FALSE(view->isFollowing());
    EXPECT_TRUE(view->latestButton()->isVisible());
    // Remembered to show that the position stays put while the maximum grows beneath it.
    const int held = scroll->value();
    for (int i = 0; i < 20; ++i)
        m_feed.record(RunnerLogLevel::info, QStringLiteral("later %1").arg(i));
    frame();
    EXPECT_EQ(scroll->value(), held) << "scrolled up, new rows do not move the list";
    EXPECT_GT(scroll->maximum() - scroll->value(), 200);
    const QRect latest = view->latestButton()->geometry();
    // QRect::right() is the last pixel inside the button, hence the extra 1. In a list 640 px
    // wide, a right edge at 627 leaves 640 - 627 - 1 = 12 px.
    EXPECT_EQ(view->list()->width() - latest.right() - 1, 12);
    EXPECT_EQ(view->list()->height() - latest.bottom() - 1, 12);

    QTest::mouseClick(view->latestButton()->body(), Qt::LeftButton);
    EXPECT_TRUE(view->isFollowing());
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_FALSE(view->latestButton()->isVisible());
}

TEST_F(log_view, AtTheCapOldRowsLeaveWithoutMovingWhatTheUserReads)
{
    // The application's own line goes in first. It is the oldest entry and still must not be
    // dropped at the cap.
    m_feed.local(QStringLiteral("Starting the server"));
    for (size_t i = 0; i < RunnerLog::kMaxEntries; ++i)
        m_feed.record(RunnerLogLevel::info, QStringLiteral("request %1").arg(i));
    ServerLogView* view = showView();
    // The cap applies to the recorded entries, so the local line adds one row beyond it.
    ASSERT_EQ(size_t(view->visibleRowCount()), RunnerLog::kMaxEntries + 1);
    LogListView* list = view->list();
    QScrollBar* scroll = bar(view);
    scroll->setValue(scroll->maximum() / 2);
    // The row at the top of the viewport is remembered by its text, because its number changes
    // once older rows leave.
    const int first = list->rowAt(scroll->value());
    const QString reading = view->rowPlainText(first);

    // The log is full, so 300 new entries push out the 300 oldest. The middle row is not among
    // them.
    for (int i = 0; i < 300; ++i)
        m_feed.record(RunnerLogLevel::info, QStringLiteral("newer %1").arg(i));
    frame();
    EXPECT_EQ(size_t(view->visibleRowCount()), RunnerLog::kMaxEntries + 1) << "the application's line stays";
    EXPECT_EQ(view->rowPlainText(0), QStringLiteral("info 22:13:20.137 Starting the server"));
    // The scroll position has to move along with the removed rows so that the same text stays at
    // the top.
    EXPECT_EQ(view->rowPlainText(list->rowAt(scroll->value())), reading);
    EXPECT_FALSE(view->isFollowing());
}

TEST_F(log_view, LevelAndSearchRefilterAndTheSelectFollowsTheController)
{
    m_feed.record(RunnerLogLevel::debug, QStringLiteral("Cache warmed"));
    m_feed.record(RunnerLogLevel::info, QStringLiteral("Listening on :8080"));
    m_feed.operation(QStringLiteral("Build"), false);
    m_feed.operation(QStringLiteral("Hot reload"), true);
    ServerLogView* view = showView();
    EXPECT_EQ(view->visibleRowCount(), 4);

    m_controller.setLevel(LogLevelFilter::warning);
    EXPECT_EQ(view->visibleRowCount(), 1) << "the failed operation";
    // The select follows a change made on the controller. The choice made next goes the other way,
    // from the select to the controller.
    EXPECT_EQ(view->levelSelect()->controller()->values(), QVariantList { int(LogLevelFilter::warning) });

    view->levelSelect()->select(int(LogLevelFilter::info));
    EXPECT_EQ(m_controller.level(), LogLevelFilter::info);
    // Back at info, the listening line and both operations are shown. The debug record stays
    // hidden.
    EXPECT_EQ(view->visibleRowCount(), 3);

    // Typed in capitals to show that matching ignores case.
    QTest::keyClicks(view->searchInput()->lineEdit(), QStringLiteral("LISTEN"));
    EXPECT_EQ(view->visibleRowCount(), 1);
    EXPECT_TRUE(isShown(QStringLiteral("log.searchClear")));
    QTest::keyClick(view->searchInput()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(view->searchText(), QString());
    // Escape clears the search but leaves the level alone, so the count returns to 3 and not to 4.
    EXPECT_EQ(view->visibleRowCount(), 3);
    EXPECT_FALSE(isShown(QStringLiteral("log.searchClear")));
}

TEST_F(log_view, SwitchingSourcesFollowsAndKeepsSearchAndOpenTraces)
{
    m_feed.apps(
        { FlutterAppConfig { QStringLiteral("web"), QStringLiteral("Storefront"), false, std::nullopt } });
    QStringList output;
    for (int i = 0; i < 80; ++i)
        output << QStringLiteral("flutter: frame %1").arg(i);
    m_feed.appLines(QStringLiteral("web"), output);
    // The record is kept so that its expansion can be looked up after the view has switched away
    // and back.
    const auto traced = m_feed.record(SampleRecord { .level = RunnerLogLevel::error,
        .message = QStringLiteral("frame failed"),
        .stackTrace = QStringLiteral("#0 paint") });
    // Enough rows to scroll, so that moving to the top really ends the following.
    for (int i = 0; i < 80; ++i)
        m_feed.record(RunnerLogLevel::info, QStringLiteral("frame served %1").arg(i));
    ServerLogView* view = showView();
    // The traced record is the first server entry, hence row 0. The word searched for next is in
    // its message too, so the filter keeps it.
    view->list()->toggleTrace(0);
    view->setSearchText(QStringLiteral("frame"));
    bar(view)->setValue(0);
    EXPECT_FALSE(view->isFollowing());

    view->setSource(AppLogSource { QStringLiteral("web") });
    EXPECT_TRUE(view->isFollowing());
    EXPECT_EQ(bar(view)->value(), bar(view)->maximum());
    EXPECT_EQ(view->searchText(), QStringLiteral("frame"));
    // The search carries over to the app's output, where all 80 lines match.
    EXPECT_EQ(view->visibleRowCount(), 80);
    EXPECT_EQ(view->rowPlainText(79), QStringLiteral("flutter: frame 79"));

    m_feed.appLines(
        QStringLiteral("web"), { QStringLiteral("flutter: frame 80"), QStringLiteral("unrelated") });
    frame();
    // Of the two new lines one contains "frame", so the count rises by one.
    EXPECT_EQ(view->visibleRowCount(), 81);
    EXPECT_EQ(bar(view)->value(), bar(view)->maximum());

    view->setSource(ServerLogSource {});
    // The open trace survived the time spent on another source.
    EXPECT_TRUE(view->list()->isExpanded(traced.get()));
}

TEST_F(log_view, SelectionAcrossRowsCopiesTheirText)
{
    m_feed.record(RunnerLogLevel::info, QStringLiteral("first message"));
    m_feed.record(RunnerLogLevel::warning, QStringLiteral("second message"));
    m_feed.record(RunnerLogLevel::info, QStringLiteral("third message"));
    ServerLogView* view = showView();
    LogListView* list = view->list();

    // Drag from "message" of the first row into the third row's message.
    const LogRowLayout first = list->rowLayout(0);
    // The blocks of this row are the level word, the time and then the message.
    const LogTextBlock& firstMessage = first.blocks[2];
    const double cell = LogMonoMetrics::instance().charWidth;
    // "first " is six characters, so 6.2 cells lands just inside the "m" and the selection starts
    // before it. In the third row, 5.2 cells falls just after "third". That row has the same level
    // word, so its message starts at the same offset.
    const QPoint from = list->pointOf(0, firstMessage.origin + QPointF(6.2 * cell, 5)).toPoint();
    const QPoint to = list->pointOf(2, firstMessage.origin + QPointF(5.2 * cell, 5)).toPoint();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(list->viewport(), to);
    // This event states the left button as held, which is what marks the movement as a drag.
    QMouseEvent move(
        QEvent::MouseMove, to, list->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &move);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, to);
    // The first row counts from the press and the last up to the release. The row between is taken
    // whole, with its level and time.
    EXPECT_EQ(list->selectedText(),
        QStringLiteral("message\nwarn 22:13:20.274 second message\ninfo 22:13:20.411 third"));

    // Emptied first, so that text left over from earlier cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), list->selectedText());

    list->selectAll();
    EXPECT_TRUE(list->selectedText().startsWith(QStringLiteral("info 22:13:20.137 first message\n")));
    EXPECT_TRUE(list->selectedText().endsWith(QStringLiteral("third message")));
    list->clearSelection();
    // With nothing selected there is nothing to copy, and the return value says so.
    EXPECT_FALSE(list->copySelection());
}

TEST_F(log_view, RendersLevelColoursInEitherTheme)
{
    m_feed.record(RunnerLogLevel::error, QStringLiteral("boom"));
    ServerLogView* view = showView();
    for (const AppLook look : { AppLook::light, AppLook::dark }) {
        // The look changes while the view is shown, so the second pass also checks that an
        // existing view repaints in the new colours.
        setLook(look);
        const tovril::TovrilThemeData theme = themeForLook(look);
        const QImage image = view->list()->viewport()->grab().toImage();
        // One short row leaves the bottom right corner free, so this pixel is plain background.
        EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2),
            theme.colorScheme().background.toQColor());
        // The level word "error" is painted in the destructive colour.
        const QColor destructive = theme.colorScheme().destructive.toQColor();
        bool found = false;
        // Looks through the strip at the left of the first row where the level word is, and stops
        // at the first match. A tolerance of 2 per channel is enough because one fully covered
        // pixel will do; the blended edges of the letters may differ by more.
        for (int y = 0; y < 20 && !found; ++y) {
            for (int x = 12; x < 50 && !found; ++x) {
                const QColor c = image.pixelColor(x, y);
                found = std::abs(c.red() - destructive.red()) <= 2
                    && std::abs(c.green() - destructive.green()) <= 2
                    && std::abs(c.blue() - destructive.blue()) <= 2;
            }
        }
        EXPECT_TRUE(found) << lookName(look).toStdString();
    }
}

} // namespace
} // namespace corvane
