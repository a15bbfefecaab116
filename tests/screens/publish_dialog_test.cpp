/*
 * Runs shell scripts as publish commands and checks the dialog around them, from the toolbar
 * button to the end of the run. The button asks ScriptPublisher for a run, the dialog shows that
 * run, and the tests follow it through `publisher.current`. What is on screen is read back by
 * object name with shown() and labelOf(), while waitFor() and showsOutput() wait for a process
 * that works in its own time. Set `script` or `unavailable` before openDialog() or a retry,
 * because they are read when the command is made.
 */
#include "app/cloud/cloud_publish_run.h"
#include "app/cloud/cloud_publisher.h"
#include "app/ui/publish/publish_to_cloud_button.h"
#include "app/ui/publish/publish_to_cloud_dialog.h"
#include "app/ui/terminal/interactive_terminal_view.h"
#include "app/widgets/themed.h"
#include "tests/screens/app_scene.h"
#include "tests/screens/screen_test.h"
#include "tests/support/test_support.h"

#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/text.h"

#include <QVBoxLayout>

namespace corvane {

using namespace corvane::test;
using namespace tovril;

namespace {

// Starts runs of a shell script in a temporary server folder, as the controller starts the
// framework's command: the run in progress is returned while it is busy.
class ScriptPublisher : public CloudPublisher {
public:
    // Read when the command is made, not when the run is created. Changing it before a retry
    // therefore gives the same run a different script.
    QString script;
    // When set, making the command throws with this sentence, so the run fails without a process.
    std::optional<QString> unavailable;
    // Counts the runs created here. A retry starts the existing run again and does not raise it.
    int starts = 0;
    std::shared_ptr<CloudPublishRun> current;
    // Kept for the whole test, so a file written by one run is still there for the next.
    TempDir server;

    std::shared_ptr<CloudPublishRun> start() override
    {
        // A run that is running or cancelling is handed back, so opening the dialog again joins
        // it. After success, failure or cancellation a new run is made instead.
        if (current
            && (current->phase() == CloudPublishPhase::running
                || current->phase() == CloudPublishPhase::cancelling))
            return current;
        ++starts;
        // Captures `this` and no copies, so the publisher has to outlive the run.
        auto run = std::make_shared<CloudPublishRun>([this]() -> QCoro::Task<CloudPublishCommand> {
            if (unavailable)
                throw CloudPublishUnavailable(*unavailable);
            // The script is passed to sh -c, which lets a test set prompts, output and exit code
            // in one string.
            co_return CloudPublishCommand { QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script },
                server.path(),
                EnvMap { { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin") },
                    { QStringLiteral("TERM"), QStringLiteral("xterm-256color") } } };
        });
        // Set before start(), so whatever reacts to the start already finds this run in `current`.
        current = run;
        run->start();
        return run;
    }
};

// Prompts without a line break, reads one line and writes it to the file as the project id. The
// doubled backslashes leave \n for the shell's printf to turn into line breaks. With the answer
// "demo" the second line of the file is "  projectId: demo", and the dialog then ends with "Done —
// demo".
const QString kAsks = QStringLiteral(
    "printf 'Project id? '; read id; printf 'project:\\n  projectId: %s\\n' \"$id\" > nimbrel.yaml");
// The description expected both while the command runs and while it is being stopped.
const QString kSentence
    = QStringLiteral("This runs vellmarch cloud launch for your project. The first time, it sets up a "
                     "Vellmarch Cloud project; after that, it deploys your latest code. Answer its "
                     "questions in the terminal below.");

// Tries the widget itself first, as a sentence and then as a text, and after that the first text
// inside it. A missing widget and one without text give different markers, so a failed comparison
// tells the two apart.
QString labelOf(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("<none>");
    if (auto* sentence = qobject_cast<const CommandSentence*>(widget))
        return sentence->plainText();
    if (auto* text = qobject_cast<const TovrilText*>(widget))
        return text->text();
    if (auto* text = widget->findChild<TovrilText*>())
        return text->text();
    return QStringLiteral("<no text>");
}

} // namespace

class publish_dialog : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. An empty result counts as success.
    static void SetUpTestSuite() { ASSERT_TRUE(tovril::ensureKitFonts().isEmpty()); }

    void SetUp() override
    {
        scene = std::make_unique<AppScene>([this] {
            auto* home = new QWidget;
            auto* layout = new QVBoxLayout(home);
            // `false` asks for the full button with its text; the compact one has a test of its
            // own. Addresses opened from the dialog end up in `opened`.
            button = new PublishToCloudButton(publisher, false, [this](const QUrl& url) { opened << url; });
            // The alignment and the stretch below keep the button at its own size in the top left
            // corner.
            layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
            layout->addStretch(1);
            return home;
        });
    }
    void TearDown() override
    {
        // Ends a command that is still going while the publisher and the scene exist, and waits
        // until it has stopped. `current` is null in a test that opened no dialog.
        if (publisher.current && publisher.current->phase() == CloudPublishPhase::running)
            QCoro::waitFor(publisher.current->stop());
        scene.reset();
    }

    template <class T = QWidget> T* find(const QString& name) const
    {
        // Searches from the app widget, so dialogs are found as well as the button on the home
        // page.
        return scene->app->findChild<T*>(name);
    }

    // Moves the pointer over a button, then clicks it.
    void press(const QString& name)
    {
        auto* button = find<TovrilButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseMove(button->body());
        QTest::mouseClick(button->body(), Qt::LeftButton);
        scene->settle();
    }

    void openDialog()
    {
        // The press makes the publisher start a run or hand back the one in progress, so
        // `publisher.current` is set from here on.
        press(QStringLiteral("toolbar.publish.button"));
        dialog = find<PublishToCloudDialog>(QStringLiteral("publish.dialog"));
        ASSERT_NE(dialog, nullptr);
    }

    void waitFor(CloudPublishPhase phase)
    {
        // Events are handled during the wait, for up to 20 seconds, and a timeout prints the phase
        // that was reached. settle() then lets the dialog catch up with the new phase before it is
        // read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return publisher.current->phase() == phase; }, 20000))
            << toString(publisher.current->phase()).toStdString();
        scene->settle();
    }

    // Title, description and each action's text with its state, as shown.
    QStringList shown()
    {
        QStringList parts { labelOf(find(QStringLiteral("publish.title"))),
            labelOf(find(QStringLiteral("publish.description"))) };
        // Buttons that do not exist are left out, so comparing the whole list also proves that no
        // other of these four is there. A disabled one reads "publish.cancel=Stopping…
        // (disabled)".
        for (const char* name : { "publish.cancel", "publish.close", "publish.retry", "publish.done" }) {
            if (auto* button = find<TovrilButton>(QLatin1String(name)))
                parts << QLatin1String(name) + QLatin1Char('=') + labelOf(button)
                        + (button->args().enabled ? QString() : QStringLiteral(" (disabled)"));
        }
        return parts;
    }

    // Waits until the dialog's terminal shows `text`.
    bool showsOutput(const QString& text)
    {
        return QTest::qWaitFor(
            [&] {
                // The rows are joined with nothing between them, so a text that wraps at the end
                // of a row is still found. No terminal yet counts as not shown and the wait goes
                // on.
                return dialog->terminalView() && dialog->terminalView()->screenText().join("").contains(text);
            },
            20000);
    }

    // Counted by type under the app widget, so a second question opened on top of the first would
    // give 2.
    int confirmations() const { return int(scene->app->findChildren<CancelPublishDialog*>().size()); }

    // Declared before `scene`, so it is destroyed after the button and the dialog that use it.
    ScriptPublisher publisher;
    std::unique_ptr<AppScene> scene;
    PublishToCloudButton* button = nullptr;
    // Set again at each opening. The QPointer turns null when the dialog is destroyed.
    QPointer<PublishToCloudDialog> dialog;
    QList<QUrl> opened;
};

TEST_F(publish_dialog, EveryPhaseShowsItsTitleDescriptionAndActions)
{
    const QString title = QStringLiteral("Publish to Vellmarch Cloud");
    // Running, then answered: success with links.
    publisher.script = kAsks;
    openDialog();
    EXPECT_EQ(shown(), (QStringList { title, kSentence, QStringLiteral("publish.cancel=Cancel") }));
    // Waits for the prompt before typing, so that the answer goes to a command that has got as far
    // as asking.
    ASSERT_TRUE(showsOutput(QStringLiteral("Project id?")));
    EXPECT_TRUE(dialog->terminalView()->hasFocus());
    QTest::keyClicks(dialog->terminalView(), QStringLiteral("demo"));
    QTest::keyClick(dialog->terminalView(), Qt::Key_Return);
    waitFor(CloudPublishPhase::succeeded);
    EXPECT_EQ(shown(),
        (QStringList { QStringLiteral("Published to Vellmarch Cloud"),
            QStringLiteral("Your project is deployed and running on Vellmarch Cloud."),
            QStringLiteral("publish.done=Done") }));
    EXPECT_EQ(labelOf(find(QStringLiteral("publish.doneText"))), QStringLiteral("Done — demo"));
    press(QStringLiteral("publish.done"));
    EXPECT_EQ(find(QStringLiteral("publish.dialog")), nullptr);

    // Failure with an exit code.
    publisher.script = QStringLiteral("echo oops; exit 1");
    // The earlier run has ended, so this opening creates a new one, which takes the script set
    // just above.
    openDialog();
    waitFor(CloudPublishPhase::failed);
    EXPECT_EQ(shown(),
        (QStringList { title, QStringLiteral("Publishing did not finish."),
            QStringLiteral("publish.close=Close"), QStringLiteral("publish.retry=Try again") }));
    EXPECT_EQ(labelOf(find(QStringLiteral("publish.bannerText"))),
        QStringLiteral("vellmarch cloud launch stopped with exit code 1. The output below says why."));
    // The output stays readable after the end, but there is no command left to type to.
    EXPECT_TRUE(dialog->terminalView()->isReadOnly());
    press(QStringLiteral("publish.close"));

    // Failure with the run's own sentence.
    publisher.unavailable = QStringLiteral("The framework's tool is not installed.");
    openDialog();
    waitFor(CloudPublishPhase::failed);
    EXPECT_EQ(labelOf(find(QStringLiteral("publish.bannerText"))),
        QStringLiteral("The framework's tool is not installed."));
    press(QStringLiteral("publish.close"));
    // Cleared before the next opening, because it is checked ahead of the script and would make
    // that run fail too.
    publisher.unavailable.reset();

    // Cancelling lasts while the command ignores the interrupt; then cancelled.
    publisher.script = QStringLiteral("trap '' INT; echo waiting; read x");
    openDialog();
    // Long enough that the run does not leave the cancelling phase by itself while the test looks
    // at it. The stop() further down ends it.
    publisher.current->cancelGrace = std::chrono::minutes(5);
    // The script prints this after setting its trap, so once the text is seen the interrupt is
    // sure to be ignored.
    ASSERT_TRUE(showsOutput(QStringLiteral("waiting")));
    press(QStringLiteral("publish.cancel"));
    press(QStringLiteral("cancelPublish.stop"));
    EXPECT_EQ(publisher.current->phase(), CloudPublishPhase::cancelling);
    // Stopping changes the button alone: the title and the description stay as they were while
    // running.
    EXPECT_EQ(
        shown(), (QStringList { title, kSentence, QStringLiteral("publish.cancel=Stopping… (disabled)") }));
    QCoro::waitFor(publisher.current->stop());
    waitFor(CloudPublishPhase::cancelled);
    EXPECT_EQ(shown(),
        (QStringList { title, QStringLiteral("Publishing was cancelled."),
            QStringLiteral("publish.close=Close"), QStringLiteral("publish.retry=Try again") }));
    EXPECT_EQ(labelOf(find(QStringLiteral("publish.bannerText"))),
        QStringLiteral("Anything already set up on Vellmarch Cloud stays there. Try again to pick up where "
                       "it stopped."));
}

TEST_F(publish_dialog, StopConfirmationRules)
{
    // The command ignores the interrupt, so the run stays in cancelling until it is killed.
    publisher.script = QStringLiteral("trap '' INT; echo waiting; read x");
    openDialog();
    publisher.current->cancelGrace = std::chrono::minutes(5);
    ASSERT_TRUE(showsOutput(QStringLiteral("waiting")));

    // "Keep going" gives the terminal the focus back; the command goes on.
    press(QStringLiteral("publish.cancel"));
    EXPECT_EQ(confirmations(), 1);
    press(QStringLiteral("cancelPublish.keepGoing"));
    // The question has to be gone before the focus is checked, since it would hold the focus
    // itself.
    EXPECT_EQ(confirmations(), 0);
    EXPECT_EQ(publisher.current->phase(), CloudPublishPhase::running);
    EXPECT_TRUE(dialog->terminalView()->hasFocus());

    // A close request while running is refused and asks; another refused request while the
    // question shows opens no second one.
    EXPECT_FALSE(scene->navigator()->maybePop());
    scene->settle();
    EXPECT_EQ(confirmations(), 1);
    // Asks the dialog directly, because the question is now the top route and maybePop() would be
    // addressed to that.
    EXPECT_FALSE(dialog->allowClose());
    scene->settle();
    EXPECT_EQ(confirmations(), 1);
    // Dismissing the question (Escape) is "no".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    scene->settle();
    EXPECT_EQ(confirmations(), 0);
    EXPECT_TRUE(dialog->terminalView()->hasFocus());
    EXPECT_EQ(publisher.current->phase(), CloudPublishPhase::running);

    // "Stop" cancels; while cancelling a close request is refused and asks nothing.
    press(QStringLiteral("publish.cancel"));
    press(QStringLiteral("cancelPublish.stop"));
    // The phase changes as soon as the stop is confirmed, although the command is still alive.
    EXPECT_EQ(publisher.current->phase(), CloudPublishPhase::cancelling);
    EXPECT_FALSE(scene->navigator()->maybePop());
    scene->settle();
    EXPECT_EQ(confirmations(), 0);
    EXPECT_NE(find(QStringLiteral("publish.dialog")), nullptr);
    // Ends the command that ignores the interrupt, so the wait below does not depend on the five
    // minutes of grace.
    QCoro::waitFor(publisher.current->stop());
    waitFor(CloudPublishPhase::cancelled);
    // After the end a close request closes the dialog.
    EXPECT_TRUE(scene->navigator()->maybePop());
    scene->settle();
    EXPECT_EQ(find(QStringLiteral("publish.dialog")), nullptr);
}

TEST_F(publish_dialog, TryAgainGivesAFreshFocusedTerminalAndTheButtonResumesARun)
{
    publisher.script = QStringLiteral("echo first; exit 3");
    openDialog();
    waitFor(CloudPublishPhase::failed);
    // A QPointer, because the retry may destroy this view before it is compared with the new one.
    QPointer<InteractiveTerminalView> before = dialog->terminalView();
    EXPECT_TRUE(before->screenText().join("").contains("first"));

    // The same run goes again, now waiting for input.
    publisher.script = QStringLiteral("echo second; read x");
    // The retry asks for the command again, which is how the same run comes to use the new script.
    press(QStringLiteral("publish.retry"));
    EXPECT_EQ(publisher.current->phase(), CloudPublishPhase::running);
    scene->settle();
    InteractiveTerminalView* after = dialog->terminalView();
    ASSERT_NE(after, nullptr);
    // If the old view has been destroyed, `before` is null, and the check still holds because
    // `after` is not.
    EXPECT_NE(after, before.data());
    // The new terminal starts empty and does not carry over the output of the failed attempt.
    EXPECT_FALSE(after->screenText().join("").contains("first"));
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(after->isReadOnly());

    // With the dialog gone while the run goes on, the button shows that same run again.
    const std::shared_ptr<CloudPublishRun> run = publisher.current;
    // removeRoute() takes the dialog away without asking it, whereas maybePop() is refused while
    // the command runs.
    scene->navigator()->removeRoute(scene->navigator()->currentRoute());
    scene->settle();
    EXPECT_EQ(find(QStringLiteral("publish.dialog")), nullptr);
    openDialog();
    EXPECT_EQ(dialog->run(), run);
    // Still one: the retry went through the run itself, and the second opening got the current run
    // back.
    EXPECT_EQ(publisher.starts, 1);
}

TEST_F(publish_dialog, LinksOnlyForAValidProjectId)
{
    struct Row {
        const char* id;
        QStringList expected;
    };
    // A plain lower-case id gives a link for each of the three names. One with a dot, a slash and
    // a question mark, or with a capital letter, gives a bare "Done" and no links, so such text
    // does not get into an address.
    const Row rows[] = {
        { "demo",
            { QStringLiteral("Done — demo"), QStringLiteral("Web https://demo.vellmarch.cloud"),
                QStringLiteral("API https://demo.api.vellmarch.cloud"),
                QStringLiteral("Perspexa https://demo.perspexa.vellmarch.cloud") } },
        { "evil.example/x?", { QStringLiteral("Done") } },
        { "Upper", { QStringLiteral("Done") } },
    };
    for (const Row& row : rows) {
        auto* panel = new PublishDonePanel(CloudProjectLinks::forProject(QString::fromUtf8(row.id)),
            [this](const QUrl& url) { opened << url; });
        QStringList seen { labelOf(panel->findChild<QWidget*>(QStringLiteral("publish.doneText"))) };
        // The rows are looked up in this order and missing ones are skipped, so an id without
        // links leaves just the first text in `seen`.
        for (const char* name : { "web", "api", "perspexa" }) {
            if (auto* link
                = panel->findChild<PublishLinkRow*>(QStringLiteral("publish.link.") + QLatin1String(name)))
                seen << labelOf(link) + QLatin1Char(' ') + link->uri().toString();
        }
        EXPECT_EQ(seen, row.expected) << row.id;
        // The panel was made without a parent, so the test deletes it. A failed EXPECT does not
        // leave the loop, and this line is still reached.
        delete panel;
    }

    // Through the dialog: the link opens its address.
    publisher.script = QStringLiteral("printf 'project:\\n  projectId: demo\\n' > nimbrel.yaml");
    openDialog();
    // This script writes the file without asking, so the run succeeds with no input.
    waitFor(CloudPublishPhase::succeeded);
    auto* web = find<PublishLinkRow>(QStringLiteral("publish.link.web"));
    ASSERT_NE(web, nullptr);
    auto* link = web->findChild<TovrilButton*>();
    QTest::mouseMove(link->body());
    QTest::mouseClick(link->body(), Qt::LeftButton);
    // Compares the whole list, so the click must have opened this one address and nothing else.
    EXPECT_EQ(opened, (QList<QUrl> { QUrl(QStringLiteral("https://demo.vellmarch.cloud")) }));
}

TEST_F(publish_dialog, CompactButtonIsAnIconWithTooltipAndLabel)
{
    // Built outside the scene and without a parent, so it is deleted below and a search under the
    // app widget does not find it.
    auto* compact = new PublishToCloudButton(publisher, true);
    auto* icon = compact->findChild<TovrilIconButton*>();
    ASSERT_NE(icon, nullptr);
    // The label is optional; a missing one becomes an empty string and fails the comparison
    // instead of being read while absent.
    EXPECT_EQ(icon->iconArgs().semanticsLabel.value_or(QString()), QStringLiteral("Publish to Cloud"));
    EXPECT_EQ(tooltipOf(icon), QStringLiteral("Publish to Cloud"));
    EXPECT_EQ(icon->iconArgs().width.value_or(0), 34);
    delete compact;
    // The full button from SetUp shows as text the same words that the icon carries in its tooltip
    // and its label.
    EXPECT_EQ(labelOf(find(QStringLiteral("toolbar.publish.button"))), QStringLiteral("Publish to Cloud"));
}

} // namespace corvane
