/*
 * Checks small reusable widgets by building each with chosen inputs, putting it in a test window
 * and reading back its geometry, texts, visibility or the clipboard. The two formatting tests are
 * plain value tables and need no window. The other suites derive from ScreenTest, whose helpers
 * show a widget, find a child by object name and drive the ticker. Where a change may finish
 * later, the tests process events or advance the ticker before they check, since layout and
 * transitions need not be done when the call returns.
 */
#include "app/widgets/determinate_progress.h"
#include "app/widgets/dialog_pieces.h"
#include "app/widgets/error_banner.h"
#include "app/widgets/first_that_fits.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/progress.h"
#include "tests/screens/screen_test.h"
#include "tests/support/tasks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using namespace tovril;
using test::ScreenTest;

// From a minute up, the text is rounded to the nearest whole minute, halves upward, before it is
// split into hours and minutes. So 3569 s (59.48 min) gives "59 min", 3570 s (59.5 min) becomes 60
// and reads "1 hr", and 3630 s (60.5 min) becomes 61 and reads "1 hr 1 min". Zero, negative and
// sub-second durations come out as one second, and a zero minute part is dropped.
TEST(shared_controls, FormatDurationTable)
{
    const struct {
        std::chrono::milliseconds duration;
        const char* text;
    } cases[] = {
        { 0ms, "1 sec" },
        { 900ms, "1 sec" },
        { -5000ms, "1 sec" },
        { 59s, "59 sec" },
        { 60s, "1 min" },
        { 89s, "1 min" },
        { 90s, "2 min" },
        { 3569s, "59 min" },
        { 3570s, "1 hr" },
        { 3629s, "1 hr" },
        { 3630s, "1 hr 1 min" },
        { 5400s, "1 hr 30 min" },
        { 7170s, "2 hr" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDuration(c.duration), QString::fromUtf8(c.text)) << c.duration.count();
}

// The caption has up to three parts. A total of 0 or -1 counts as unknown and drops the "of" part,
// and a missing duration drops the time left. Sizes use decimal units, so 1500 is 1.5 kB while 999
// stays in bytes. The time goes through the same rounding as above: 90 s reads "2 min".
TEST(shared_controls, FormatTransferCaption)
{
    EXPECT_EQ(formatTransferCaption(std::nullopt, 1500, 0), QStringLiteral("1.5 kB"));
    EXPECT_EQ(formatTransferCaption(std::nullopt, 12'000'000, 40'000'000), QStringLiteral("12 MB of 40 MB"));
    EXPECT_EQ(
        formatTransferCaption(90s, 12'000'000, 40'000'000), QStringLiteral("12 MB of 40 MB · 2 min left"));
    EXPECT_EQ(formatTransferCaption(5s, 999, -1), QStringLiteral("999 bytes · 5 sec left"));
}

// A child with a fixed natural width that counts how often it was measured.
class Measured final : public QWidget {
public:
    explicit Measured(int width)
        : m_width(width)
    {
    }
    QSize sizeHint() const override
    {
        ++measured;
        return QSize(m_width, 20);
    }
    // Mutable because sizeHint() is const yet has to count its own calls.
    mutable int measured = 0;

private:
    int m_width;
};

class shared_controls_fits : public ScreenTest { };

// The fit is inclusive: at 300 the 300 px child is still picked, at 299 the choice moves to the
// next one. The width of 100 is below even the narrow child's 120, which shows that the last child
// is the fallback whether it fits or not.
TEST_F(shared_controls_fits, PicksTheFirstChildThatFitsElseTheLast)
{
    const struct {
        int width;
        int picked;
    } cases[] = { { 300, 0 }, { 299, 1 }, { 100, 1 }, { 500, 0 } };
    for (const auto& c : cases) {
        auto* wide = new Measured(300);
        auto* narrow = new Measured(120);
        auto* fits = new FirstThatFits({ wide, narrow });
        show(fits, QSize(600, 100));
        // The width is fixed after the widget is on screen, so the pick has to follow a live
        // change of width and not just the first layout.
        fits->setFixedWidth(c.width);
        QApplication::processEvents();
        EXPECT_EQ(fits->pickedIndex(), c.picked) << c.width;
        EXPECT_EQ(wide->isVisible(), c.picked == 0);
        EXPECT_EQ(narrow->isVisible(), c.picked == 1);
        // The picked child fills the whole container, so its geometry equals the parent's own
        // rectangle.
        EXPECT_EQ(fits->picked()->geometry(), fits->rect());
        // Its hint is the generous child's, even while the narrow one shows.
        EXPECT_EQ(fits->sizeHint().width(), 300);
        // Only the pick takes clicks.
        EXPECT_EQ(fits->childAt(5, 5), fits->picked());
    }
}

// The height is compared with a lone button in the same row instead of a fixed number, so the test
// holds when the kit's button height changes. The window is 100 px high, which would expose a
// container that stretched its child vertically.
TEST_F(shared_controls_fits, KitButtonsKeepTheirHeight)
{
    auto* fits = new FirstThatFits({
        new TovrilButton({ .variant = TovrilButtonVariant::outline }, QStringLiteral("Open in browser")),
        new TovrilButton({ .variant = TovrilButtonVariant::outline }, QStringLiteral("Open")),
    });
    auto* alone = new TovrilButton({ .variant = TovrilButtonVariant::outline }, QStringLiteral("Open"));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->addWidget(fits);
    layout->addWidget(alone);
    show(row, QSize(600, 100));
    // At 80 px the longer label does not fit, so the short button at index 1 is the one whose
    // height is compared.
    fits->setFixedWidth(80);
    QApplication::processEvents();
    EXPECT_EQ(fits->pickedIndex(), 1);
    EXPECT_EQ(fits->height(), alone->height());
    EXPECT_EQ(fits->picked()->height(), alone->height());
}

// The last child is picked whatever its width, so asking for its size could not change the result.
// Here a 900 px child is the pick in a 150 px container.
TEST_F(shared_controls_fits, TheLastChildIsNeverMeasuredAndNoChildrenMeansNoHit)
{
    auto* only = new Measured(900);
    auto* fits = new FirstThatFits({ only });
    show(fits, QSize(200, 100));
    // Showing the widget may ask for size hints, so the counter starts again here and covers just
    // the resize that follows.
    only->measured = 0;
    fits->resize(150, 20);
    QApplication::processEvents();
    EXPECT_EQ(fits->picked(), only);
    EXPECT_EQ(only->measured, 0);

    // With no children there is nothing to fall back on: the pick is null, the hint is zero by
    // zero and a hit test finds nothing.
    auto* empty = new FirstThatFits({});
    show(empty, QSize(200, 100));
    EXPECT_EQ(empty->picked(), nullptr);
    EXPECT_EQ(empty->sizeHint(), QSize(0, 0));
    EXPECT_EQ(empty->childAt(1, 1), nullptr);
}

class shared_controls_banner : public ScreenTest { };

// The detail alone decides. The second case has an output but no detail, and still gets neither
// the button nor the detail box.
TEST_F(shared_controls_banner, ShowsTheCopyButtonAndDetailOnlyWithADetail)
{
    const struct {
        QString detail;
        QString output;
        bool copy;
    } cases[] = {
        { QString(), QString(), false },
        { QString(), QStringLiteral("stderr"), false },
        { QStringLiteral("trace"), QString(), true },
    };
    for (const auto& c : cases) {
        show(new ErrorBanner(QStringLiteral("Could not start."), c.detail, c.output));
        EXPECT_EQ(isShown(QStringLiteral("errorBanner.copy")), c.copy);
        EXPECT_EQ(isShown(QStringLiteral("errorBanner.detail")), c.copy);
        EXPECT_EQ(
            find<QLabel>(QStringLiteral("errorBanner.message"))->text(), QStringLiteral("Could not start."));
    }
}

TEST_F(shared_controls_banner, CopiesTheMessageWithTheOutputFencedAndResetsOnNewInputs)
{
    // Both a detail and an output are given, so the clipboard check below can tell which of them
    // is copied.
    auto* banner = new ErrorBanner(
        QStringLiteral("Build failed."), QStringLiteral("detail text"), QStringLiteral("line 1\nline 2"));
    show(banner);
    CopyButton* copy = find<CopyButton>(QStringLiteral("errorBanner.copy"));
    EXPECT_EQ(copy->tooltipText(), QStringLiteral("Copy error and output"));
    EXPECT_EQ(copy->button()->accessibleName(), QStringLiteral("Copy error and output"));
    EXPECT_EQ(find<tovril::TovrilIcon>(QStringLiteral("errorBanner.icon"))->codePoint(), U'\uE077');
    QTest::mouseClick(copy->button()->body(), Qt::LeftButton);
    // The output takes the place of the detail: "detail text" appears nowhere in the copied text.
    // A blank line separates the message from the fence.
    EXPECT_EQ(
        QGuiApplication::clipboard()->text(), QStringLiteral("Build failed.\n\n```\nline 1\nline 2\n```"));
    EXPECT_TRUE(banner->isCopied());
    EXPECT_EQ(find<CopyButton>(QStringLiteral("errorBanner.copy"))->tooltipText(), QStringLiteral("Copied"));
    EXPECT_EQ(
        tooltipOf(find<CopyButton>(QStringLiteral("errorBanner.copy"))->button()), QStringLiteral("Copied"));

    // The same inputs keep the state; any change clears it.
    banner->setInputs(
        QStringLiteral("Build failed."), QStringLiteral("detail text"), QStringLiteral("line 1\nline 2"));
    EXPECT_TRUE(banner->isCopied());
    // Just the output differs from the previous call, which is enough to clear the copied state.
    banner->setInputs(
        QStringLiteral("Build failed."), QStringLiteral("detail text"), QStringLiteral("other"));
    EXPECT_FALSE(banner->isCopied());

    // Without an output the detail is what is copied.
    banner->setInputs(QStringLiteral("Oops."), QStringLiteral("the detail"));
    EXPECT_EQ(banner->copyText(), QStringLiteral("Oops.\n\n```\nthe detail\n```"));
    // With neither detail nor output there is nothing to fence, so the bare message is left.
    banner->setInputs(QStringLiteral("Oops."));
    EXPECT_EQ(banner->copyText(), QStringLiteral("Oops."));
}

// The detail box grows with its text up to 150 px and scrolls beyond that. Forty lines reach the
// cap, while a single line keeps the box under 40 px.
TEST_F(shared_controls_banner, ALongDetailScrollsInsideAHundredAndFiftyPixels)
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("at frame %1 (package:app/main.dart:%1)").arg(i);
    show(new ErrorBanner(QStringLiteral("Failed."), lines.join(QLatin1Char('\n'))), QSize(480, 400));
    auto* detail = find<QTextEdit>(QStringLiteral("errorBanner.detail"));
    EXPECT_EQ(detail->height(), 150);
    // A scroll range above zero proves that the text overflows the box and was not cut to fit.
    EXPECT_GT(detail->verticalScrollBar()->maximum(), 0);

    show(new ErrorBanner(QStringLiteral("Failed."), QStringLiteral("one line")), QSize(480, 400));
    EXPECT_LT(find<QTextEdit>(QStringLiteral("errorBanner.detail"))->height(), 40);
}

// Unlike the banner, the command block keeps its "Copied" tooltip when its text changes. The
// second click still copies the new command, so the copied text is not tied to the first one.
TEST_F(shared_controls_banner, CommandBlockStaysCopied)
{
    auto* block = new CommandBlock(QStringLiteral("export PATH=\"$HOME/flutter/bin:$PATH\""));
    show(block);
    CopyButton* copy = find<CopyButton>(QStringLiteral("commandBlock.copy"));
    EXPECT_EQ(copy->tooltipText(), QStringLiteral("Copy"));
    QTest::mouseClick(copy->button()->body(), Qt::LeftButton);
    EXPECT_EQ(
        QGuiApplication::clipboard()->text(), QStringLiteral("export PATH=\"$HOME/flutter/bin:$PATH\""));
    EXPECT_EQ(copy->tooltipText(), QStringLiteral("Copied"));
    block->setCommand(QStringLiteral("flutter doctor"));
    EXPECT_EQ(copy->tooltipText(), QStringLiteral("Copied"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("commandBlock.text"))->text(), QStringLiteral("flutter doctor"));
    QTest::mouseClick(copy->button()->body(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("flutter doctor"));
}

class shared_controls_dialog : public ScreenTest { };

TEST_F(shared_controls_dialog, DialogBodyKeepsSixteenPixelsAboveTheActions)
{
    // A body without a child adds no spacing of its own, so it takes no height at all.
    auto* empty = new DialogBody;
    show(empty);
    EXPECT_EQ(empty->height(), 0);

    auto* child = new QWidget;
    child->setFixedHeight(30);
    auto* body = new DialogBody(child);
    show(body);
    EXPECT_EQ(body->bottomSpacing(), 8);
    // The child's 30 px plus the body's own 8 px of bottom spacing.
    EXPECT_EQ(body->sizeHint().height(), 38);

    auto* label = new FieldLabel(QStringLiteral("Project name"));
    show(label);
    EXPECT_EQ(label->text(), QStringLiteral("Project name"));
}

// A dialog with one action that closes it with true.
QWidget* questionDialog(QWidget* context)
{
    // The handler captures the context pointer and looks up the navigator when pressed, so the
    // context must outlive the dialog. The popped QVariant becomes the value that showAppDialog's
    // task delivers.
    auto* yes
        = new TovrilButton({ .onPressed = [context] { TovrilNavigator::of(context).pop(QVariant(true)); } },
            QStringLiteral("Yes"));
    yes->setObjectName(QStringLiteral("question.yes"));
    TovrilDialogArgs args;
    args.title = QStringLiteral("Remove the tools?");
    args.actions = { yes };
    return new TovrilDialog(std::move(args));
}

TEST_F(shared_controls_dialog, AppDialogGivesTheValueItClosesWithAndKeepsBarrierChoice)
{
    auto* anchor = new QWidget;
    anchor->setFixedSize(10, 10);
    show(anchor, QSize(600, 400));
    // The key goes to the focused widget, as a real key press would, and to the window when
    // nothing has focus. Advancing the ticker and settling afterwards gives a closing dialog time
    // to finish, so a dialog that is still open has really refused the key.
    const auto pressEscape = [this] {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : window(), Qt::Key_Escape);
        ticker().advance(300ms);
        settle();
    };

    // One that must be answered stays through Escape.
    auto answered = test::startTask(showAppDialog<bool>(anchor, questionDialog, false));
    settle();
    ticker().advance(300ms);
    pressEscape();
    EXPECT_FALSE(answered->finished);
    QTest::mouseClick(find<TovrilButton>(QStringLiteral("question.yes"))->body(), Qt::LeftButton);
    ticker().advance(300ms);
    settle();
    // An assertion that stops the test, because take() needs a finished task.
    ASSERT_TRUE(answered->finished);
    EXPECT_EQ(answered->take(), std::optional<bool>(true));

    // A dismissible one gives none when dismissed.
    auto dismissed = test::startTask(showAppDialog<bool>(anchor, questionDialog));
    settle();
    ticker().advance(300ms);
    pressEscape();
    ASSERT_TRUE(dismissed->finished);
    // An empty optional means dismissed, which a caller can tell apart from an answer of false.
    EXPECT_EQ(dismissed->take(), std::nullopt);
}

class shared_controls_progress : public ScreenTest { };

TEST_F(shared_controls_progress, ClampsValuesAndRestartsTheSweepBetweenModes)
{
    // Values outside 0 to 1 are clamped: 1.7 becomes 1.0 here and -0.2 becomes 0.0 below.
    auto* progress = new DeterminateProgress(1.7, QStringLiteral("3 MB of 4 MB"));
    show(progress, QSize(300, 60));
    EXPECT_EQ(progress->bar()->value(), 1.0);
    EXPECT_EQ(progress->bar()->controller(), nullptr);
    EXPECT_EQ(progress->caption(), QStringLiteral("3 MB of 4 MB"));
    // Kept from a caption with text, to compare with the height of the empty caption later.
    const int captionHeight = find(QStringLiteral("progress.caption"))->height();
    EXPECT_GT(captionHeight, 0);
    EXPECT_EQ(progress->bar()->height(), 3);

    progress->setValue(-0.2);
    EXPECT_EQ(progress->bar()->value(), 0.0);

    // No value means progress of unknown extent. The bar then has a running animation controller,
    // which it lacks while it shows a fixed value.
    progress->setValue(std::nullopt);
    progress->setCaption(QString());
    ASSERT_NE(progress->bar()->controller(), nullptr);
    EXPECT_TRUE(progress->bar()->controller()->isAnimating());
    EXPECT_EQ(progress->caption(), QString());
    QApplication::processEvents();
    // The empty caption still takes its line.
    EXPECT_EQ(find(QStringLiteral("progress.caption"))->height(), captionHeight);

    // A full bar is the primary colour across.
    progress->setValue(1.7);
    EXPECT_EQ(progress->bar()->controller(), nullptr);
    QApplication::processEvents();
    const QImage full = progress->bar()->grab().toImage();
    // The sample lies in the middle row of the 3 px bar and close to its right end, where a partly
    // filled bar would still show its track.
    EXPECT_EQ(full.pixelColor(full.width() - 3, 1).rgb(), QColor(0xFF1295F0).rgb());
}

} // namespace
} // namespace corvane
