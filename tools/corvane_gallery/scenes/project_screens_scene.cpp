// The start page (empty, five recents with one hovered, an open error, a low window), the
// about dialog, the new-project screen in its states and the two project notices.

#include "app/ui/new_project/new_project_screen.h"
#include "app/ui/shell/about_dialog.h"
#include "app/ui/start/start_page.h"
#include "app/util/async.h"
#include "fakes/screens/fake_projects.h"
#include "fakes/screens/fake_root.h"
#include "packages/tovril/src/foundation/ticker.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/input.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane::gallery {
namespace {

using namespace tovril;

// A fake that lives as long as the page it is shown in.
template <class Fake> Fake* ownedBy(QWidget* page)
{
    // The fake gets no Qt parent, so it need not be a QObject; the page's destroyed signal deletes
    // it instead. Nothing else may delete it, or it would be freed twice.
    auto* fake = new Fake;
    QObject::connect(page, &QObject::destroyed, [fake] { delete fake; });
    return fake;
}

// The session is filled before the StartPage is built, so the page finds its recents and error
// from the start. The same fake is passed twice, once by reference and once as a pointer. A
// negative index means that no tile is hovered.
QWidget* startPage(const ScreenContext& context, QStringList recents, std::optional<QString> error,
    QSize size, int hovered = -1)
{
    QWidget* page = themedPage(context, size);
    auto* session = ownedBy<test::FakeRecentProjects>(page);
    session->set(std::move(recents), std::move(error));
    page->layout()->addWidget(new StartPage(*session, session, [] {}));
    if (hovered >= 0) {
        // A hover needs tiles that exist and are laid out. The page is therefore shown without
        // appearing on screen, and pending events are run before the tile is looked up.
        page->setAttribute(Qt::WA_DontShowOnScreen, true);
        page->show();
        QApplication::processEvents();
        // Tiles are found by object name, with an index from zero: 1 looks for "start.recent.1",
        // the second project. If there is no such tile, the page is returned without a hover.
        if (auto* tile
            = page->findChild<RecentProjectTile*>(QStringLiteral("start.recent.%1").arg(hovered))) {
            // A made-up enter event stands in for the mouse. sendEvent delivers it before
            // returning, so it can live on the stack.
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QApplication::sendEvent(tile, &enter);
        }
    }
    return page;
}

// The order counts, since scenes pick from this list by position: index 1 is field_notes, and
// mid(0, 1) keeps only shop. The third path is long on purpose, to be cut in its row.
const QStringList kRecents {
    QDir::homePath() + QStringLiteral("/code/shop"),
    QDir::homePath() + QStringLiteral("/code/field_notes"),
    QStringLiteral(
        "/srv/projects/a_project_whose_name_is_far_too_long_for_one_row_of_the_recent_projects_list"),
    QDir::homePath() + QStringLiteral("/code/weather"),
    QDir::homePath() + QStringLiteral("/work/booking"),
};

const ScreenScene startEmpty(QStringLiteral("start_page_empty"),
    QStringLiteral("The start page without recents"),
    [](const ScreenContext& context) { return startPage(context, {}, std::nullopt, QSize(900, 640)); });
const ScreenScene startRecents(QStringLiteral("start_page_recents"),
    QStringLiteral("Five recent projects, the second hovered, one cut"), [](const ScreenContext& context) {
        return startPage(context, kRecents, std::nullopt, QSize(900, 760), 1);
    });
const ScreenScene startError(QStringLiteral("start_page_error"),
    QStringLiteral("A folder that holds no project"), [](const ScreenContext& context) {
        // One recent is kept and hovered, so the error text and a highlighted tile are seen
        // together.
        return startPage(context, kRecents.mid(0, 1),
            QStringLiteral(
                "Not a Vellmarch project. Open a folder with a pubspec that depends on vellmarch."),
            QSize(900, 640), 0);
    });
// The same five recents as in the 760-high scene, on a page only 480 high, so that the content no
// longer fits.
const ScreenScene startLow(QStringLiteral("start_page_low"), QStringLiteral("A low window: the hero scrolls"),
    [](const ScreenContext& context) { return startPage(context, kRecents, std::nullopt, QSize(720, 480)); });

const ScreenScene about(
    QStringLiteral("about_dialog"), QStringLiteral("The about dialog"), [](const ScreenContext& context) {
        return dialogPage(context, buildAboutAppCorvaneDialog(QStringLiteral("Version 0.1.0 (build 1)")));
    });

// The states newProject can bring the form to. They are reached through the dialog's own inputs
// and its create(), not by setting a look directly.
enum class NewProjectState { empty, invalid, filled, creating, failed };

QWidget* newProject(const ScreenContext& context, NewProjectState state)
{
    QWidget* page = themedPage(context, QSize(900, 760));
    // The view is shared with the screen, since the local pointer ends with this function. The
    // suggested folder is set before the screen is built from it.
    auto view = std::make_shared<test::FakeNewProjectView>();
    view->suggested = QDir::homePath() + QStringLiteral("/code");
    // The landing look is replaced by the dark one for the screen's theme; other looks pass
    // unchanged. The page around it still gets the look from the context.
    auto* screen = new NewProjectScreen(
        view, themeForLook(context.look == AppLook::landing ? AppLook::dark : context.look));
    page->layout()->addWidget(screen);
    NewProjectDialog* dialog = screen->dialog();
    switch (state) {
    case NewProjectState::empty:
        break;
    case NewProjectState::invalid:
        dialog->nameInput()->setText(QStringLiteral("1shop"));
        break;
    case NewProjectState::filled:
        dialog->nameInput()->setText(QStringLiteral("shop"));
        dialog->setIde(IdeIntegration::cursor);
        break;
    case NewProjectState::creating:
        dialog->nameInput()->setText(QStringLiteral("shop"));
        dialog->setIde(IdeIntegration::claude);
        // The hold is set before create() starts, so the creation stays unfinished while the scene
        // is shown. The progress line comes after the start, when there is a creation for it to
        // belong to.
        view->held.hold = true;
        startWithoutWaiting(dialog->create());
        view->progress(QStringLiteral("Configuring preview…"));
        break;
    case NewProjectState::failed:
        dialog->nameInput()->setText(QStringLiteral("shop"));
        dialog->setIde(IdeIntegration::vscode);
        // The failure has to be in place before create() runs into it. Its last argument is the
        // folder left behind, the suggested folder plus the name typed above: "/code" and "shop"
        // under the home directory.
        view->failure = ProjectCreationException(QStringLiteral("Could not fetch the project's packages."),
            QStringLiteral("Because shop_flutter depends on vellmarch_flutter 3.1.0 which doesn't match any "
                           "versions, version solving failed."),
            QStringLiteral("full output"), QDir::homePath() + QStringLiteral("/code/shop"));
        startWithoutWaiting(dialog->create());
        break;
    }
    return page;
}

const ScreenScene newEmpty(QStringLiteral("new_project_empty"), QStringLiteral("The new-project form, empty"),
    [](const ScreenContext& context) { return newProject(context, NewProjectState::empty); });
const ScreenScene newInvalid(QStringLiteral("new_project_invalid"),
    QStringLiteral("A name starting with a digit"),
    [](const ScreenContext& context) { return newProject(context, NewProjectState::invalid); });
const ScreenScene newFilled(QStringLiteral("new_project_filled"),
    QStringLiteral("A valid name and an editor"),
    [](const ScreenContext& context) { return newProject(context, NewProjectState::filled); });
const ScreenScene newCreating(QStringLiteral("new_project_creating"),
    QStringLiteral("Creating, with a progress line"),
    [](const ScreenContext& context) { return newProject(context, NewProjectState::creating); });
const ScreenScene newFailed(QStringLiteral("new_project_failed"),
    QStringLiteral("A failure that left the folder: banner and Open Anyway"),
    [](const ScreenContext& context) { return newProject(context, NewProjectState::failed); });

// The program's window at a size people use, its root over the main shell, with the dialogs
// opened through the root's own paths.
constexpr QSize kWindow(1180, 820);

// Only the light look gives the light mode. Anything else, the landing look included, becomes
// dark.
tovril::ThemeMode modeForLook(AppLook look)
{
    return look == AppLook::light ? tovril::ThemeMode::light : tovril::ThemeMode::dark;
}

// The window once a project was opened: the startup notice on top.
test::FakeRootWindow* openedProject(const ScreenContext& context, std::vector<ExternalEditor> editors = {})
{
    // The editors are listed before the project opens, so they are already known when the notices
    // are built. The window has no parent and belongs to the caller.
    auto* window = new test::FakeRootWindow(kWindow, modeForLook(context.look));
    window->editors.list = std::move(editors);
    window->openProject();
    return window;
}

// The window after the preview became ready: the started notice follows the startup notice.
class StartedWindow final : public test::FakeRootWindow {
public:
    // Repeats the steps of openedProject in a constructor, because the window itself has to keep
    // the scheduled call that follows. That call comes after 400,000 microseconds, or 0.4 s, and
    // moves the preview to ready.
    StartedWindow(const ScreenContext& context, std::vector<ExternalEditor> editors)
        : FakeRootWindow(kWindow, modeForLook(context.look))
    {
        this->editors.list = std::move(editors);
        openProject();
        // Once the startup notice has come in, as the runner would report it.
        m_ready = Ticker::instance().schedule(
            Microseconds(400'000), [this] { process.setPhase(PreviewPhase::ready); });
    }

private:
    // The scheduled call captures this window and uses the base class's process. As a member of
    // the derived class, the handle is destroyed before that base part is.
    std::unique_ptr<TickerHandle> m_ready;
};

// The return type is written out because the lambda would otherwise return a FakeRootWindow
// pointer instead of the QWidget pointer the other builders give.
const ScreenScene startupNotice(QStringLiteral("startup_notice"),
    QStringLiteral("The project startup notice, as the window shows it once a project opens"),
    [](const ScreenContext& context) -> QWidget* { return openedProject(context); });
const ScreenScene startedCursor(QStringLiteral("started_notice_cursor"),
    QStringLiteral("The started notice with Cursor featured: the MCP tip"),
    [](const ScreenContext& context) -> QWidget* {
        return new StartedWindow(
            context, { ExternalEditor { QStringLiteral("cursor"), QStringLiteral("Cursor") } });
    });
// An empty editor list is the only difference from the Cursor scene.
const ScreenScene startedNone(QStringLiteral("started_notice_plain"),
    QStringLiteral("The started notice without an installed editor"),
    [](const ScreenContext& context) -> QWidget* { return new StartedWindow(context, {}); });
const ScreenScene newFromMenu(QStringLiteral("new_project_window"),
    QStringLiteral("The new-project screen opened by the menu's command in the window"),
    [](const ScreenContext& context) -> QWidget* {
        auto* window = new test::FakeRootWindow(kWindow, modeForLook(context.look));
        // The command runs from the event loop, after the window has been returned to the caller,
        // and is dropped if the window is destroyed first. No project is opened here, so the
        // startup notice of openedProject has no part in this scene.
        QTimer::singleShot(0, window, [window] { window->root()->showNewProjectScreen(); });
        return window;
    });

} // namespace
} // namespace corvane::gallery
