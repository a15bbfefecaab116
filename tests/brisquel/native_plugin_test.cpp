/*
 * Loads real web pages in the native browser plug-in and checks what it answers and reports over
 * the method channel. The tests hold the client's end of the link: requests go out through call(),
 * which blocks until the reply, while calls the plug-in makes by itself reach the channel's
 * handler and collect in `events`. Creation answers before the page has loaded, so tests wait for
 * an event count or poll the page before relying on a document. Pages come from the base fixture's
 * loopback server. The moc include on the last line is needed by the Q_OBJECT class defined here.
 */
#include "tests/brisquel/browser_fixture.h"

#include "embedder/debug_log.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gmock/gmock.h>

namespace corvane::test {
namespace {

using embedder::MethodResult;
using embedder::Value;
using embedder::ValueList;
using embedder::ValueMap;

// The channel sits on link.app() and the base fixture's plug-in on link.host(), so each request
// really crosses the link. The base is constructed first, so the plug-in exists before the
// channel, and the channel is gone before the base destructor resets the plug-in.
class NativeBrowser : public BrowserFixture {
protected:
    NativeBrowser()
        : channel(link.app(), QStringLiteral("brisquel"))
    {
        // Installed in the constructor's body, when `events`, which is declared after `channel`,
        // has been constructed.
        channel.setMethodCallHandler(
            [this](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
                // Nothing clears the list, so counts add up over a whole test: the document after
                // a reload takes onLoadStart from 1 to 2.
                events.push_back(call);
                // Each call gets an empty success whatever its method, so none is left without a
                // reply.
                reply.success();
            });
    }

    MethodResult call(const QString& method, const Value& arguments = {})
    {
        // waitFor runs a nested event loop until the reply is in, so the plug-in's own calls can
        // be appended to `events` before this returns.
        return waitForTask(channel.call(method, arguments));
    }

    // The reply is a pair, the browser id at 0 and the handle in the view registry at 1. Only the
    // id is returned; plugin->view(id) leads to the widget when a test needs it.
    qint64 create(const QString& url)
    {
        const MethodResult created = call(QStringLiteral("create"), url);
        EXPECT_TRUE(created.isSuccess()) << created.debugText().toStdString();
        const ValueList& ids = created.value().toList();
        EXPECT_EQ(ids.size(), 2u);
        return ids.at(0).toInt();
    }

    int countEvents(const QString& method, qint64 browserId) const
    {
        int count = 0;
        // The comparison adds 0 or 1. The browserId test keeps browsers apart when one test opens
        // several.
        for (const embedder::MethodCall& event : events)
            count += event.method == method && event.arguments[u"browserId"] == Value(browserId);
        return count;
    }

    // A script that throws still counts as a successful call and gives an empty Value, as
    // undefined and null do. The expectation therefore catches a failing call, not failing page
    // code; tests that must tell null from a failure compare inside the page and expect true.
    Value evaluate(qint64 id, const QString& code)
    {
        const MethodResult result = call(QStringLiteral("evaluateJavascript"), ValueList { id, code });
        EXPECT_TRUE(result.isSuccess()) << code.toStdString() << ": " << result.debugText().toStdString();
        return result.value();
    }

    embedder::MethodChannel channel;
    std::vector<embedder::MethodCall> events;
};

// One browser goes through its whole life here, and the steps build on each other: the mark set by
// executeJavaScript must be gone after the reload, and the count after close must be back at zero.
TEST_F(NativeBrowser, AnswersTheMethodTableAndReportsEachNewDocument)
{
    const QString url = servePage("/app", "<html><head><title>App</title></head><body>app</body></html>");
    // Sent before the browser is created, so the page already loads with this user agent;
    // navigator.userAgent is read back below.
    EXPECT_TRUE(call(QStringLiteral("init"), QStringLiteral("AppCorvane/1.0 (Chromium CEF)")).isSuccess());
    const MethodResult created = call(QStringLiteral("create"), url);
    ASSERT_TRUE(created.isSuccess()) << created.debugText().toStdString();
    const qint64 id = created.value().toList().at(0).toInt();
    const qint64 handle = created.value().toList().at(1).toInt();
    // Ids start at 1, and each test builds its own plug-in, so the number does not depend on the
    // order in which tests run.
    EXPECT_EQ(id, 1);
    ASSERT_NE(views.view(handle), nullptr);
    // The registry finds the widget by handle and the plug-in by id; both must lead to the same
    // one.
    EXPECT_EQ(views.view(handle), plugin->view(id));

    // Load start is reported from inside the new document, with its address.
    ASSERT_TRUE(waitUntil([&] { return countEvents(QStringLiteral("onLoadEnd"), id) == 1; }, 60'000));
    ASSERT_EQ(countEvents(QStringLiteral("onLoadStart"), id), 1);
    for (const embedder::MethodCall& event : events) {
        if (event.method == QLatin1String("onLoadStart")) {
            EXPECT_EQ(event.arguments[u"urlId"], Value(url));
        }
    }
    EXPECT_EQ(evaluate(id, QStringLiteral("navigator.userAgent")), Value("AppCorvane/1.0 (Chromium CEF)"));

    // Results keep their kind on the way back.
    struct Case {
        const char* code;
        Value expected;
    };
    // Whole numbers, fractions, strings, lists and maps must arrive as such, while undefined, null
    // and a thrown error all collapse into the empty Value.
    const Case cases[] = {
        { "1 + 1 === 2", Value(true) },
        { "6 * 7", Value(42) },
        { "1.5", Value(1.5) },
        { "'text'", Value("text") },
        { "undefined", Value() },
        { "null", Value() },
        { "[1, 'a', false]", Value(ValueList { 1, "a", false }) },
        { "({ n: 2, s: 'b' })", Value(ValueMap { { "n", 2 }, { "s", "b" } }) },
        { "throw new Error('boom')", Value() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluate(id, QString::fromLatin1(c.code)), c.expected) << c.code;

    // Executing answers at once; what it did is visible to later calls in the same page.
    EXPECT_TRUE(call(QStringLiteral("executeJavaScript"), ValueList { id, QStringLiteral("window.mark = 7") })
                    .isSuccess());
    EXPECT_EQ(evaluate(id, QStringLiteral("window.mark")), Value(7));

    // A reload bypasses the cache (the page said it may be cached for an hour) and is a new
    // document, reported as such.
    const qsizetype requestsBefore = server.requests.size();
    EXPECT_TRUE(call(QStringLiteral("reloadIgnoreCache"), id).isSuccess());
    ASSERT_TRUE(waitUntil([&] { return countEvents(QStringLiteral("onLoadStart"), id) == 2; }, 30'000));
    ASSERT_GT(server.requests.size(), requestsBefore);
    EXPECT_THAT(server.requests.last().toStdString(), ::testing::HasSubstr("no-cache"));
    // A new document has a new window object, so the mark is gone. The comparison is made in the
    // page because an empty Value would also come from a script that failed.
    EXPECT_EQ(evaluate(id, QStringLiteral("window.mark === undefined")), Value(true));

    // Input travels to the widget directly; the calls are accepted and do nothing.
    EXPECT_TRUE(call(QStringLiteral("cursorMove"), ValueList { id, 3, 4 }).isSuccess());
    EXPECT_TRUE(call(QStringLiteral("noSuchMethod")).isNotImplemented());
    // Calls naming unknown browsers are harmless.
    EXPECT_TRUE(
        call(QStringLiteral("evaluateJavascript"), ValueList { 99, QStringLiteral("1") }).isSuccess());
    // The refused creation must not leave a browser behind either: the count of 0 after the close
    // below covers it.
    EXPECT_TRUE(call(QStringLiteral("create"), QStringLiteral("not a url")).isError());

    EXPECT_TRUE(call(QStringLiteral("close"), id).isSuccess());
    EXPECT_EQ(plugin->browserCount(), 0);
    EXPECT_EQ(views.view(handle), nullptr);
    // Closing the same id again still succeeds, so a caller need not track whether a close has
    // already gone out.
    EXPECT_TRUE(call(QStringLiteral("close"), id).isSuccess());
}

TEST_F(NativeBrowser, APageCannotForgeTheNewDocumentReport)
{
    // The page writes lines shaped like the document marker, as it loads and afterwards, with
    // and without something in the secret's place.
    const QString url = servePage("/forge",
        "<html><body><script>"
        "console.debug('\\u0001brisquel:doc-created:http://forged/');"
        "console.debug('\\u0001brisquel:doc-created:x:http://forged/');"
        "</script>forge</body></html>");
    // The doubled backslashes let the page's own script parser turn the escape into the control
    // character, so console.debug prints it as the first character of the line.
    const qint64 id = create(url);
    ASSERT_TRUE(waitUntil([&] { return countEvents(QStringLiteral("onLoadEnd"), id) == 1; }, 60'000));
    EXPECT_TRUE(call(QStringLiteral("executeJavaScript"),
        ValueList { id, QStringLiteral("console.debug('\\u0001brisquel:doc-created:later:http://forged/')") })
                    .isSuccess());
    // This round trip makes sure the script sent just before has run by the time the events are
    // counted.
    EXPECT_EQ(evaluate(id, QStringLiteral("1")), Value(1));

    EXPECT_EQ(countEvents(QStringLiteral("onLoadStart"), id), 1);
    for (const embedder::MethodCall& event : events) {
        if (event.method == QLatin1String("onLoadStart")) {
            EXPECT_EQ(event.arguments[u"urlId"], Value(url));
        }
    }
}

TEST_F(NativeBrowser, APagesAlertConfirmAndPromptNeverBlockTheApplication)
{
    // Any dialog modal over the application is seen, noted and closed, so that a blocked
    // application shows as a failure rather than a hang.
    QStringList modal;
    QTimer watch;
    // The timer keeps firing inside the nested event loop of a modal dialog, which is what lets it
    // close a dialog that is holding up the test.
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            modal << QString::fromLatin1(dialog->metaObject()->className());
            dialog->close();
        }
    });
    watch.start(20);
    // The capture has to be in place before the page is created, as the page starts its dialogs by
    // itself once loaded.
    embedder::DebugLogCapture log;
    const qint64 id = create(servePage("/dialogs",
        "<html><body>dialogs<script>setTimeout(function () {"
        "  for (var i = 0; i < 300; i++) alert('loop ' + i);"
        "  window.confirmed = confirm('Leave?');"
        "  window.prompted = prompt('Name?', 'kept');"
        "  window.done = true;"
        "}, 0);</script></body></html>"));
    plugin->view(id)->resize(200, 200);
    plugin->view(id)->show();

    // The page sets `done` after the last prompt returns, so reaching it shows that none of the
    // 302 dialog calls stayed blocked.
    ASSERT_TRUE(waitUntil(
        [&] { return evaluate(id, QStringLiteral("window.done === true")) == Value(true); }, 60'000));
    EXPECT_TRUE(modal.isEmpty()) << modal.join(QLatin1Char(' ')).toStdString();
    // The page gets the answers of a dismissed dialog: false from confirm and null from prompt,
    // not the offered default 'kept'.
    EXPECT_EQ(evaluate(id, QStringLiteral("window.confirmed")), Value(false));
    EXPECT_EQ(evaluate(id, QStringLiteral("window.prompted === null")), Value(true));
    // The count is exact, so an alert that went unlogged in the long loop would be noticed.
    EXPECT_EQ(log.lines().filter(QStringLiteral("asked for alert: loop ")).size(), 300);
    EXPECT_TRUE(log.contains(QStringLiteral("asked for confirm: Leave?")));
    EXPECT_TRUE(log.contains(QStringLiteral("asked for prompt: Name?")));
}

// Stands in for the desktop's handler of an address scheme.
class SchemeHandler : public QObject {
    Q_OBJECT
public:
    explicit SchemeHandler(QString scheme)
        : m_scheme(std::move(scheme))
    {
        // The slot is looked up by name through the meta-object, so renaming open() means changing
        // this string too.
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    // The registration holds for the whole process, so it is taken back here rather than left for
    // later tests.
    ~SchemeHandler() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

TEST_F(NativeBrowser, AClickedLinkCannotHandAnAddressToAnotherProgram)
{
    SchemeHandler handler(QStringLiteral("corvane-probe"));
    // The link fills the viewport and the body has no margin, so a click anywhere in the widget
    // hits it.
    const qint64 id = create(servePage("/scheme",
        "<html><body style='margin:0'>"
        "<a href='corvane-probe://run' onclick='window.clicked = true'"
        " style='display:block;width:100vw;height:100vh'>open</a></body></html>"));
    ASSERT_TRUE(waitUntil([&] { return countEvents(QStringLiteral("onLoadEnd"), id) == 1; }, 60'000));
    QWebEngineView* view = plugin->view(id);
    view->resize(300, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    // Once the page reports a width of 300, the link is laid out at the widget's size and the
    // point (150, 150) lies in its middle.
    ASSERT_TRUE(
        waitUntil([&] { return evaluate(id, QStringLiteral("window.innerWidth")) == Value(300); }, 30'000));

    int failedLoads = 0;
    // Connected after the first load has ended, so the page's own load is not counted; `!ok` adds
    // 1 for each failed one.
    QObject::connect(view->page(), &QWebEnginePage::loadFinished, view, [&](bool ok) { failedLoads += !ok; });
    // The widget takes input only once its first frame is up; the click is repeated until the
    // page has seen one.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The view passes its focus to an inner widget that takes the input. It is looked up
            // on each try, with the view itself as the fallback while there is none.
            QWidget* input = view->focusProxy() ? view->focusProxy() : view;
            QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(150, 150));
            return evaluate(id, QStringLiteral("window.clicked === true")) == Value(true);
        },
        30'000));
    // The refused hand-over ends as a failed load; a granted one reaches the handler.
    EXPECT_TRUE(waitUntil([&] { return failedLoads > 0 || !handler.opened.isEmpty(); }, 30'000));
    // The streamed message is evaluated only when the expectation fails, so first() is not called
    // on an empty list.
    EXPECT_TRUE(handler.opened.isEmpty()) << handler.opened.first().toString().toStdString();
}

TEST_F(NativeBrowser, LaysThePageOutAtTheLogicalSizeWhateverTheWidgetSize)
{
    const qint64 id = create(servePage("/size", "<html><body>size</body></html>"));
    ASSERT_TRUE(waitUntil([&] { return countEvents(QStringLiteral("onLoadEnd"), id) == 1; }, 60'000));
    QWebEngineView* view = plugin->view(id);
    view->resize(195, 422);
    view->show();
    // A size call of the wrong shape is answered and changes nothing.
    EXPECT_TRUE(call(QStringLiteral("setSize"), id).isSuccess());
    EXPECT_TRUE(call(QStringLiteral("setSize"), ValueList { id, 1.0 }).isSuccess());
    EXPECT_TRUE(call(QStringLiteral("setSize"), ValueList { id, 1.0, 390.0, 844.0 }).isSuccess());
    // The widget is 195 x 422 and the logical size 390 x 844, so both ratios give 0.5; the page
    // then sees 195 / 0.5 = 390 pixels.
    EXPECT_DOUBLE_EQ(view->page()->zoomFactor(), 0.5);
    EXPECT_TRUE(
        waitUntil([&] { return evaluate(id, QStringLiteral("window.innerWidth")) == Value(390); }, 30'000))
        << evaluate(id, QStringLiteral("window.innerWidth")).debugText().toStdString();

    // The widget growing keeps the page at its logical width.
    view->resize(390, 844);
    // No new setSize is sent: the plug-in keeps the logical size and works the zoom out again on
    // resize, 390 / 390 = 1.0. Left at 0.5, the page would become 780 wide.
    EXPECT_DOUBLE_EQ(view->page()->zoomFactor(), 1.0);
    EXPECT_TRUE(
        waitUntil([&] { return evaluate(id, QStringLiteral("window.innerWidth")) == Value(390); }, 30'000));
}

TEST_F(NativeBrowser, ClearingBrowsingDataEmptiesTheOriginsStorage)
{
    const QString url = servePage("/store", "<html><body>store</body></html>");
    const qint64 id = create(url);
    ASSERT_TRUE(waitUntil([&] { return countEvents(QStringLiteral("onLoadEnd"), id) == 1; }, 60'000));
    call(QStringLiteral("executeJavaScript"),
        ValueList { id,
            QStringLiteral("localStorage.setItem('k', 'v'); sessionStorage.setItem('s', 't');"
                           "document.cookie = 'c=1; max-age=3600';") });
    // One entry in each storage, 1 + 1 = 2. The cookie is polled for separately.
    ASSERT_EQ(evaluate(id, QStringLiteral("localStorage.length + sessionStorage.length")), Value(2));
    ASSERT_TRUE(waitUntil([&] { return evaluate(id, QStringLiteral("document.cookie")) == Value("c=1"); }));

    const QUrl page(url);
    // The origin is the scheme, host and port without the page's path; the port is taken from the
    // served address.
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(page.port());
    EXPECT_TRUE(call(QStringLiteral("clearBrowsingData"), ValueList { id, origin }).isSuccess());
    // Storage must be empty as soon as the call has answered, whereas the cookie is given time to
    // go.
    EXPECT_EQ(evaluate(id, QStringLiteral("localStorage.length + sessionStorage.length")), Value(0));
    EXPECT_TRUE(waitUntil([&] { return evaluate(id, QStringLiteral("document.cookie")) == Value(""); }))
        << evaluate(id, QStringLiteral("document.cookie")).debugText().toStdString();
}

TEST_F(NativeBrowser, QuitLeavesNoPageOrProfileAlive)
{
    call(QStringLiteral("init"), QStringLiteral("AppCorvane/1.0 (Chromium CEF)"));
    create(servePage("/a", "<html><body>a</body></html>"));
    const qint64 second = create(servePage("/b", "<html><body>b</body></html>"));
    // A QPointer turns null when its object is destroyed, so these can be tested after quit, when
    // a plain pointer would dangle.
    QPointer<QWebEngineProfile> profile = plugin->profile();
    QPointer<QWebEnginePage> page = plugin->view(second)->page();
    QPointer<QWebEngineView> view = plugin->view(second);
    ASSERT_TRUE(profile && page && view);

    // There is no wait between this reply and the checks: page, view and profile must be gone by
    // the time quit answers.
    EXPECT_TRUE(call(QStringLiteral("quit")).isSuccess());
    EXPECT_FALSE(profile);
    EXPECT_FALSE(page);
    EXPECT_FALSE(view);
    EXPECT_EQ(plugin->browserCount(), 0);
    EXPECT_EQ(views.count(), 0);

    // A later start brings the engine back with a fresh profile.
    const qint64 again = create(servePage("/c", "<html><body>c</body></html>"));
    EXPECT_NE(plugin->profile(), nullptr);
    // Ids go on counting after a quit, so an id from before it does not name a new browser.
    EXPECT_GT(again, second);
}

} // namespace
} // namespace corvane::test

#include "native_plugin_test.moc"
