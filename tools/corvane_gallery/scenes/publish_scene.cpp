// The terminal view and the publish dialog: a 16-colour pattern with the bright colours and a
// block cursor, a selection, every phase of the dialog, the stop confirmation over the running
// dialog, the done panel with three links, and the toolbar's two publish buttons.

#include "app/cloud/cloud_publisher.h"
#include "app/ui/publish/publish_to_cloud_button.h"
#include "app/ui/publish/publish_to_cloud_dialog.h"
#include "app/ui/terminal/interactive_terminal_view.h"
#include "app/util/async.h"
#include "fakes/screens/fake_pty.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace corvane::gallery {
namespace {

using test::scriptedRun;

// Written as a terminal program sends it: "\r\n" moves to the first column as well as to the next
// line. The selection scene counts columns in this text, so a change in its second or third line
// moves what is selected.
const QByteArray kPublishOutput = "\x1b[1mVellmarch Cloud\x1b[0m\r\n"
                                  "\x1b[32m✓\x1b[0m Signed in as maker@example.com\r\n"
                                  "\x1b[36m?\x1b[0m Project id: \x1b[1mdemo\x1b[0m\r\n"
                                  "Uploading demo_app_server … \x1b[32mdone\x1b[0m\r\n";

// Builds two bands, each a line of labels in the foreground colours over a line of swatches in the
// matching backgrounds. The normal band uses codes 30–37 and 40–47, the bright one 90–97 and
// 100–107. For row 1 and i = 3 that is code 93, labelled colour 11, over background 103.
QByteArray colourPattern()
{
    QByteArray text = "\x1b[1mNormal and bright colours\x1b[0m\r\n";
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 8; ++i) {
            const int colour = (row ? 90 : 30) + i;
            text += "\x1b[" + QByteArray::number(colour) + "m colour " + QByteArray::number(row * 8 + i)
                + " \x1b[0m";
        }
        text += "\r\n";
        for (int i = 0; i < 8; ++i) {
            const int colour = (row ? 100 : 40) + i;
            // Spaces show nothing but their background. Ten of them are as wide as a label with a
            // one-digit number.
            text += "\x1b[" + QByteArray::number(colour) + "m          \x1b[0m";
        }
        text += "\r\n";
    }
    // The last line ends after "$ " with no line break, which leaves the cursor standing behind
    // the prompt.
    text += "\x1b[2mdim\x1b[0m \x1b[3mitalic\x1b[0m \x1b[4munderline\x1b[0m \x1b[7mreverse\x1b[0m "
            "\x1b[38;5;208m256-colour\x1b[0m \x1b[38;2;18;149;240mtrue colour\x1b[0m\r\n$ ";
    return text;
}

// The model is shared with the view, so it lives on after this function. The output is written
// once the view is attached, and is in the model by the time the page is returned; the selection
// scene relies on that.
QWidget* terminalPage(const ScreenContext& context, QByteArray output, bool focused)
{
    QWidget* page = themedPage(context, QSize(760, 230));
    auto model = std::make_shared<TerminalModel>();
    auto* view = new InteractiveTerminalView(model, false, focused);
    page->layout()->addWidget(view);
    page->layout()->setContentsMargins(12, 12, 12, 12);
    model->writeBytes(output);
    if (focused)
        view->setFocus();
    return page;
}

// Lets the scripted run reach its phase.
void settle(const std::shared_ptr<CloudPublishRun>& run, CloudPublishPhase phase)
{
    // Gives up after 200 passes, so a phase that never comes can't hang the gallery. It reports
    // nothing in that case, and the run is used in the phase it has reached. processEvents doesn't
    // wait for new events, so the limit counts passes, not time.
    for (int i = 0; i < 200 && run->phase() != phase; ++i)
        QCoreApplication::processEvents();
}

// Makes one temporary project folder on first use and keeps it until the program ends. The static
// initialiser writes the file only once, however many runs ask for the folder. The path is copied
// into a static of its own because a reference to it is returned.
const QString& serverFolder()
{
    static QTemporaryDir folder;
    static const bool written = [] {
        QFile file(folder.path() + QStringLiteral("/nimbrel.yaml"));
        return file.open(QIODevice::WriteOnly) && file.write("project:\n  projectId: demo\n") > 0;
    }();
    Q_UNUSED(written);
    static const QString path = folder.path();
    return path;
}

// Starts a scripted run and drives it to the wanted phase. Only the two ending phases get an exit
// code, made from a comparison: succeeded gives 0, failed gives 1. The others get none, so the
// command keeps running until it is stopped.
std::shared_ptr<CloudPublishRun> runIn(CloudPublishPhase phase)
{
    const bool ends = phase == CloudPublishPhase::succeeded || phase == CloudPublishPhase::failed;
    const std::optional<int> exitCode
        = !ends ? std::nullopt : std::optional<int>(phase == CloudPublishPhase::failed);
    auto run = scriptedRun(phase == CloudPublishPhase::succeeded ? serverFolder() : QDir::tempPath(),
        phase == CloudPublishPhase::failed
            ? kPublishOutput + "\x1b[31merror:\x1b[0m the upload was refused\r\n"
            : kPublishOutput,
        exitCode, phase == CloudPublishPhase::cancelled);
    // With an hour of grace, the wait after a stop can't run out while the scene is shown, so
    // cancelling stays cancelling. It is set before the run starts.
    run->cancelGrace = std::chrono::hours(1);
    run->start();
    settle(run, ends ? phase : CloudPublishPhase::running);
    // A stop is requested only after the run was given the chance to reach running. Both phases
    // take this path; they differ in the last argument of scriptedRun, which is true only for
    // cancelled.
    if (phase == CloudPublishPhase::cancelling || phase == CloudPublishPhase::cancelled) {
        embedder::startWithoutWaiting(run->cancel(), QStringLiteral("gallery"));
        settle(run, phase);
    }
    return run;
}

QWidget* dialogPage(const ScreenContext& context, CloudPublishPhase phase, bool confirming = false)
{
    QWidget* page = themedPage(context, QSize(820, phase == CloudPublishPhase::succeeded ? 400 : 680));
    auto* dialog = new PublishToCloudDialog(runIn(phase));
    page->layout()->setContentsMargins(20, 20, 20, 20);
    // The cast is unchecked and relies on themedPage giving a sized page a QVBoxLayout. Top
    // alignment and the stretch below keep the dialog at its own height instead of filling the
    // page.
    static_cast<QVBoxLayout*>(page->layout())->addWidget(dialog, 0, Qt::AlignTop);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    if (confirming) {
        // The question over the dialog, behind the kit's barrier tint.
        auto* barrier = new QWidget(page);
        // A plain widget paints its palette's window colour only with this set. The tint is black
        // at 0x1A, 26 of 255, or about a tenth.
        barrier->setAutoFillBackground(true);
        QPalette tint = barrier->palette();
        tint.setColor(QPalette::Window, QColor(0, 0, 0, 0x1A));
        barrier->setPalette(tint);
        // The barrier is outside the layout, so it is sized by hand from the page. As the newest
        // child it lies above the dialog.
        barrier->setGeometry(QRect(QPoint(0, 0), page->size()));
        auto* confirmation = new CancelPublishDialog(barrier);
        // The height follows from the fixed width, and both must be known before centring: on a
        // page 820 wide, x is (820 - 460) / 2 = 180.
        confirmation->setFixedSize(460, confirmation->heightForWidth(460));
        confirmation->move(
            (page->width() - confirmation->width()) / 2, (page->height() - confirmation->height()) / 2);
    }
    return page;
}

// The buttons need a publisher to refer to, but nothing is published in the gallery, so start()
// gives no run.
class IdlePublisher : public CloudPublisher {
public:
    std::shared_ptr<CloudPublishRun> start() override { return nullptr; }
};

const ScreenScene patternScene(QStringLiteral("terminal_pattern"),
    QStringLiteral("The terminal's 16 colours with the bright ones, styles and a block cursor"),
    [](const ScreenContext& context) { return terminalPage(context, colourPattern(), true); });

const ScreenScene selectionScene(QStringLiteral("terminal_selection"),
    QStringLiteral("A selection across two lines of the terminal"), [](const ScreenContext& context) {
        QWidget* page = terminalPage(context, kPublishOutput, false);
        page->findChild<InteractiveTerminalView*>()->select(1, 2, 2, 13);
        return page;
    });

const ScreenScene runningScene(QStringLiteral("publish_running"),
    QStringLiteral("The publish dialog while the command runs"),
    [](const ScreenContext& context) { return dialogPage(context, CloudPublishPhase::running); });

const ScreenScene cancellingScene(QStringLiteral("publish_cancelling"),
    QStringLiteral("The publish dialog while the command is being stopped"),
    [](const ScreenContext& context) { return dialogPage(context, CloudPublishPhase::cancelling); });

const ScreenScene failedScene(QStringLiteral("publish_failed"),
    QStringLiteral("The publish dialog after a failure"),
    [](const ScreenContext& context) { return dialogPage(context, CloudPublishPhase::failed); });

const ScreenScene cancelledScene(QStringLiteral("publish_cancelled"),
    QStringLiteral("The publish dialog after the command was stopped"),
    [](const ScreenContext& context) { return dialogPage(context, CloudPublishPhase::cancelled); });

const ScreenScene doneScene(QStringLiteral("publish_done"),
    QStringLiteral("The publish dialog's done panel with three links"),
    [](const ScreenContext& context) { return dialogPage(context, CloudPublishPhase::succeeded); });

const ScreenScene confirmScene(QStringLiteral("publish_cancel_confirmation"),
    QStringLiteral("The stop confirmation over the running publish dialog"),
    [](const ScreenContext& context) { return dialogPage(context, CloudPublishPhase::running, true); });

const ScreenScene buttonsScene(QStringLiteral("publish_buttons"),
    QStringLiteral("The toolbar's publish button, full and compact"), [](const ScreenContext& context) {
        // Static because the buttons take it by reference and outlive this call.
        static IdlePublisher publisher;
        QWidget* page = themedPage(context, QSize(260, 60));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        row->addWidget(new PublishToCloudButton(publisher, false));
        row->addWidget(new PublishToCloudButton(publisher, true));
        row->addStretch(1);
        static_cast<QVBoxLayout*>(page->layout())->addLayout(row);
        return page;
    });

} // namespace
} // namespace corvane::gallery
