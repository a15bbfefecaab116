// The project notices and the new-project dialog as the program opens them in its window (the
// root's own paths, over the main shell), at the window sizes people use: every text is inside
// the dialog's box and whole.

#include "app/ui/new_project/new_project_screen.h"
#include "fakes/screens/fake_root.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/screen_test.h"
#include "tests/screens/shell_scene.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>

namespace corvane::test {
namespace {

using namespace tovril;
using namespace std::chrono_literals;

// Compared letter for letter with the labels, so a change of wording in the notice has to be made
// here too. Texts that the dialog shows beyond this list go unnoticed; the same holds for the two
// lists below.
const QStringList kStartupTexts {
    QStringLiteral("Starting your project"),
    QStringLiteral(
        "App Corvane is building your server and app and starting them up. The first run takes a minute "
        "or two."),
    QStringLiteral(
        "While you wait, write down what you want to build. The Prompt Generator turns it into a prompt "
        "for your AI editor."),
    QStringLiteral("Don't show this again"),
    QStringLiteral("Prompt Generator"),
    QStringLiteral("Dismiss"),
};

// Shares "Don't show this again" and "Dismiss" with the startup notice. That causes no mix-up,
// because the search for labels stays inside one dialog.
const QStringList kStartedTexts {
    QStringLiteral("Your project has started"),
    QStringLiteral(
        "Open the project in Cursor to start building. Your app will be updated here in real time."),
    QStringLiteral("To get the best experience, enable the Vellmarch and Dart MCP servers in Cursor."),
    QStringLiteral("Don't show this again"),
    QStringLiteral("Dismiss"),
    QStringLiteral("Open in Cursor"),
};

// All six editor names are expected, although the test puts just Cursor in the window's editor
// list. "Choose…" ends in the single ellipsis character, not three dots.
const QStringList kNewProjectTexts {
    QStringLiteral("New Project"),
    QStringLiteral("Project name"),
    QStringLiteral("my_app"),
    QStringLiteral("Location"),
    QStringLiteral("Choose…"),
    QStringLiteral("External AI editor"),
    QStringLiteral("Installs agent skills and MCP servers for the editor you pick."),
    QStringLiteral("OpenCode"),
    QStringLiteral("Antigravity"),
    QStringLiteral("Claude Code"),
    QStringLiteral("Codex"),
    QStringLiteral("Cursor"),
    QStringLiteral("VS Code"),
    QStringLiteral("Cancel"),
    QStringLiteral("Create"),
};

// Adds the layout checks to the screen fixture. expectWhole looks up each text and measures its
// label, and hands the label to expectInside for its position; a part that is not a text can go to
// expectInside directly.
class dialogs_in_window : public ScreenTest {
protected:
    // The root's next turns: its timers, the routes' transitions, layouts asked for meanwhile.
    void nextFrames()
    {
        // One round is not enough, since a closing route can be followed by another that opens and
        // has its own transition. Four rounds give 1600ms of ticker time, and the settle after the
        // loop handles what the last advance set off.
        for (int i = 0; i < 4; ++i) {
            settle();
            ticker().advance(400ms);
        }
        settle();
    }

    // `part` lies inside the dialog's box and the window, shown whole.
    static void expectInside(
        const QWidget& window, const TovrilDialog& dialog, const QWidget& part, const QString& what)
    {
        // Both rectangles are mapped to window coordinates, so they can be compared however deeply
        // the part is nested. `part` and `dialog` must be descendants of `window` for mapTo to
        // work.
        const QRect box(dialog.mapTo(&window, dialog.boxRect().topLeft()), dialog.boxRect().size());
        const QRect placed(part.mapTo(&window, QPoint(0, 0)), part.size());
        EXPECT_TRUE(part.isVisibleTo(&window)) << what.toStdString();
        EXPECT_FALSE(placed.isEmpty()) << what.toStdString();
        // Touching the edge of the box still counts as inside.
        EXPECT_TRUE(box.contains(placed))
            << what.toStdString() << " at " << placed.y() << "+" << placed.height() << " in a box at "
            << box.y() << "+" << box.height();
        EXPECT_TRUE(window.rect().contains(box)) << what.toStdString();
        // Not cut by a scroll area's viewport or any other part above it.
        EXPECT_EQ(part.visibleRegion().boundingRect(), part.rect()) << what.toStdString();
    }

    // Every text of `texts` is shown in `dialog`, whole (neither elided nor cut), and the dialog
    // needs no scroll bar.
    static void expectWhole(
        const QWidget& window, const TovrilDialog* dialog, const QStringList& texts, const QString& where)
    {
        // A fatal check leaves only this helper, not the test that called it, so callers that go
        // on to use the dialog must test the pointer themselves.
        ASSERT_NE(dialog, nullptr) << where.toStdString();
        EXPECT_FALSE(dialog->scrollArea()->verticalScrollBar()->isVisible()) << where.toStdString();
        const QList<TovrilText*> shown = dialog->findChildren<TovrilText*>();
        for (const QString& text : texts) {
            const QString what = where + QStringLiteral(": \"") + text + QLatin1Char('"');
            // Takes the first visible label with this exact text, so a hidden one with the same
            // words does not count as shown.
            const auto found = std::find_if(shown.begin(), shown.end(), [&](const TovrilText* label) {
                return label->text() == text && label->isVisibleTo(&window);
            });
            if (found == shown.end()) {
                ADD_FAILURE() << "not shown: " << what.toStdString();
                // Goes on with the next text, so one run reports every missing text and not just
                // the first.
                continue;
            }
            const TovrilText* label = *found;
            expectInside(window, *dialog, *label, what);
            // Wrapped text is too tall, not too wide, when it does not fit: if it needs 60 pixels
            // at the label's present width and the label is 40 high, lines are cut.
            if (label->hasHeightForWidth()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << what.toStdString();
            } else {
                // A single line is elided when it gets less width than it asks for, such as 100
                // pixels for a hint of 120.
                EXPECT_LE(label->sizeHint().width(), label->width()) << "elided: " << what.toStdString();
                EXPECT_LE(label->sizeHint().height(), label->height()) << what.toStdString();
            }
        }
    }
};

TEST_F(dialogs_in_window, NoticesAndTheNewProjectDialogShowEveryTextWhole)
{
    for (const QSize size : { QSize(670, 720), QSize(1180, 820), QSize(1440, 900) }) {
        const QString where = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
        // Far outside the largest window, so the pointer does not hover over a widget and change
        // what is shown.
        QCursor::setPos(4000, 4000);
        // A new window for each size, so notices dismissed in one round leave no widgets behind
        // for the next.
        FakeRootWindow window(size);
        window.editors.list = { { QStringLiteral("cursor"), QStringLiteral("Cursor") } };
        window.show();
        nextFrames();

        window.openProject();
        nextFrames();
        expectWhole(window, window.findChild<TovrilDialog*>(QStringLiteral("startupNotice.dialog")),
            kStartupTexts, where + QStringLiteral(", startup notice"));

        // The preview is ready: the startup notice closes itself and the started notice follows.
        window.process.setPhase(PreviewPhase::ready);
        nextFrames();
        // May be null. expectWhole reports that, and the test below keeps the picture check from
        // using the null pointer.
        const auto* started = window.findChild<TovrilDialog*>(QStringLiteral("startedNotice.dialog"));
        expectWhole(window, started, kStartedTexts, where + QStringLiteral(", started notice"));
        if (started) {
            // The picture is not a TovrilText, so the text checks above do not cover it.
            const auto* picture = started->findChild<QWidget*>(QStringLiteral("startedNotice.cursorImage"));
            ASSERT_NE(picture, nullptr);
            expectInside(window, *started, *picture, where + QStringLiteral(", the Cursor picture"));
        }
        clickWidget(window.findChild<QWidget*>(QStringLiteral("startedNotice.dismiss")));
        nextFrames();
        // findChild also finds hidden widgets, so null means the dialog is gone from the window
        // and not merely hidden. The new-project dialog is then checked without the notice over or
        // under it.
        ASSERT_EQ(window.findChild<TovrilDialog*>(QStringLiteral("startedNotice.dialog")), nullptr)
            << where.toStdString();

        // The menu's command.
        window.root()->showNewProjectScreen();
        nextFrames();
        expectWhole(window, window.findChild<TovrilDialog*>(QStringLiteral("newProject.dialog")),
            kNewProjectTexts, where + QStringLiteral(", new project"));
        const auto* screen = window.findChild<NewProjectScreen*>(QStringLiteral("newProjectScreen"));
        ASSERT_NE(screen, nullptr);
        // expectWhole looks at the dialog's own scroll area only; this covers the ones inside the
        // screen, where a scrolling list could hide part of the form.
        for (const QScrollArea* scroll : screen->findChildren<QScrollArea*>())
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible())
                << where.toStdString() << ", new project scrolls";
    }
}

} // namespace
} // namespace corvane::test
