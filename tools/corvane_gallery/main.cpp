// corvane_gallery: renders the application's screen states, built from fakes, to PNGs, for people
// to look at.
//
//     corvane_gallery --out dir                    every scene in every look: dir/<scene>-<look>.png
//     corvane_gallery --out dir --scene shared_controls --look dark
//     corvane_gallery --out dir --scene shell_wide --scene shell_compact
//     corvane_gallery --list

#include "app/util/clock.h"
#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/utils/mouse_area.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <memory>

namespace corvane::gallery {
namespace {

class Page final : public QWidget {
public:
    explicit Page(AppLook look)
        : m_background(themeForLook(look).colorScheme().background)
    {
        new tovril::TovrilThemeScope(this, themeForLook(look));
        new tovril::TovrilMouseAreaSurface(this);
    }

protected:
    // The theme is published to the page's descendants, not to the page itself.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background.toQColor());
    }

private:
    tovril::Color m_background;
};

} // namespace

QWidget* themedPage(const ScreenContext& context) { return new Page(context.look); }

QWidget* themedPage(const ScreenContext& context, QSize size)
{
    QWidget* page = themedPage(context);
    page->setFixedSize(size);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return page;
}

QWidget* dialogPage(
    const ScreenContext& context, QWidget* dialog, int width, const std::function<void(QWidget*)>& then)
{
    QWidget* page = themedPage(context);
    page->setFixedWidth(width);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(dialog);
    // Sized as its route would place it: the dialog's height for the page's width.
    page->setAttribute(Qt::WA_DontShowOnScreen, true);
    page->show();
    QApplication::processEvents();
    if (then) {
        then(page);
        // A dialog that rebuilt its parts places them on the next turns of the event loop.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    if (auto* surface = page->findChild<tovril::TovrilDialog*>()) {
        surface->setAreaWidth(width);
        surface->setFixedHeight(surface->heightForWidth(width - 48));
    }
    page->setFixedHeight(page->sizeHint().height());
    return page;
}

namespace {

// The time every picture is taken at: log lines stamped "now" read 09:41:07, and every
// animation, spinner and delay is as far along in each run.
constexpr std::chrono::milliseconds kPictureTime { 1'797'500'467'000 }; // 2026-12-17 09:41:07 UTC
constexpr std::chrono::milliseconds kFrame { 16 };
// Long enough for entrances, fades and theme changes to end.
constexpr int kSettleFrames = 60;

} // namespace

} // namespace corvane::gallery

int main(int argc, char** argv)
{
    using namespace corvane;
    using namespace corvane::gallery;
    // Pictures must not depend on the screen, the clock's zone or the language of the machine.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("TZ", "UTC");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvane_gallery"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the application's screen states to PNGs."));
    parser.addHelpOption();
    const QCommandLineOption sceneOption(QStringLiteral("scene"),
        QStringLiteral("Only this scene (may be given more than once)."), QStringLiteral("name"));
    const QCommandLineOption lookOption(QStringLiteral("look"),
        QStringLiteral("Only this look: light, dark or landing."), QStringLiteral("look"));
    const QCommandLineOption outOption(
        QStringLiteral("out"), QStringLiteral("Folder to write the PNGs to."), QStringLiteral("folder"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("Lists the scenes."));
    parser.addOptions({ sceneOption, lookOption, outOption, listOption });
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const std::vector<ScreenSceneEntry> all = screenScenes();
    if (parser.isSet(listOption)) {
        for (const ScreenSceneEntry& entry : all)
            out << entry.name << "\t" << entry.description << "\n";
        return 0;
    }
    std::vector<ScreenSceneEntry> chosen;
    const QStringList only = parser.values(sceneOption);
    for (const QString& name : only) {
        const auto found = std::find_if(
            all.begin(), all.end(), [&name](const ScreenSceneEntry& entry) { return entry.name == name; });
        if (found == all.end()) {
            err << "No scene named \"" << name << "\". Scenes:";
            for (const ScreenSceneEntry& entry : all)
                err << " " << entry.name;
            err << "\n";
            return 2;
        }
        chosen.push_back(*found);
    }
    if (only.isEmpty())
        chosen = all;
    std::vector<AppLook> looks { AppLook::light, AppLook::dark, AppLook::landing };
    if (parser.isSet(lookOption)) {
        const QString name = parser.value(lookOption);
        looks.clear();
        for (const AppLook look : { AppLook::light, AppLook::dark, AppLook::landing }) {
            if (lookName(look) == name)
                looks.push_back(look);
        }
        if (looks.empty()) {
            err << "The look must be light, dark or landing, not \"" << name << "\".\n";
            return 2;
        }
    }
    const QString folder = parser.value(outOption);
    if (folder.isEmpty()) {
        err << "No output folder given (--out folder).\n";
        return 2;
    }
    if (!QDir().mkpath(folder)) {
        err << "Could not create " << folder << ".\n";
        return 1;
    }

    // Time moves only as the gallery moves it, the application's clock with the kit's.
    TestClock clock;
    ScopedClock scopedClock(clock);

    const QStringList& fontProblems = tovril::ensureKitFonts();
    for (const QString& problem : fontProblems)
        err << problem << "\n";

    int failures = 0;
    for (const ScreenSceneEntry& entry : chosen) {
        for (const AppLook look : looks) {
            // Every picture starts at the same moment, however many were taken before it.
            clock.setNow(TestClock::TimePoint(kPictureTime));
            tovril::TestTicker ticker;
            tovril::ScopedTicker scopedTicker(ticker);
            ticker.setFollower([&clock](tovril::Microseconds step) {
                clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(step));
            });
            std::unique_ptr<QWidget> root(entry.build(ScreenContext { look }));
            root->setAttribute(Qt::WA_DontShowOnScreen, true);
            // A page that does not fix its size takes its hint (adjustSize would cap it at a
            // part of the screen), and, once shown and so styled, the height its width needs
            // (a wrapped text's hint is for some other width).
            const bool sized = root->minimumSize() == root->maximumSize();
            if (!sized)
                root->resize(root->sizeHint().expandedTo(root->minimumSize()));
            root->show();
            QApplication::processEvents();
            if (!sized) {
                const int needed = root->hasHeightForWidth() ? root->heightForWidth(root->width()) : -1;
                root->resize(root->width(), needed > 0 ? needed : root->sizeHint().height());
                QApplication::processEvents();
            }
            // Layouts settle over a few turns (a part whose size hint changed once the theme
            // reached it asks its parents to lay out again), and animations run their course.
            for (int turn = 0; turn < kSettleFrames; ++turn) {
                ticker.advance(kFrame);
                QApplication::processEvents();
            }
            const QImage image = root->grab().toImage();
            const QString file
                = QDir(folder).filePath(entry.name + QLatin1Char('-') + lookName(look) + ".png");
            if (!image.save(file, "PNG")) {
                err << "Could not write " << file << ".\n";
                ++failures;
                continue;
            }
            out << "Wrote " << file << " (" << image.width() << " × " << image.height() << ")\n";
        }
    }
    return failures == 0 && fontProblems.isEmpty() ? 0 : 1;
}
