/*
 * Shows the start page over a fake list of recent projects, drives it with simulated mouse events,
 * and checks what is on screen and which commands were called. The page reads from and reports to
 * the same fake, so a test sets the list, acts on widgets found by object name, then reads the
 * recorded calls or the widgets again. Further tests compare the shipped logo with a fresh
 * drawing, hold the page's fonts against the list prepared at start-up, and open and close the
 * about dialog in a scene of its own.
 */
#include "app/ui/shell/about_dialog.h"
#include "app/ui/start/brand_art.h"
#include "app/ui/start/landing_scaffold.h"
#include "app/ui/start/start_page.h"
#include "app/update/update_controller.h"
#include "app/widgets/themed_text.h"
#include "fakes/screens/fake_projects.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/styled_text.h"
#include "tests/screens/app_scene.h"
#include "tests/screens/screen_test.h"
#include "tools/brand_art/logo_drawing.h"

#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>

namespace corvane::test {
namespace {

using namespace tovril;

class start_page : public ScreenTest {
protected:
    StartPage* showPage(QSize size = QSize(900, 700))
    {
        // The one fake goes in both by reference and by pointer, so the rows shown and the calls
        // recorded belong to the same object. New Project goes to the callback instead and is only
        // counted.
        auto* page = new StartPage(recents, &recents, [this] { ++newProjects; });
        page->setFixedSize(size);
        show(page, size);
        return page;
    }
    RecentProjectTile* tile(int index) const
    {
        return find<RecentProjectTile>(QStringLiteral("start.recent.%1").arg(index));
    }
    static void click(QWidget* widget)
    {
        // The press and release are sent straight to this widget, so callers pass a button's
        // body() and not the button. Pending events run afterwards, so queued updates are done
        // before the next check.
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    // Nothing here ends a hover: a test moves the pointer on to another widget, and the row it
    // left must then stop being hovered.
    void hover(QWidget* widget)
    {
        QTest::mouseMove(widget, widget->rect().center());
        QApplication::processEvents();
    }

    FakeRecentProjects recents;
    int newProjects = 0;
};

TEST_F(start_page, WithoutRecentsOnlyTheHeroShows)
{
    showPage();
    EXPECT_EQ(
        find<ThemedText>(QStringLiteral("start.title"))->text(), QStringLiteral("Build your full-stack app"));
    EXPECT_EQ(find<ThemedText>(QStringLiteral("start.subtitle"))->text(),
        QStringLiteral("Create a new project or pick up where you left off."));
    // Without recents the section must not be found at all, while the error line is only required
    // not to be shown.
    EXPECT_FALSE(maybeFind(QStringLiteral("start.recents")));
    EXPECT_FALSE(maybeFind(QStringLiteral("start.clearRecents")));
    EXPECT_FALSE(isShown(QStringLiteral("start.error")));
    EXPECT_EQ(
        find<TovrilButton>(QStringLiteral("start.newProject"))->labelText(), QStringLiteral("New Project"));
    EXPECT_EQ(
        find<TovrilButton>(QStringLiteral("start.openProject"))->labelText(), QStringLiteral("Open Project"));
    // The landing frame: banner with the logo at 28 px.
    EXPECT_EQ(find(QStringLiteral("landing.banner"))->height(), 56);
    EXPECT_EQ(find(QStringLiteral("landing.logo"))->height(), 28);
}

TEST_F(start_page, TheBannerLogoIsWhatTheDrawingGivesWithTheKitsFonts)
{
    // The build draws the logo with the Inter Black file the kit registers; drawn here with the
    // kit's own registration, the pixels are the same.
    const QImage drawn = brand_art::drawLogo();
    const QImage& shipped = logoHorizontalImage();
    // Size and format are checked apart from the pixels because image equality also fails on
    // either of them, without telling which it was.
    ASSERT_EQ(shipped.size(), drawn.size());
    // Twice the 28 px at which the banner shows the logo.
    EXPECT_EQ(shipped.height(), 56);
    EXPECT_EQ(shipped.format(), drawn.format());
    EXPECT_TRUE(shipped == drawn);
    // Not blank: the mark's blue at its middle and white letters right of it.
    EXPECT_EQ(qAlpha(shipped.pixel(24, 28)), 255);
    // Row 28 is the middle of the 56 px height. Only opaque, pure white pixels count, so the
    // blended edges of the letters add nothing to the sum.
    int white = 0;
    for (int x = 66; x < shipped.width(); ++x)
        white += shipped.pixel(x, 28) == qRgba(255, 255, 255, 255);
    EXPECT_GT(white, 10);
}

TEST_F(start_page, TheTwoActionsCallTheirCommands)
{
    showPage();
    click(find<TovrilButton>(QStringLiteral("start.newProject"))->body());
    click(find<TovrilButton>(QStringLiteral("start.openProject"))->body());
    // Each command must have run exactly once: New Project leaves no entry in the fake's calls,
    // and Open Project does not raise the counter.
    EXPECT_EQ(newProjects, 1);
    EXPECT_EQ(recents.calls, QStringList { QStringLiteral("openProjectPicker") });
}

TEST_F(start_page, RecentsOpenOnClickAndClearingRemovesTheSection)
{
    recents.set(
        { QStringLiteral("/home/ada/shop"), QStringLiteral("/home/ada/notes"), QStringLiteral("/srv/blog") });
    showPage();
    ASSERT_TRUE(isShown(QStringLiteral("start.recents")));
    // The name is the last segment of the path, the line below it the whole path.
    EXPECT_EQ(tile(0)->nameText()->text(), QStringLiteral("shop"));
    EXPECT_EQ(tile(0)->pathText()->text(), QStringLiteral("/home/ada/shop"));
    EXPECT_EQ(tile(2)->nameText()->text(), QStringLiteral("blog"));

    click(tile(1));
    EXPECT_EQ(recents.calls, QStringList { QStringLiteral("openPath /home/ada/notes") });
    EXPECT_EQ(tile(1)->cursor().shape(), Qt::PointingHandCursor);

    click(find<TovrilButton>(QStringLiteral("start.clearRecents"))->body());
    // Only the last call is compared, since the openPath entry of the earlier click is still in
    // the list.
    EXPECT_EQ(recents.calls.last(), QStringLiteral("clearRecents"));
    EXPECT_FALSE(maybeFind(QStringLiteral("start.recents")));
}

TEST_F(start_page, OnlyTheOuterCornersOfTheHoveredRowAreRounded)
{
    struct Case {
        int count;
        int index;
        // The first two entries are the top corners and the last two the bottom ones: of three
        // rows, row 0 rounds the first pair, row 2 the last pair and row 1 none. A single row is
        // both first and last, so it rounds all four.
        std::array<bool, 4> corners;
    };
    const Case cases[] = {
        { 1, 0, { true, true, true, true } },
        { 3, 0, { true, true, false, false } },
        { 3, 1, { false, false, false, false } },
        { 3, 2, { false, false, true, true } },
    };
    for (const Case& c : cases) {
        QStringList list;
        for (int i = 0; i < c.count; ++i)
            list << QStringLiteral("/work/project_%1").arg(i);
        recents.set(list);
        showPage();
        RecentProjectTile* hovered = tile(c.index);
        EXPECT_FALSE(hovered->isHovered());
        // Taken before the hover, at the same point as the later sample, so only the hover can
        // make them differ. Half the width is far from the corners, whose rounding changes from
        // row to row.
        const QColor plain = hovered->grab().toImage().pixelColor(hovered->width() / 2, 3);
        hover(hovered);
        EXPECT_TRUE(hovered->isHovered()) << c.count << " " << c.index;
        EXPECT_EQ(hovered->roundedCorners(), c.corners) << c.count << " " << c.index;
        // The hovered row is washed in the accent colour.
        EXPECT_NE(hovered->grab().toImage().pixelColor(hovered->width() / 2, 3), plain);
        // Moving to the title ends the hover, and also leaves the pointer off the rows before the
        // next pass, which starts by requiring a tile that is not hovered.
        hover(find(QStringLiteral("start.title")));
        EXPECT_FALSE(hovered->isHovered());
    }
}

TEST_F(start_page, TheOpenErrorShowsUnderTheSubtitleAndLongPathsAreCut)
{
    // One path segment with no spaces, so there is no word break at which it could wrap.
    const QString longName
        = QStringLiteral("a_project_with_a_name_much_longer_than_any_row_of_the_list_can_show_at_all_"
                         "even_in_a_wide_window_of_this_size");
    recents.set({ QStringLiteral("/home/ada/") + longName }, QStringLiteral("Not a Vellmarch project."));
    StartPage* page = showPage(QSize(720, 720));
    ASSERT_TRUE(isShown(QStringLiteral("start.error")));
    EXPECT_EQ(
        find<ThemedText>(QStringLiteral("start.error"))->text(), QStringLiteral("Not a Vellmarch project."));
    EXPECT_TRUE(tile(0)->nameText()->isElided());
    // Cutting the name must also keep the layout narrow: an uncut name could widen the row beyond
    // the page or give the hero a horizontal scroll bar.
    EXPECT_LE(tile(0)->width(), page->width());
    EXPECT_FALSE(page->heroArea()->horizontalScrollBar()->isVisible());

    // The same list without an error text. The page already on screen must follow the change, as
    // it is not built again here.
    recents.set(recents.list);
    EXPECT_FALSE(isShown(QStringLiteral("start.error")));
}

TEST_F(start_page, ALowWindowScrollsTheHeroAndKeepsTheRecentsAtTheBottom)
{
    recents.set({ QStringLiteral("/a/one"), QStringLiteral("/a/two"), QStringLiteral("/a/three"),
        QStringLiteral("/a/four"), QStringLiteral("/a/five") });
    StartPage* page = showPage(QSize(900, 520));
    QWidget* section = find(QStringLiteral("start.recents"));
    // A maximum above 0 means that the hero's content is taller than the room the five rows leave
    // it.
    EXPECT_GT(page->heroArea()->verticalScrollBar()->maximum(), 0);
    // The section's height as y is the edge just below its last pixel row. In the 520 px page it
    // must lie at 480, which leaves 40 px free beneath, however far the hero scrolls.
    const QPoint bottom = section->mapTo(page, QPoint(0, section->height()));
    EXPECT_EQ(bottom.y(), page->height() - 40);
}

// Start-up prepares the start page's fonts while it waits; the page must not lay out a font the
// list lacks, or its first build pays for it again.
TEST_F(start_page, EveryFontItsShownTextsAndIconsUseIsInTheListStartUpPrepares)
{
    recents.set({ QStringLiteral("/home/ada/shop"), QStringLiteral("/srv/blog") });
    StartPage* page = showPage();
    ASSERT_TRUE(isShown(QStringLiteral("start.clearRecents")));
    const QList<FontSample> prepared = startPageFonts();
    // Compares whole fonts, so a sample of the same family in another size or weight does not
    // count as listed.
    const auto listed = [&](const QFont& font) {
        return std::any_of(
            prepared.begin(), prepared.end(), [&](const FontSample& sample) { return sample.font == font; });
    };
    // The count keeps the loop honest: with no visible text found, every check inside it would be
    // skipped and the test would still pass.
    int texts = 0;
    for (const TovrilText* text : page->findChildren<TovrilText*>()) {
        // Leaves out texts that are hidden within the page, whether or not the page's own window
        // is showing.
        if (!text->isVisibleTo(page))
            continue;
        ++texts;
        const QFont font = fontForStyle(text->effectiveStyle());
        EXPECT_TRUE(listed(font)) << text->text().toStdString() << ": " << font.toString().toStdString();
    }
    // The hero's title and subtitle, two action labels, the header, "Clear recents", two rows of two.
    EXPECT_EQ(texts, 10);
    int icons = 0;
    for (const TovrilIcon* icon : page->findChildren<TovrilIcon*>()) {
        if (!icon->isVisibleTo(page))
            continue;
        ++icons;
        EXPECT_TRUE(listed(iconFont(icon->effectiveSize()))) << icon->effectiveSize();
    }
    EXPECT_EQ(icons, 4);
    // The widgets' own font: the hero's scroll area is sized by its line height.
    EXPECT_TRUE(listed(page->heroArea()->font())) << page->heroArea()->font().toString().toStdString();
    // Each sample is drawn from its own font: a missing character would have Qt look for a
    // fallback font, which is slow and useless here.
    for (const FontSample& sample : prepared) {
        const QFontMetricsF metrics(sample.font);
        ASSERT_FALSE(sample.text.isEmpty());
        // Goes by whole code points, since a character beyond U+FFFF takes two units in a QString
        // and neither half could be looked up in a font.
        for (const char32_t c : sample.text.toUcs4())
            EXPECT_TRUE(metrics.inFontUcs4(c))
                << sample.font.toString().toStdString() << " U+" << std::hex << quint32(c);
    }
}

class start_page_about : public ScreenTest { };

TEST_F(start_page_about, ShowsTheVersionAndClosesOnOkAndOnTheBarrier)
{
    AppScene scene;
    // A label made at run time, as the host's version is: the dialog lets go of it as often as
    // it takes it, so the test's two copies still share it once the dialog is gone.
    UpdateState state;
    state.currentVersion = QStringLiteral("0.1.0");
    state.currentBuild = QStringLiteral("7");
    const QString label = state.versionLabel();
    // Shares its data with `label`, so two references are held here throughout both rounds.
    const QString kept = label;
    for (const bool byBarrier : { false, true }) {
        auto shown = startTask(showAboutAppCorvane(scene.home, label));
        scene.settle();
        auto* dialog = scene.find<TovrilDialog>(QStringLiteral("about.dialog"));
        ASSERT_TRUE(dialog);
        auto* description = dialog->descriptionWidget()->findChild<TovrilText*>();
        ASSERT_TRUE(description);
        EXPECT_EQ(description->text(), QStringLiteral("Version 0.1.0 (build 7)"));
        // The task stays suspended for as long as the dialog is open, and finishes only once it
        // has been closed.
        EXPECT_FALSE(shown->finished);
        if (byBarrier)
            scene.clickBarrier();
        else
            QTest::mouseClick(scene.find<TovrilButton>(QStringLiteral("about.ok"))->body(), Qt::LeftButton);
        scene.settle();
        EXPECT_TRUE(shown->finished) << byBarrier;
        // One route is left, so the dialog's own route went away with it and the second round
        // starts from the same state as the first.
        EXPECT_EQ(scene.routeCount(), 1);
        // Detached would mean that `kept` is the only owner left, so a reference was given back
        // once too often. A string literal has no such count and would pass whatever the dialog
        // did.
        EXPECT_FALSE(kept.isDetached()) << byBarrier;
    }
}

} // namespace
} // namespace corvane::test
