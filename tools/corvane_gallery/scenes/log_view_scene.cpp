// The server log pane: waiting for the server, a streaming log with every level, operations and
// an open stack trace, a filtered log, a search that finds nothing, an app's output, the log
// scrolled up with "Latest", and the status bar over a log while an operation runs.

#include "app/ui/server_log/log_list_view.h"
#include "app/ui/server_log/log_mono.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/ui/server_log/server_log_view.h"
#include "app/ui/shell/server_status_bar.h"
#include "fakes/runtime_views/fake_runtime_views.h"
#include "fakes/runtime_views/runner_log_samples.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane::gallery {
namespace {

using namespace std::chrono_literals;
using test::LogFeeder;
using test::SampleRecord;
using L = RunnerLogLevel;

// Three frames, each ending in a line break. fillStream attaches them to its error record, the
// only sample here that carries a stack trace.
const QString kTrace = QStringLiteral(
    "#0      ItemsEndpoint.list (package:shop_server/src/endpoints/items_endpoint.dart:24:7)\n"
    "#1      Session.run (package:vellmarch/src/server/session.dart:311:18)\n"
    "#2      Server.handle (package:vellmarch/src/server/server.dart:190:9)\n");

// Feeds one fixed story that the streaming, filtered, no-match and minimum-width scenes share, so
// a changed line here changes all four. The filter and search scenes depend on its wording and
// levels, and buildStreaming depends on its order.
void fillStream(LogFeeder& feed)
{
    feed.local(QStringLiteral("Starting the development runner"));
    feed.record(L::debug, QStringLiteral("Loaded config from config/development.yaml"));
    feed.record(SampleRecord {
        L::info, QStringLiteral("Server listening on http://localhost:8080"), QStringLiteral("vellmarch") });
    // The three operations cover different lengths and both outcomes: 380 ms, 4230 ms and 65 s,
    // with the 65 s one passed false where the others pass true.
    feed.operation(QStringLiteral("Build server"), true, 4230ms);
    feed.record(SampleRecord { L::info, QStringLiteral("GET /items 200 in 12 ms"), QStringLiteral("http") });
    feed.record(SampleRecord { L::warning,
        QStringLiteral("Slow query: SELECT * FROM items WHERE owner = $1 took 1830 ms"),
        QStringLiteral("db") });
    // Counted from zero with one entry per call, this error is number 6, the index buildStreaming
    // hands to toggleTrace. An entry added or removed above it means changing that index too.
    feed.record(SampleRecord { .level = L::error,
        .message = QStringLiteral("Unhandled exception in items.list"),
        .label = QStringLiteral("http"),
        .error = QStringLiteral("PostgreSQLException: relation \"items\" does not exist"),
        .stackTrace = kTrace });
    feed.operation(QStringLiteral("Apply migrations"), false, 65s);
    feed.record(SampleRecord { L::info, QStringLiteral("GET /health 200 in 1 ms"), QStringLiteral("http") });
    feed.operation(QStringLiteral("Hot reload"), true, 380ms);
    feed.record(L::fatal, QStringLiteral("Isolate exited with code 255"));
}

// Plain pointers to what one scene is made of. The log and the controller are created with the
// page as parent, so copies of this struct are cheap and are valid for as long as the page is.
struct Pane {
    QWidget* page;
    RunnerLog* log;
    LogViewController* controller;
};

// Asks themedPage for a fixed size, which also gives the page the layout that addView and
// buildOperationRunning add their widgets to. No view is made yet, so a scene can fill the log and
// set the controller first.
Pane pane(const ScreenContext& context, QSize size)
{
    QWidget* page = themedPage(context, size);
    auto* log = new RunnerLog(page);
    auto* controller = new LogViewController(page);
    return { page, log, controller };
}

// Adding the view to the layout hands it to the page, so callers use the returned pointer only for
// further set-up. Without a source it shows the server's log; the idle text is passed on as it is,
// and stays unset for scenes that have entries.
ServerLogView* addView(
    const Pane& pane, LogSource source = ServerLogSource {}, std::optional<QString> idle = std::nullopt)
{
    auto* view = new ServerLogView(pane.log, std::move(source), pane.controller, std::move(idle));
    pane.page->layout()->addWidget(view);
    return view;
}

// No feeder runs here. The log stays empty, and the waiting message is what the view has to show.
QWidget* buildEmpty(const ScreenContext& context)
{
    const Pane p = pane(context, QSize(560, 260));
    addView(p, ServerLogSource {}, ServerLogView::waitingMessage);
    return p.page;
}

QWidget* buildStreaming(const ScreenContext& context)
{
    const Pane p = pane(context, QSize(720, 420));
    LogFeeder feed(*p.log);
    fillStream(feed);
    ServerLogView* view = addView(p);
    // The error's trace is open.
    view->list()->toggleTrace(6);
    return p.page;
}

// Level and search go in by different routes: the level on the controller before the view exists,
// the search text on the view itself. Together they single out two plain records, the slow query
// and the unhandled exception. "GET /items" has the text but is only info, and the fatal line has
// the level but not the text.
QWidget* buildFiltered(const ScreenContext& context)
{
    const Pane p = pane(context, QSize(720, 260));
    LogFeeder feed(*p.log);
    fillStream(feed);
    p.controller->setLevel(LogLevelFilter::warning);
    ServerLogView* view = addView(p);
    view->setSearchText(QStringLiteral("items"));
    return p.page;
}

// None of the texts in fillStream contains "websocket", so the search leaves nothing to list
// although the log is full. A new sample with that word would spoil the scene.
QWidget* buildNoMatch(const ScreenContext& context)
{
    const Pane p = pane(context, QSize(560, 220));
    LogFeeder feed(*p.log);
    fillStream(feed);
    addView(p)->setSearchText(QStringLiteral("websocket "));
    return p.page;
}

// The id "web" ties three calls together: it declares the app, addresses its lines and picks the
// source of the view. All three have to agree. The lines also bring in a leading tab, a run of
// spaces and accented letters.
QWidget* buildApp(const ScreenContext& context)
{
    const Pane p = pane(context, QSize(560, 240));
    LogFeeder feed(*p.log);
    feed.apps(
        { FlutterAppConfig { QStringLiteral("web"), QStringLiteral("Storefront"), false, std::nullopt } });
    feed.appLines(QStringLiteral("web"),
        { QStringLiteral("Launching lib/main.dart on Web Server in debug mode..."),
            QStringLiteral("Waiting for connection from debug service on Web Server...     9.8s"),
            QStringLiteral("lib/main.dart is being served at http://localhost:49152"),
            QStringLiteral("flutter: Fetched 24 items from http://localhost:8080/items"),
            QStringLiteral("\tflutter: Größe des Warenkorbs: 3 (café, crème brûlée)"),
            QStringLiteral("Performing hot restart... 412ms") });
    addView(p, AppLogSource { QStringLiteral("web") });
    return p.page;
}

QWidget* buildLatest(const ScreenContext& context)
{
    const Pane p = pane(context, QSize(560, 300));
    LogFeeder feed(*p.log);
    // 120 rows make the log much taller than the 300-high page, so there is something to scroll.
    // Every seventh row from 3 on (3, 10, 17 …) is a warning, and the times run from 3 to 13 ms:
    // row 10 gives 13, row 11 starts again at 3.
    for (int i = 0; i < 120; ++i)
        feed.record(SampleRecord { i % 7 == 3 ? L::warning : L::info,
            QStringLiteral("GET /items?page=%1 200 in %2 ms").arg(i).arg(3 + i % 11),
            QStringLiteral("http") });
    ServerLogView* view = addView(p);
    // Scrolled away from the end once shown.
    QTimer::singleShot(0, view, [view] {
        // The scroll range depends on the laid-out rows, so it is read in the timer call, after
        // the builder has returned and the event loop runs. With the view as context, the call is
        // dropped if the view is gone by then.
        QScrollBar* bar = view->list()->verticalScrollBar();
        // Goes 900 pixels up from the end but not above the top: a maximum of 2000 gives 1100, one
        // of 700 gives 0.
        bar->setValue(std::max(0, bar->maximum() - 900));
    });
    return p.page;
}

// The minimum width is rounded up because QSize takes whole pixels; cutting 479.2 down to 479
// would put the pane just under its minimum.
QWidget* buildMinimumWidth(const ScreenContext& context)
{
    const Pane p = pane(context, QSize(int(std::ceil(serverLogMinWidth())), 360));
    LogFeeder feed(*p.log);
    fillStream(feed);
    addView(p);
    return p.page;
}

QWidget* buildOperationRunning(const ScreenContext& context)
{
    const Pane p = pane(context, QSize(720, 300));
    // The bar is given bare pointers to both fakes, so the page becomes their parent and keeps
    // them alive as long as the bar.
    auto* status = new test::FakeServerStatusView;
    status->setParent(p.page);
    status->status
        = { ServerStatusKind::busy, QStringLiteral("Applying migrations"), std::nullopt, std::nullopt };
    auto* process = new test::FakeFullRestartView;
    process->setParent(p.page);
    auto* bar = new ServerStatusBar(status, process, [] {});
    // The bar sits in a wrapper that supplies its margins. It joins the page's layout before the
    // log view does, which puts it above the log.
    auto* barRow = new QWidget;
    auto* barLayout = new QHBoxLayout(barRow);
    barLayout->setContentsMargins(12, 10, 12, 10);
    barLayout->addWidget(bar);
    p.page->layout()->addWidget(barRow);
    LogFeeder feed(*p.log);
    feed.record(SampleRecord {
        L::info, QStringLiteral("Server listening on http://localhost:8080"), QStringLiteral("vellmarch") });
    feed.operation(QStringLiteral("Create migration"), true, 1549ms);
    feed.record(SampleRecord {
        L::info, QStringLiteral("Migration 20231114221320 created"), QStringLiteral("migrations") });
    feed.record(L::debug, QStringLiteral("Applying 20231114221320 to the development database"));
    addView(p);
    return p.page;
}

// These constants are built during static initialisation, and each is only handed its builder. No
// widget is made until the builder is called with a context.
const ScreenScene empty(
    QStringLiteral("log_view_empty"), QStringLiteral("Server log waiting for the server"), buildEmpty);
const ScreenScene streaming(QStringLiteral("log_view_streaming"),
    QStringLiteral("Server log with every level, operations and an open stack trace"), buildStreaming);
const ScreenScene filtered(QStringLiteral("log_view_filtered"),
    QStringLiteral("Server log at level Warning with a search"), buildFiltered);
const ScreenScene noMatch(
    QStringLiteral("log_view_no_match"), QStringLiteral("A search that finds nothing"), buildNoMatch);
const ScreenScene app(QStringLiteral("log_view_app"), QStringLiteral("An app's output"), buildApp);
const ScreenScene latest(
    QStringLiteral("log_view_latest"), QStringLiteral("Scrolled up, with Latest"), buildLatest);
const ScreenScene narrow(
    QStringLiteral("log_view_min_width"), QStringLiteral("The pane at its minimum width"), buildMinimumWidth);
const ScreenScene running(QStringLiteral("log_view_operation_running"),
    QStringLiteral("The status bar busy with an operation over the log"), buildOperationRunning);

} // namespace
} // namespace corvane::gallery
