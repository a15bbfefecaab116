/*
 * Exercises ProjectSession, which opens project folders, keeps the recent projects and the folder
 * for new ones in preferences, and announces changes through the changed signal. Projects are real
 * folders in a TempDir. Each test drives the session's coroutines to their end with test::finish
 * or QCoro::waitFor, then compares the session's state with the stored preferences and with the
 * signals a QSignalSpy has counted. A spy counts only from its construction, so where it is built
 * decides which signals belong to the expected number.
 */
#include "app/session/project_session.h"

#include "app/util/failure.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTimer>

using namespace corvane;
using corvane::test::TempDir;

namespace {

const QByteArray kServerPubspec = "name: shop_server\ndependencies:\n  vellmarch: ^3.0.0\n";

class ProjectSessionTest : public ::testing::Test {
protected:
    // A project folder whose server package sits in a direct subfolder.
    QString makeProject(const QString& name)
    {
        root.write(name + "/" + name + "_server/pubspec.yaml", kServerPubspec);
        return root.file(name);
    }

    // Runs the open to its end. A Failure thrown inside the coroutine comes out of this call,
    // which the unreadable pubspec test relies on.
    void open(ProjectSession& session, const QString& path) { test::finish(session.openPath(path)); }

    TempDir root;
    // Shared with the session, so a test can seed values before loading and read back what was
    // saved. GoogleTest builds a new fixture for each test, so nothing carries over.
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
};

} // namespace

TEST_F(ProjectSessionTest, AcceptsAFolderWhoseSubfolderDependsOnTheFramework)
{
    ProjectSession session(preferences);
    QSignalSpy changed(&session, &ChangeNotifier::changed);
    const QString project = makeProject("shop");

    // The trailing slash must be gone from the stored path, or one folder could be listed twice
    // under two spellings.
    open(session, project + "/");

    EXPECT_EQ(session.projectPath(), project);
    EXPECT_FALSE(session.openError());
    EXPECT_EQ(session.recents(), QStringList { project });
    EXPECT_EQ(preferences->getStringList("recent_projects"), QStringList { project });
    // The path and the recents change together under a single signal.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ProjectSessionTest, PubspecLinesThatMakeAPackage)
{
    struct Case {
        const char* pubspec;
        bool accepted;
    };
    // The dependency is recognised by its line, not by its section: a top-level key counts, as do
    // a tab indent and a space before the colon. The suffixes _client and _cli are accepted but
    // _test is not, so a mere prefix match would be too wide. Letter case matters, and a commented
    // line does not count.
    const Case cases[] = {
        { "dependencies:\n  vellmarch: ^3.0.0\n", true },
        { "dependencies:\n\tvellmarch_client:\n    path: ../x\n", true },
        { "dev_dependencies:\n  vellmarch_cli : any\n", true },
        { "vellmarch: 1\n", true },
        { "dependencies:\n  vellmarch_test: any\n", false },
        { "dependencies:\n  # vellmarch: any\n", false },
        { "dependencies:\n  Vellmarch: any\n", false },
        { "name: other\n", false },
    };
    for (const Case& c : cases) {
        TempDir folder;
        folder.write("pubspec.yaml", c.pubspec);
        EXPECT_EQ(ProjectSession::isVellmarchPackage(folder.path()), c.accepted) << c.pubspec;
    }
}

TEST_F(ProjectSessionTest, TheServerFolderItselfCanBeOpened)
{
    ProjectSession session(preferences);
    const QString project = makeProject("shop");
    // The opened folder stays the project path; the session does not move up to the parent that
    // contains it.
    open(session, project + "/shop_server");
    EXPECT_EQ(session.projectPath(), project + "/shop_server");
}

TEST_F(ProjectSessionTest, FailedOpenKeepsTheOpenProjectAndNextOpenClearsTheError)
{
    ProjectSession session(preferences);
    QSignalSpy changed(&session, &ChangeNotifier::changed);
    const QString project = makeProject("shop");
    root.write("plain/pubspec.yaml", "name: plain\n");
    root.write("deep/a/b/pubspec.yaml", kServerPubspec);
    open(session, project);

    // Three ways to fail: a pubspec without the framework, a valid package too deep (deep/a/b is
    // two levels down, and only direct subfolders are searched), and a folder that does not exist.
    for (const QString& bad : { root.file("plain"), root.file("deep"), root.file("missing") }) {
        open(session, bad);
        EXPECT_EQ(session.projectPath(), project) << bad.toStdString();
        EXPECT_EQ(session.openError(), ProjectSession::kNotAProjectMessage);
        EXPECT_EQ(session.recents(), QStringList { project });
    }
    // One signal for the good open and one for each of the three failures, even though the error
    // text stays the same between them.
    EXPECT_EQ(changed.count(), 4);

    // Opening the project that is already open still has to clear the error.
    open(session, project);
    EXPECT_FALSE(session.openError());
}

TEST_F(ProjectSessionTest, LinkedSubfolderDoesNotMakeAProject)
{
    ProjectSession session(preferences);
    // The link target is a valid server package, so the link itself is the only reason for the
    // refusal below.
    const QString elsewhere = makeProject("elsewhere");
    QDir().mkpath(root.file("linked"));
    ASSERT_TRUE(QFile::link(elsewhere + "/elsewhere_server", root.file("linked/server")));
    open(session, root.file("linked"));
    EXPECT_FALSE(session.projectPath());
    EXPECT_EQ(session.openError(), ProjectSession::kNotAProjectMessage);
}

TEST_F(ProjectSessionTest, UnreadablePubspecEndsOpenWithAFailureAndNoNotification)
{
    ProjectSession session(preferences);
    const QString project = makeProject("shop");
    open(session, project);
    // A folder where the pubspec belongs cannot be read, whoever runs the test.
    QDir().mkpath(root.file("broken/server/pubspec.yaml"));
    // Built after the good open, so the expected count of 0 covers the broken folder alone. A
    // folder that is no project sets openError and notifies; an unreadable pubspec throws a
    // Failure instead and leaves the open project as it was.
    QSignalSpy changed(&session, &ChangeNotifier::changed);
    try {
        open(session, root.file("broken"));
        FAIL() << "expected a failure";
    } catch (const Failure& error) {
        EXPECT_TRUE(error.message().contains(root.file("broken/server/pubspec.yaml")))
            << error.message().toStdString();
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(session.projectPath(), project);

    // A pipe in place of the pubspec is unreadable at once, not a read that waits for a writer.
    const QString fifo = test::makeFifo(root, "piped/server/pubspec.yaml");
    // Filled inside the callback, where the Failure is caught, so that the text can be compared
    // once the helper has returned.
    QString failure;
    EXPECT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] {
        try {
            (void)ProjectSession::isVellmarchPackage(root.file("piped/server"));
        } catch (const Failure& error) {
            failure = error.message();
        }
    }));
    EXPECT_EQ(failure, QStringLiteral("Could not read %1: it is not a regular file").arg(fifo));
}

TEST_F(ProjectSessionTest, PreferenceWritesThatFailReachTheCaller)
{
    // A file where the settings folder should be: nobody can save there.
    root.write("blocker", "");
    // The parent of this path is a regular file, so the settings folder cannot be created,
    // whatever rights the user has.
    const QString settingsFile = root.file("blocker/settings.ini");
    ProjectSession session(std::make_shared<SettingsPreferences>(settingsFile));
    QSignalSpy changed(&session, &ChangeNotifier::changed);
    const QString project = makeProject("shop");

    // Takes the task by value and moves it on, since a QCoro task cannot be copied.
    const auto failureOf
        = [](QCoro::Task<> task) { return QString::fromStdString(test::failureOf(std::move(task))); };
    // The project opens, and whoever opened it learns that it is not remembered.
    EXPECT_TRUE(failureOf(session.openPath(project)).contains(settingsFile));
    // A failed save undoes nothing: the path, the recents and the signal are the same as after a
    // successful open.
    EXPECT_EQ(session.projectPath(), project);
    EXPECT_EQ(session.recents(), QStringList { project });
    EXPECT_EQ(changed.count(), 1);

    EXPECT_TRUE(failureOf(session.clearRecents()).contains(settingsFile));
    // Clearing behaves alike: the list in memory is empty and announced although the write failed.
    EXPECT_TRUE(session.recents().isEmpty());
    EXPECT_EQ(changed.count(), 2);

    EXPECT_TRUE(failureOf(session.setNewProjectDirectory(root.path())).contains(settingsFile));
}

TEST_F(ProjectSessionTest, RecentsAreNewestFirstWithoutDuplicatesAndAtMostFive)
{
    ProjectSession session(preferences);
    QStringList projects;
    // Six projects for a list of five. Index i holds p(i+1), so projects[0] is p1 and projects[5]
    // is p6.
    for (int i = 1; i <= 6; ++i)
        projects << makeProject(QStringLiteral("p%1").arg(i));
    for (int i = 0; i < 5; ++i)
        open(session, projects[i]);
    EXPECT_EQ(
        session.recents(), (QStringList { projects[4], projects[3], projects[2], projects[1], projects[0] }));

    // p3 is already listed, so it moves to the front and the other four keep their order.
    open(session, projects[2]);
    EXPECT_EQ(
        session.recents(), (QStringList { projects[2], projects[4], projects[3], projects[1], projects[0] }));

    // p6 is new to a full list, so the oldest entry, p1, drops out.
    open(session, projects[5]);
    EXPECT_EQ(
        session.recents(), (QStringList { projects[5], projects[2], projects[4], projects[3], projects[1] }));
    EXPECT_EQ(preferences->getStringList("recent_projects"), session.recents());
}

TEST_F(ProjectSessionTest, WindowsHostComparesRecentsWithoutLetterCase)
{
    // Windows rules over this machine's paths.
    ProjectSession session(preferences,
        HostPlatform(
            HostOs::windows, std::make_shared<PathContext>(PathContext::Style::Posix, QDir::currentPath())));
    // The folders exist on this machine in both spellings, as they would on a Windows drive.
    const QString lower = makeProject("shop");
    const QString upper = makeProject("SHOP");
    preferences->setStringList("recent_projects", { lower });
    QCoro::waitFor(session.loadRecents());
    // Under Windows rules both spellings are one folder, so the list keeps one entry, in the
    // spelling opened last.
    open(session, upper);
    EXPECT_EQ(session.recents(), QStringList { upper });

    // Reads the list the first session saved, which holds only the upper-case spelling. Under
    // Linux rules the lower-case one is another folder and is added in front.
    ProjectSession posix(preferences, HostPlatform(HostOs::linux));
    QCoro::waitFor(posix.loadRecents());
    open(posix, lower);
    EXPECT_EQ(posix.recents(), (QStringList { lower, upper }));
}

TEST_F(ProjectSessionTest, RecentsSurviveARestartAndMissingFoldersStayListed)
{
    const QString ini = root.file("prefs.ini");
    const QString kept = makeProject("kept");
    const QString gone = makeProject("gone");
    {
        // Scoped so that this session is gone before the second one starts; the ini file is the
        // only thing they share.
        ProjectSession first(std::make_shared<SettingsPreferences>(ini));
        open(first, kept);
        open(first, gone);
        QCoro::waitFor(first.setNewProjectDirectory(root.path()));
    }
    // Removed after it was saved as a recent, so loading meets an entry whose folder no longer
    // exists.
    QDir(gone).removeRecursively();

    ProjectSession second(std::make_shared<SettingsPreferences>(ini));
    QSignalSpy changed(&second, &ChangeNotifier::changed);
    QCoro::waitFor(second.loadRecents());
    // One signal covers both loaded values, the recents and the folder for new projects.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(second.recents(), (QStringList { gone, kept }));
    EXPECT_EQ(second.newProjectDirectory(), root.path());
    // Loading restores the lists but does not reopen a project.
    EXPECT_FALSE(second.projectPath());

    // Opening a recent whose folder is gone reports it and leaves the list alone.
    open(second, gone);
    EXPECT_EQ(second.openError(), ProjectSession::kNotAProjectMessage);
    EXPECT_EQ(second.recents(), (QStringList { gone, kept }));
}

TEST_F(ProjectSessionTest, LoadRecentsIgnoresWronglyTypedValues)
{
    // setRaw stores a number where a list is expected, and below a list where a string is
    // expected. Both must read as not set, and loading must not throw.
    preferences->setRaw("recent_projects", 42);
    preferences->setRaw("new_project_directory", QStringList { "a", "b" });
    ProjectSession session(preferences);
    QCoro::waitFor(session.loadRecents());
    EXPECT_TRUE(session.recents().isEmpty());
    EXPECT_FALSE(session.newProjectDirectory());
}

TEST_F(ProjectSessionTest, ClearRecentsWritesAndNotifiesOnlyWhenThereIsSomethingToClear)
{
    ProjectSession session(preferences);
    QSignalSpy changed(&session, &ChangeNotifier::changed);
    QCoro::waitFor(session.clearRecents());
    EXPECT_EQ(changed.count(), 0);
    // With nothing to clear the key is not written at all, which differs from the stored empty
    // list expected at the end.
    EXPECT_FALSE(preferences->getStringList("recent_projects"));

    open(session, makeProject("shop"));
    QCoro::waitFor(session.clearRecents());
    // One signal from the open and one from clearing; the first call added none.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(session.recents().isEmpty());
    EXPECT_EQ(preferences->getStringList("recent_projects"), QStringList());
}

TEST_F(ProjectSessionTest, CloseProjectClearsPathAndErrorOnlyWhenOpen)
{
    ProjectSession session(preferences);
    QSignalSpy changed(&session, &ChangeNotifier::changed);
    session.closeProject();
    EXPECT_EQ(changed.count(), 0);

    open(session, makeProject("shop"));
    // A failed open leaves the earlier project open with an error beside it, so the close below
    // has both to clear.
    open(session, root.file("missing"));
    session.closeProject();
    EXPECT_FALSE(session.projectPath());
    EXPECT_FALSE(session.openError());
    // The open, the failed open and the close give one signal each; closing with nothing open gave
    // none.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(ProjectSessionTest, SuggestedNewProjectDirectoryFallsBackInOrder)
{
    ProjectSession session(preferences);
    const QString home = root.file("home");
    QDir().mkpath(home);
    // Replaces the real environment, so the HOME of whoever runs the test plays no part.
    session.environment = [home] { return EnvMap { { "HOME", home } }; };

    // No folder chosen and no project opened yet, so the home folder is next in line.
    EXPECT_EQ(session.suggestedNewProjectDirectory(), home);

    const QString project = makeProject("shop");
    open(session, project);
    // The folder that contains the open project goes before home: the project is root/shop, so
    // root is suggested.
    EXPECT_EQ(session.suggestedNewProjectDirectory(), root.path());

    // A chosen folder that does not exist on disk is passed over, and the suggestion falls back to
    // the project's parent.
    QCoro::waitFor(session.setNewProjectDirectory(root.file("gone")));
    EXPECT_EQ(session.suggestedNewProjectDirectory(), root.path());

    const QString chosen = root.file("chosen");
    QDir().mkpath(chosen);
    QCoro::waitFor(session.setNewProjectDirectory(chosen));
    EXPECT_EQ(session.suggestedNewProjectDirectory(), chosen);
    EXPECT_EQ(preferences->getString("new_project_directory"), chosen);

    // Neither preferences, project nor HOME: the current directory is the last resort.
    ProjectSession bare(std::make_shared<MemoryPreferences>());
    bare.environment = [] { return EnvMap {}; };
    EXPECT_EQ(bare.suggestedNewProjectDirectory(), currentHost().path().current());
}

TEST_F(ProjectSessionTest, SetNewProjectDirectoryDoesNotNotify)
{
    ProjectSession session(preferences);
    QSignalSpy changed(&session, &ChangeNotifier::changed);
    QCoro::waitFor(session.setNewProjectDirectory(root.path()));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(session.newProjectDirectory(), root.path());
}

TEST_F(ProjectSessionTest, PickerOpensTheChosenFolderAndCancelDoesNothing)
{
    ProjectSession session(preferences);
    QSignalSpy changed(&session, &ChangeNotifier::changed);
    QStringList labels;
    std::optional<QString> answer;
    // answer is read on each call, so the same picker first acts as a cancel, while it is empty,
    // and later returns a folder. The captured locals outlive both calls.
    session.folderPicker = [&](QString label, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
        labels << label;
        // A copy: GCC 12 moves from a captured reference named in co_return.
        co_return std::optional<QString>(answer);
    };
    QCoro::waitFor(session.openProjectPicker());
    EXPECT_EQ(changed.count(), 0);

    answer = makeProject("shop");
    QCoro::waitFor(session.openProjectPicker());
    EXPECT_EQ(session.projectPath(), answer);
    EXPECT_EQ(labels, (QStringList { "Open Project", "Open Project" }));
}

TEST_F(ProjectSessionTest, TheOpenProjectPickerOpensWhereTheNewestProjectIsElseAtHome)
{
    const QString home = root.file("home");
    QDir().mkpath(home);
    root.write("work/shop/server/pubspec.yaml", kServerPubspec);
    root.write("other/blog/server/pubspec.yaml", kServerPubspec);
    struct Case {
        const char* what;
        QStringList recents;
        QString opensAt;
    };
    // Recents are newest first, and the picker looks only at the first. In the last case that
    // project's parent does not exist, so it goes straight to home and does not try the folder of
    // the second recent.
    const Case cases[] = {
        { "no project yet", {}, home },
        { "the newest project's folder", { root.file("work/shop"), root.file("other/blog") },
            root.file("work") },
        { "that folder is gone", { root.file("gone/shop"), root.file("other/blog") }, home },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        auto stored = std::make_shared<MemoryPreferences>();
        stored->setStringList("recent_projects", item.recents);
        ProjectSession session(stored);
        session.environment = [home] { return EnvMap { { "HOME", home } }; };
        QCoro::waitFor(session.loadRecents());

        // The program's own picker: read where it opened, then cancel it as a person would.
        std::optional<QString> openedAt;
        // waitFor runs an event loop while the dialog is open, so this timer can fire in the
        // meantime and act on the dialog from inside.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                // Hidden dialogs are skipped, so that only one actually on screen is read and
                // rejected.
                if (dialog && dialog->isVisible()) {
                    openedAt = dialog->directory().absolutePath();
                    dialog->reject();
                }
            }
        });
        watch.start(20);
        QCoro::waitFor(session.openProjectPicker());
        watch.stop();
        // Must stop the test here, because the next line dereferences openedAt.
        ASSERT_TRUE(openedAt);
        // Canonical paths resolve links, so a temporary folder reached through a link still
        // compares equal.
        EXPECT_EQ(QDir(*openedAt).canonicalPath(), QDir(item.opensAt).canonicalPath());
        EXPECT_FALSE(session.projectPath());
    }
}
