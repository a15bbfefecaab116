/*
 * Drives both ends of a method channel inside one process: a MessengerLink supplies a host and an
 * app messenger, and a MethodChannel on either side turns calls into messages and back. Delivery
 * is queued, so the event loop has to turn before an answer exists, which is why results are read
 * after callAndWait, waitUntil or QCoro::waitFor. Later tests lend a widget through
 * NativeViewRegistry and take an Engine through start, failed start and exit. A started engine
 * sets the process-wide AppBinding, so its state can carry over from one test to the next.
 */
#include "embedder/engine.h"
#include "embedder/method_channel.h"

#include "tests/embedder/call_and_wait.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace embedder;
using corvane::test::callAndWait;
using corvane::test::waitUntil;

namespace {

// Both ends must be built with the same name to reach each other; the malformed-reply test uses a
// second name so that its raw handler stays apart from this channel.
const QString kChannel = QStringLiteral("test/echo");

// Answers "echo" with its arguments, "fail" with an error, anything else not implemented.
void installEcho(MethodChannel& channel)
{
    // Success and error both carry the arguments back, so a caller can check that a value survived
    // the trip there and the trip home: calling "fail" with 7 must return 7 as the error's
    // details.
    channel.setMethodCallHandler([](const MethodCall& call, const MethodReply& reply) {
        if (call.method == QLatin1String("echo"))
            reply.success(call.arguments);
        else if (call.method == QLatin1String("fail"))
            reply.error(QStringLiteral("bad"), QStringLiteral("It failed."), call.arguments);
        else
            reply.notImplemented();
    });
}

} // namespace

TEST(MethodChannel, AllThreeReplyKindsInBothDirections)
{
    MessengerLink link;
    // The link is kept for both rounds while the channels are rebuilt with their roles swapped, so
    // the second round also shows that the first left nothing behind that disturbs the opposite
    // direction.
    for (bool hostCalls : { true, false }) {
        SCOPED_TRACE(hostCalls ? "host to app" : "app to host");
        MethodChannel caller(hostCalls ? link.host() : link.app(), kChannel);
        MethodChannel callee(hostCalls ? link.app() : link.host(), kChannel);
        installEcho(callee);
        const Value args(ValueMap { { "n", 1.0 }, { "list", ValueList { 1, "x" } } });
        EXPECT_EQ(callAndWait(caller, QStringLiteral("echo"), args), MethodResult::success(args));
        EXPECT_EQ(callAndWait(caller, QStringLiteral("fail"), 7),
            MethodResult::error(QStringLiteral("bad"), QStringLiteral("It failed."), Value(7)));
        EXPECT_EQ(callAndWait(caller, QStringLiteral("other")), MethodResult::notImplemented());
        // The same "echo" call succeeded a few lines earlier, so the removed handler is the sole
        // reason for the different answer.
        callee.clearMethodCallHandler();
        EXPECT_EQ(callAndWait(caller, QStringLiteral("echo"), args), MethodResult::notImplemented())
            << "a channel without a handler answers like an unknown method";
    }
}

TEST(MethodChannel, DeliveryIsQueuedAndInOrder)
{
    MessengerLink link;
    MethodChannel hostSide(link.host(), kChannel);
    MethodChannel appSide(link.app(), kChannel);
    QStringList received;
    appSide.setMethodCallHandler([&](const MethodCall& call, const MethodReply& reply) {
        received.append(call.arguments.toString());
        reply.success(call.arguments);
    });
    QStringList replies;
    for (int i = 0; i < 20; ++i) {
        hostSide.invokeMethod(QStringLiteral("m"), QString::number(i),
            [&](MethodResult r) { replies.append(r.value().toString()); });
    }
    // This check has to come before waitUntil: twenty calls have been sent by now, but the loop
    // has not run since, so a delivery made directly from invokeMethod would show up here.
    EXPECT_TRUE(received.isEmpty()) << "never delivered inside the sender's call";
    // Waiting for the replies is enough for both lists, because a reply is sent from the handler
    // after it has recorded the call.
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 20; }));
    QStringList expected;
    for (int i = 0; i < 20; ++i)
        expected.append(QString::number(i));
    EXPECT_EQ(received, expected);
    EXPECT_EQ(replies, expected);
}

TEST(MethodChannel, ReplyMayComeLaterAndOnlyOnce)
{
    MessengerLink link;
    MethodChannel hostSide(link.host(), kChannel);
    MethodChannel appSide(link.app(), kChannel);
    std::optional<MethodReply> held;
    // Copying the reply keeps the call open after the handler returns. Without the copy the call
    // would be answered as not implemented, as the test after this one shows.
    appSide.setMethodCallHandler([&](const MethodCall&, const MethodReply& reply) { held = reply; });
    std::optional<MethodResult> result;
    hostSide.invokeMethod(QStringLiteral("slow"), {}, [&](MethodResult r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }));
    // Gives a premature answer the chance to arrive before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.has_value());

    held->success(QStringLiteral("first"));
    // The call was already answered on the line above, so this second answer must have no effect
    // and the caller sees "first".
    held->error(QStringLiteral("late"));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, MethodResult::success(Value("first")));
}

TEST(MethodChannel, AReplyDroppedUnansweredBecomesNotImplemented)
{
    MessengerLink link;
    MethodChannel hostSide(link.host(), kChannel);
    MethodChannel appSide(link.app(), kChannel);
    // Neither answers nor keeps a copy of the reply. Letting go of it must still produce an
    // answer, otherwise the caller would wait forever for a handler that forgot.
    appSide.setMethodCallHandler([](const MethodCall&, const MethodReply&) {});
    EXPECT_EQ(callAndWait(hostSide, QStringLiteral("forgotten")), MethodResult::notImplemented());
}

// Outside the coroutine: GCC 12 destroys braced-list temporaries in a coroutine twice.
Value listOf(const QString& text) { return Value(ValueList { text }); }

TEST(MethodChannel, AsyncHandlerMapsItsFailures)
{
    MessengerLink link;
    MethodChannel hostSide(link.host(), kChannel);
    MethodChannel appSide(link.app(), kChannel);
    // The call is taken by value because the coroutine suspends before reading it: a by-value
    // parameter lives in the coroutine frame, while a reference could dangle by the time the timer
    // fires.
    appSide.setAsyncMethodCallHandler([](MethodCall call) -> QCoro::Task<Value> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer; // answer after a later loop turn
        // Three kinds of exception leave the handler and must reach the caller differently: a
        // PlatformException keeps its code and message, a MissingPluginException becomes not
        // implemented, and another standard exception becomes code "error" with its what() text as
        // the message.
        if (call.method == QLatin1String("platform"))
            throw PlatformException(QStringLiteral("post_failed"), QStringLiteral("No server."));
        if (call.method == QLatin1String("missing"))
            throw MissingPluginException(QStringLiteral("No handler for missing"));
        if (call.method == QLatin1String("other"))
            throw std::runtime_error("type error");
        co_return listOf(call.method);
    });
    EXPECT_EQ(callAndWait(hostSide, QStringLiteral("ok")), MethodResult::success(Value(ValueList { "ok" })));
    EXPECT_EQ(callAndWait(hostSide, QStringLiteral("platform")),
        MethodResult::error(QStringLiteral("post_failed"), QStringLiteral("No server.")));
    EXPECT_EQ(callAndWait(hostSide, QStringLiteral("missing")), MethodResult::notImplemented());
    EXPECT_EQ(callAndWait(hostSide, QStringLiteral("other")),
        MethodResult::error(QStringLiteral("error"), QStringLiteral("type error")));
}

TEST(MethodChannel, CoroutineCallCompletesWithTheReply)
{
    MessengerLink link;
    MethodChannel hostSide(link.host(), kChannel);
    MethodChannel appSide(link.app(), kChannel);
    installEcho(hostSide);
    // waitFor runs an event loop until the task finishes, which the queued call and its reply both
    // depend on. Here the host holds the handler and the app calls.
    const MethodResult result = QCoro::waitFor(appSide.call(QStringLiteral("echo"), 42));
    EXPECT_EQ(result, MethodResult::success(Value(42)));
}

TEST(MethodChannel, MalformedMessagesAreAnsweredWithAnErrorOnBothSides)
{
    MessengerLink link;
    MethodChannel appSide(link.app(), kChannel);
    bool handlerRan = false;
    appSide.setMethodCallHandler([&](const MethodCall&, const MethodReply& reply) {
        handlerRan = true;
        reply.success();
    });
    // Three ways to break a call: a name that claims four bytes but has three, a type tag that
    // does not exist, and a complete call "a" with null arguments followed by one byte too many.
    for (const QByteArray& garbage : { QByteArray::fromHex("070473686f"), QByteArray::fromHex("63"),
             QByteArray::fromHex("070161"
                                 "00"
                                 "ff") }) {
        std::optional<MethodResult> result;
        // Sends the raw bytes through the messenger, since a MethodChannel would encode a
        // well-formed call. The reply is therefore raw too and has to be decoded by hand.
        link.host().send(kChannel, garbage,
            [&](const QByteArray& reply) { result = StandardMethodCodec::decodeEnvelope(reply); });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_TRUE(result->isError()) << garbage.toHex().constData();
        EXPECT_EQ(result->error().code, QStringLiteral("malformed_call"));
        EXPECT_TRUE(result->error().message.value_or(QString()).startsWith(QStringLiteral("Malformed")));
    }
    // Decoding fails before the handler is reached, so a handler never sees a half-read call.
    EXPECT_FALSE(handlerRan);

    // A peer that answers with broken bytes reaches the caller as an error, not a crash.
    link.host().setMessageHandler(
        QStringLiteral("test/liar"), [](const QByteArray&, const BinaryReply& reply) {
            // A success envelope whose string announces a four-byte size that is not there. The
            // code "malformed_reply" tells the caller that the answer was unreadable, as opposed
            // to "malformed_call" for the request.
            reply.send(QByteArray::fromHex("00"
                                           "07ff"));
        });
    MethodChannel liar(link.app(), QStringLiteral("test/liar"));
    const MethodResult result = callAndWait(liar, QStringLiteral("anything"));
    EXPECT_TRUE(result.isError());
    EXPECT_EQ(result.error().code, QStringLiteral("malformed_reply"));
}

TEST(MethodChannel, ResultValueOrThrowRaisesTheRightFailure)
{
    EXPECT_EQ(resultValueOrThrow(MethodResult::success(3), "m", "c"), Value(3));
    try {
        (void)resultValueOrThrow(
            MethodResult::error(QStringLiteral("auth_failed"), QStringLiteral("No.")), "m", "c");
        // Reached when nothing was thrown; without it a missing exception would let the test pass.
        ADD_FAILURE();
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.info().code, QStringLiteral("auth_failed"));
        EXPECT_EQ(e.info().message, QStringLiteral("No."));
    }
    try {
        (void)resultValueOrThrow(MethodResult::notImplemented(), "show", "x/notifications");
        ADD_FAILURE();
    } catch (const MissingPluginException& e) {
        // The method and channel names passed in as the second and third arguments end up in this
        // text.
        EXPECT_EQ(e.message(),
            QStringLiteral("No implementation found for method show on channel x/notifications"));
    }
}

TEST(NativeViewRegistry, EmbedsARegisteredWidgetAndGivesItBack)
{
    NativeViewRegistry registry;
    auto* native = new QLabel(QStringLiteral("native"));
    const qint64 handle = registry.registerView(native);
    EXPECT_EQ(handle, 1);
    // Handles count up from 1, and registering a null widget still uses one up.
    EXPECT_EQ(registry.registerView(nullptr), 2);
    {
        // The inner scope destroys the host while the registry and the widget live on, which is
        // what the checks after it depend on.
        NativeViewHost host(registry);
        host.resize(300, 200);
        host.show();
        // An unknown handle is refused and leaves the host empty.
        EXPECT_FALSE(host.setHandle(99));
        EXPECT_EQ(host.embedded(), nullptr);
        ASSERT_TRUE(host.setHandle(handle));
        EXPECT_EQ(native->parentWidget(), &host);
        host.resize(320, 240);
        QCoreApplication::processEvents();
        EXPECT_EQ(native->size(), QSize(320, 240));
    }
    // A QWidget deletes its children, so the host must release the embedded widget before it goes.
    // Otherwise the `delete native` at the end would free it a second time.
    EXPECT_EQ(native->parentWidget(), nullptr) << "the native half still owns its widget";
    EXPECT_TRUE(registry.unregisterView(handle));
    EXPECT_EQ(registry.view(handle), nullptr);
    auto* gone = new QLabel;
    const qint64 goneHandle = registry.registerView(gone);
    // Deleted without being unregistered: the registry has to notice and return null instead of a
    // dangling pointer.
    delete gone;
    EXPECT_EQ(registry.view(goneHandle), nullptr);
    delete native;
}

namespace {

// The entry is a plain function pointer and cannot capture, so its calls are counted in a global
// that a test resets before relying on it.
int g_entryCalls = 0;
int testEntry(EngineContext* context)
{
    ++g_entryCalls;
    // Compared before `container` is read, because the fields of the context can be relied on only
    // when both sides agree on its version.
    if (context->abiVersion != kEngineAbiVersion)
        return 2;
    // Adding the label to the layout makes it a child of the container, which is how the test
    // finds it and who deletes it.
    context->container->layout()->addWidget(new QLabel(QStringLiteral("root")));
    return 0;
}

} // namespace

TEST(Engine, StartsAnEntryInsideTheContainerAndBindsTheApplicationSide)
{
    Engine engine;
    g_entryCalls = 0;
    ASSERT_TRUE(engine.runEntry(&testEntry));
    EXPECT_EQ(g_entryCalls, 1);
    EXPECT_TRUE(engine.isRunning());
    // Addresses are compared: the application side must use this engine's own messenger and
    // registry, not equal ones.
    EXPECT_EQ(AppBinding::messenger(), &engine.link().app());
    EXPECT_EQ(AppBinding::views(), &engine.views());
    auto labels = engine.container()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), QStringLiteral("root"));
    EXPECT_FALSE(engine.runEntry(&testEntry)) << "started once";
}

TEST(Engine, AMissingLibraryIsShownAndReported)
{
    Engine engine;
    corvane::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("libnothing.so"));
    EXPECT_FALSE(engine.run(path));
    EXPECT_FALSE(engine.isRunning());
    EXPECT_TRUE(engine.errorString().contains(path)) << engine.errorString().toStdString();
    // The failure is visible to the user as well as to the caller: a label with this object name
    // sits in the container and shows the same text as errorString().
    auto* label = engine.container()->findChild<QLabel*>(QStringLiteral("engineError"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), engine.errorString());
}

TEST(Engine, ALibraryWithoutTheEntryPointIsRefused)
{
    Engine engine;
    // This library exists, unlike the one in the previous test, so loading gets as far as looking
    // up the entry point.
    const QString path = QStringLiteral(CORVANE_BIN_DIR "/libembedder.so");
    EXPECT_FALSE(engine.run(path));
    EXPECT_EQ(engine.errorString(),
        QStringLiteral("The application library %1 has no entry point corvane_engine_start.").arg(path));
}

TEST(Engine, ExitIsApprovedOnlyWhenTheApplicationAllowsIt)
{
    Engine engine;
    ASSERT_TRUE(engine.runEntry(&testEntry));
    QSignalSpy approved(&engine, &Engine::exitApproved);

    int handlerRuns = 0;
    // Captured by reference, so changing it between the two requests changes what the same handler
    // answers.
    ExitResponse answer = ExitResponse::cancel;
    setExitRequestHandler([&]() -> QCoro::Task<ExitResponse> {
        ++handlerRuns;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer; // the teardown takes a while
        co_return answer;
    });
    EXPECT_EQ(QCoro::waitFor(exitApplication()), ExitResponse::cancel);
    // Lets a wrongly queued approval arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(approved.count(), 0);

    answer = ExitResponse::exit;
    EXPECT_EQ(QCoro::waitFor(exitApplication()), ExitResponse::exit);
    // The caller's task may finish before the host has emitted its signal, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return approved.count() == 1; }));
    EXPECT_EQ(handlerRuns, 2);
    // The handler refers to locals of this test and is stored outside it, so it has to be removed
    // before they go out of scope.
    setExitRequestHandler({});
}

TEST(Engine, ExitWithoutAHostFails)
{
    // Clears what an earlier engine test may have bound, so that there is no messenger to ask.
    AppBinding::install(nullptr, nullptr);
    // waitFor would never return from a failing task; catch inside the coroutine instead.
    auto attempt = []() -> QCoro::Task<bool> {
        try {
            co_await exitApplication();
        } catch (const MissingPluginException&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_TRUE(QCoro::waitFor(attempt()));
}
