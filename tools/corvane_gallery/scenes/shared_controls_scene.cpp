// The shared controls: error banners (message only, a long detail, copied), a command block,
// progress with and without a known amount, first-that-fits at two widths, a field label.

#include "app/widgets/determinate_progress.h"
#include "app/widgets/dialog_pieces.h"
#include "app/widgets/error_banner.h"
#include "app/widgets/first_that_fits.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/text.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QVBoxLayout>

namespace corvane::gallery {
namespace {

using namespace std::chrono_literals;
using namespace tovril;

// Fills a 520 px page with message, command and progress widgets, each put into its state by
// constructor arguments or a setter, so no real failure or download is needed. The builder adds
// them from top to bottom and ends with a row that calls fitsAt twice. Both calls make the same
// pair of buttons and differ only in width, so any difference between the two results comes from
// the room available.
QWidget* fitsAt(int width)
{
    // The longer label comes first. In a first-that-fits choice the order matters: the short
    // button would fit wherever the long one does, so listing it first would keep the long one
    // from being chosen.
    auto* fits = new FirstThatFits({
        new TovrilButton({ .variant = TovrilButtonVariant::outline }, QStringLiteral("Open in browser")),
        new TovrilButton({ .variant = TovrilButtonVariant::outline }, QStringLiteral("Open")),
    });
    fits->setFixedWidth(width);
    return fits;
}

QWidget* buildSharedControlsScene(const ScreenContext& context)
{
    QWidget* page = themedPage(context);
    page->setFixedWidth(520);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);
    column->addWidget(
        new ErrorBanner(QStringLiteral("Could not open the project: no server package was found.")));
    // Makes a detail of 40 lines, long enough to test the banner's height. The first ends in
    // server.dart:11:7 and the last in server.dart:50:7, since the line number is 10 + i.
    QStringList trace;
    for (int i = 1; i <= 40; ++i)
        trace << QStringLiteral("#%1  main (package:app_server/server.dart:%2:7)").arg(i).arg(10 + i);
    column->addWidget(
        new ErrorBanner(QStringLiteral("The server failed to build."), trace.join(QLatin1Char('\n'))));
    auto* copied = new ErrorBanner(QStringLiteral("Flutter could not be installed."),
        QStringLiteral("curl: (6) Could not resolve host"), QStringLiteral("full output"));
    // Sets the copied state directly, so the picture doesn't depend on a click.
    copied->copyButton()->setCopied(true);
    column->addWidget(copied);
    column->addWidget(new FieldLabel(QStringLiteral("Add Flutter to your PATH")));
    // The backslashes only escape the quotes for C++. $HOME stays as written, as nothing here
    // expands it.
    column->addWidget(
        new CommandBlock(QStringLiteral("export PATH=\"$HOME/.local/share/app-corvane/flutter/bin:$PATH\"")));
    // The fraction and the caption are separate inputs and must be kept in step by hand: 412 of
    // 980 million is about 0.42.
    column->addWidget(new DeterminateProgress(0.42, formatTransferCaption(95s, 412'000'000, 980'000'000)));
    // nullopt means that the amount is unknown, unlike 0.0, which would be a known amount at its
    // start.
    column->addWidget(new DeterminateProgress(std::nullopt, QString()));
    column->addWidget(
        new DialogBody(new TovrilText(QStringLiteral("A dialog body keeps 16 px above its actions."))));
    auto* fits = new QHBoxLayout;
    fits->setSpacing(16);
    fits->addWidget(fitsAt(200));
    fits->addWidget(fitsAt(80));
    // The boxes and their gap need 200 + 16 + 80 = 296 of the 472 px between the margins; the
    // stretch takes the rest.
    fits->addStretch(1);
    column->addLayout(fits);
    return page;
}

const ScreenScene sharedControlsScene(QStringLiteral("shared_controls"),
    QStringLiteral("Error banners, command block, progress, dialog body and first-that-fits"),
    buildSharedControlsScene);

} // namespace
} // namespace corvane::gallery
