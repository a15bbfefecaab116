// What the window's thread spends drawing, each figure beside its target:
// - the backdrop blur behind a dialog at 1180 x 800: the kit's blur of a whole picture, a dialog
//   opened over a page (with its blurred backdrop, less the same dialog without one), and the
//   thread's load while a spinner below a resting dialog repaints at every frame;
// - the preview's moving gradient: the thread's load while it moves under a bar that repaints at
//   every frame, as the status overlay's progress bar does while a project starts;
// - the phone chassis: one resize of the preview (the chassis placed at a new scale and painted);
// - a preference saved.
// Times are the UI thread's CPU time (medians); load is its CPU time over wall time, in per cent
// of one core.

#include "app/preview/phone_chrome.h"
#include "app/preview/preview_bars.h"
#include "app/preview/preview_device.h"
#include "app/util/preferences.h"
#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/platform_appearance.h"
#include "packages/tovril/src/painting/gaussian_blur.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/text.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace corvane;
using namespace tovril;

namespace {

constexpr QSize kWindow(1180, 800);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The thread's CPU time for `work`: on a shared machine the wall time also counts the other
// programs that ran meanwhile.
double elapsedMs(const std::function<void()>& work)
{
    const double before = threadCpuMs();
    work();
    return threadCpuMs() - before;
}

// The event loop runs for `ms` of wall time; the UI thread's CPU use meanwhile, in % of a core.
double loadOver(int ms)
{
    const double cpuBefore = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return 100 * (threadCpuMs() - cpuBefore) / double(wall.elapsed());
}

// A busy page: stripes of colour and lines of text, and a spinner-like swatch that turns its
// colour at every tick while `spinning`.
class Page final : public QWidget {
public:
    explicit Page(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        for (int i = 0; i < 14; ++i)
            column->addWidget(
                new TovrilText(QStringLiteral("Line %1 of a page with some words on it").arg(i)));
        m_spinner = new QWidget(this);
        m_spinner->setAutoFillBackground(true);
        m_spinner->setGeometry(40, 40, 48, 48);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QPalette palette = m_spinner->palette();
            palette.setColor(QPalette::Window, QColor::fromHsv((m_hue += 7) % 360, 200, 230));
            m_spinner->setPalette(palette);
        });
        m_timer.setInterval(16);
    }
    void setSpinning(bool spinning) { spinning ? m_timer.start() : m_timer.stop(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (int x = 0; x < width(); x += 40)
            painter.fillRect(x, 0, 20, height(), QColor::fromHsv((x / 4) % 360, 60, 240));
    }

private:
    QWidget* m_spinner;
    QTimer m_timer;
    int m_hue = 0;
};

QWidget* dialogBody(QWidget* context)
{
    TovrilDialogArgs args;
    args.title = QStringLiteral("Starting your project");
    args.description = QStringLiteral("The server and the app are being built.");
    args.child = new TovrilText(QStringLiteral("Body"));
    (void)context;
    return new TovrilDialog(std::move(args));
}

void benchBlur()
{
    std::printf("-- backdrop blur at %d x %d\n", kWindow.width(), kWindow.height());
    QImage picture(kWindow, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&picture);
        for (int x = 0; x < picture.width(); x += 30)
            painter.fillRect(x, 0, 15, picture.height(), QColor::fromHsv((x / 3) % 360, 120, 220));
        painter.setPen(Qt::black);
        for (int y = 20; y < picture.height(); y += 24)
            painter.drawText(10, y, QStringLiteral("Some text on the page below the dialog"));
    }
    std::vector<double> whole;
    for (int i = 0; i < 9; ++i)
        whole.push_back(elapsedMs([&] { (void)gaussianBlurImage(picture, 2); }));
    std::printf("kit blur of the whole picture, sigma 2      %7.2f ms\n", median(whole));

    PlatformAppearance appearance { QDBusConnection(QStringLiteral("bench-no-bus")) };
    QPointer<Page> home;
    TovrilAppOptions options;
    options.themeMode = ThemeMode::light;
    options.appearance = &appearance;
    options.home = [&home] { return home = new Page; };
    TovrilApp app(
        referenceThemeData(Brightness::light), referenceThemeData(Brightness::dark), std::move(options));
    app.resize(kWindow);
    app.show();
    QApplication::processEvents();

    // Opening a dialog: the route's page is built in the push; with a blur it takes and blurs the
    // picture below there too.
    auto open = [&](double sigma) {
        TovrilDialogRouteOptions route;
        route.blurSigma = sigma;
        route.theme = referenceThemeData(Brightness::light);
        auto* dialog = new TovrilDialogRoute(dialogBody, route);
        const double ms = elapsedMs([&] { app.navigator()->push(dialog); });
        app.navigator()->removeRoute(dialog);
        QApplication::processEvents();
        return ms;
    };
    std::vector<double> blurred;
    std::vector<double> plain;
    for (int i = 0; i < 9; ++i) {
        blurred.push_back(open(2));
        plain.push_back(open(0));
    }
    std::printf("dialog backdrop: taken and blurred          %7.2f ms  (target <= 8 ms)\n",
        median(blurred) - median(plain));

    // A resting dialog over a spinner that changes at every frame.
    home->setSpinning(true);
    const double spinnerAlone = loadOver(1500);
    TovrilDialogRouteOptions route;
    route.blurSigma = 2;
    route.theme = referenceThemeData(Brightness::light);
    app.navigator()->push(new TovrilDialogRoute(dialogBody, route));
    loadOver(500); // the route comes in
    const double withDialog = loadOver(2000);
    home->setSpinning(false);
    std::printf("UI thread with a spinner below: alone %5.1f %%, under a blurred dialog %5.1f %% of a core\n",
        spinnerAlone, withDialog);
}

void benchGradient()
{
    std::printf("-- preview gradient at %d x %d\n", kWindow.width(), kWindow.height());
    QWidget window;
    window.resize(kWindow);
    auto* hero = new PreviewHeroGradient(false, &window);
    hero->setGeometry(QRect(QPoint(0, 0), kWindow));
    // Stands for the status overlay's progress bar, which repaints at every frame.
    auto* bar = new QWidget(&window);
    bar->setGeometry(500, 600, 180, 3);
    window.show();
    QApplication::processEvents();
    QTimer barTimer;
    QObject::connect(&barTimer, &QTimer::timeout, bar, [bar] { bar->update(); });
    barTimer.start(16);
    const double still = loadOver(1500);
    hero->setAnimate(true);
    const double moving = loadOver(3000);
    hero->setAnimate(false);
    barTimer.stop();
    std::printf(
        "UI thread under a bar repainting each frame: gradient still %5.1f %%, moving %5.1f %% of a core\n",
        still, moving);

    QImage target(kWindow, QImage::Format_RGB32);
    std::vector<double> frames;
    for (int i = 0; i < 15; ++i) {
        hero->controller()->setValue(i / 15.0);
        frames.push_back(elapsedMs([&] { static_cast<QWidget*>(hero)->render(&target); }));
    }
    std::printf(
        "one frame of the moving gradient drawn     %7.2f ms  (about twelve a second while it moves)\n",
        median(frames));
}

void benchShadow()
{
    std::printf("-- phone chassis\n");
    PhoneDeviceFrame frame;
    const QSizeF size = previewPhoneFrameSize(PreviewOrientation::portrait);
    QImage target(QSize(900, 1200), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> resizes;
    for (int i = 0; i < 24; ++i) {
        const double scale = 0.6 + 0.015 * i;
        resizes.push_back(elapsedMs([&] {
            frame.place(QRectF(QPointF(60, 60), size * scale), scale, false);
            target.fill(Qt::white);
            frame.render(&target);
        }));
    }
    std::printf(
        "one resize of the preview (chassis placed and painted) %7.2f ms  (target: no stall over 50 ms)\n",
        median(resizes));
}

void benchPreferences()
{
    std::printf("-- preferences\n");
    // Beside the benchmark, on the disk the build lives on (the temporary folder may be memory).
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-prefs-XXXXXX"));
    SettingsPreferences preferences(dir.filePath(QStringLiteral("prefs.ini")));
    std::vector<double> sets;
    for (int i = 0; i < 25; ++i) {
        sets.push_back(elapsedMs([&] {
            preferences.setStringList(QStringLiteral("recent_projects"),
                { QStringLiteral("/home/me/project-%1").arg(i), QStringLiteral("/home/me/other") });
        }));
    }
    std::printf("one preference saved                        %7.2f ms\n", median(sets));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchBlur();
    benchGradient();
    benchShadow();
    benchPreferences();
    return 0;
}
