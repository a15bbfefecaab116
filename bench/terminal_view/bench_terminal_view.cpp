// The publish dialog's terminal under a flood: 10 MB of text mixed with colour escapes fed to
// the terminal model while its view (120 × 40 cells, offscreen) paints once per display frame,
// beside the model alone taking the same bytes; then the time of one full-screen paint.
// Target: with the view the rate stays at least half the model's, and a full screen paints in
// at most 8 ms.

#include "app/terminal/terminal_model.h"
#include "app/theme/app_theme.h"
#include "app/ui/terminal/interactive_terminal_view.h"
#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace corvane;
using Steady = std::chrono::steady_clock;

namespace {

constexpr qsizetype kTotalBytes = 10 * 1024 * 1024;
constexpr qsizetype kChunk = 4096;
constexpr auto kFrame = std::chrono::microseconds(16'667);
constexpr int kColumns = 120;
constexpr int kRows = 40;

// Build output as tools print it: words in the 16 colours, bold and 256-colour runs, some long
// lines that wrap.
QByteArray floodText()
{
    QByteArray text;
    text.reserve(kTotalBytes + 256);
    for (int line = 0; text.size() < kTotalBytes; ++line) {
        text += "\x1b[" + QByteArray::number(30 + line % 8) + "m[" + QByteArray::number(line) + "]\x1b[0m ";
        for (int word = 0; word < 6 + line % 17; ++word) {
            if (word % 4 == 1)
                text += "\x1b[1;9" + QByteArray::number(word % 8) + "m";
            else if (word % 5 == 2)
                text += "\x1b[38;5;" + QByteArray::number((line + word) % 256) + "m";
            text += "compiling";
            text += "\x1b[0m ";
        }
        text += "\r\n";
    }
    return text;
}

double seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

} // namespace

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    tovril::ensureKitFonts();
    const QByteArray text = floodText();
    const double megabytes = double(text.size()) / (1024 * 1024);

    // The model alone.
    double modelRate = 0;
    {
        TerminalModel model(kColumns, kRows);
        const Steady::time_point start = Steady::now();
        for (qsizetype at = 0; at < text.size(); at += kChunk)
            model.writeBytes(QByteArrayView(text).sliced(at, std::min(kChunk, text.size() - at)));
        modelRate = megabytes / seconds(Steady::now() - start);
    }

    // Model and view: a paint whenever a frame's time has passed.
    auto model = std::make_shared<TerminalModel>(kColumns, kRows);
    QWidget page;
    new tovril::TovrilThemeScope(&page, buildDarkTheme());
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new InteractiveTerminalView(model, false, false);
    const QSizeF cell = view->cellSize();
    view->setFixedSize(int(std::ceil(kColumns * cell.width())) + 2 * InteractiveTerminalView::kPadding,
        int(std::ceil(kRows * cell.height())) + 2 * InteractiveTerminalView::kPadding);
    layout->addWidget(view);
    page.show();
    QApplication::processEvents();
    std::printf("view: %d × %d cells (%.3f × %.2f px each)\n", model->columns(), model->rows(), cell.width(),
        cell.height());

    int frames = 0;
    double viewRate = 0;
    {
        const Steady::time_point start = Steady::now();
        Steady::time_point nextFrame = start + kFrame;
        for (qsizetype at = 0; at < text.size(); at += kChunk) {
            model->writeBytes(QByteArrayView(text).sliced(at, std::min(kChunk, text.size() - at)));
            if (Steady::now() >= nextFrame) {
                view->repaint();
                ++frames;
                nextFrame = Steady::now() + kFrame;
            }
        }
        view->repaint();
        ++frames;
        viewRate = megabytes / seconds(Steady::now() - start);
    }

    // Full-screen paints of the last screen.
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> paints;
    for (int i = 0; i < 200; ++i) {
        const Steady::time_point start = Steady::now();
        QPainter painter(&image);
        view->render(&painter);
        painter.end();
        paints.push_back(seconds(Steady::now() - start) * 1000);
    }
    std::sort(paints.begin(), paints.end());

    std::printf("bytes: %.1f MB\n", megabytes);
    std::printf("model alone:    %8.1f MB/s\n", modelRate);
    std::printf(
        "model and view: %8.1f MB/s (%d frames painted), %.0f%% of the model's rate (target ≥ 50%%)\n",
        viewRate, frames, 100 * viewRate / modelRate);
    std::printf("full-screen paint: median %.2f ms, 95th %.2f ms, max %.2f ms (target ≤ 8 ms)\n",
        paints[paints.size() / 2], paints[paints.size() * 95 / 100], paints.back());
    return 0;
}
