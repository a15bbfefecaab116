/*
 * Exercises the small parts that other widgets are assembled from: values found through the parent
 * chain, measured and wrapped text, list separators, focus, disabling, gaps and width breakpoints.
 * The tests build small QWidget trees by hand, put a provider, scope or theme on an ancestor, and
 * then check what a descendant reads or how it is laid out. Handlers set with setDependencyHandler
 * record notifications, so a test sets one and looks the value up before it changes anything.
 * Where focus, mouse routing or window geometry matters, the window is shown first, because Qt
 * settles these only for a shown window.
 */
#include "packages/tovril/src/foundation/provider.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/pixel_support.h"
#include "tests/kit_qt/themed_window.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tovril {
namespace {

// The type's name is part of the error text that the first test expects, so renaming the struct
// means changing that string too.
struct SelectState {
    int highlighted = 0;
    friend bool operator==(const SelectState&, const SelectState&) = default;
};

TEST(scope, ProviderWithoutPredicateNeverNotifiesIndexProviderOnChange)
{
    QWidget root;
    auto* provider = new TovrilProvider<SelectState>(&root, SelectState { 1 });
    auto* index = new TovrilIndexProvider(&root, 0);
    auto* option = new QWidget(&root);
    int notified = 0;
    setDependencyHandler(option, [&] { ++notified; });
    // Both values are looked up before any change, so option already counts as their reader when
    // the notifications are counted.
    EXPECT_EQ(TovrilProvider<SelectState>::of(option).highlighted, 1);
    EXPECT_EQ(TovrilProvider<TovrilProviderIndex>::of(option).index, 0);

    provider->setData(SelectState { 2 });
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(read<SelectState>(option).highlighted, 2) << "the value is there for the next read";
    // Index 0 is already set, so the count must stay at 0; only the move to 3 raises it to 1.
    index->setIndex(0);
    EXPECT_EQ(notified, 0);
    index->setIndex(3);
    EXPECT_EQ(notified, 1);

    QWidget lonely;
    EXPECT_EQ(maybeRead<SelectState>(&lonely), nullptr);
    // A try block rather than EXPECT_THROW, because the message is checked as well. FAIL() ends
    // the test if nothing is thrown, and an exception of another type escapes to gtest, which
    // reports it.
    try {
        (void)read<SelectState>(&lonely);
        FAIL();
    } catch (const MissingAncestor& error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Could not find SelectState InheritedWidget in the ancestor widget tree."));
    }
}

TEST(scope, AncestorAdoptedElsewhereIsNoticedWhenShown)
{
    // A scroll area adopting its content reparents the content only; what lies below it must
    // still find the theme of its new place.
    QWidget window;
    new TovrilTheme(&window, referenceThemeData(Brightness::dark));
    auto* content = new QWidget;
    auto* reader = new QWidget(content);
    int notified = 0;
    setDependencyHandler(reader, [&] { ++notified; });
    // The failed lookup has to come first: it leaves reader waiting for a theme that does not
    // exist yet.
    EXPECT_EQ(TovrilTheme::maybeOf(reader), nullptr);
    content->setParent(&window);
    // Only content gets a new parent; reader's own parent stays the same, so Qt sends reader no
    // parent change event. Showing the window is what reaches it.
    window.show();
    EXPECT_GE(notified, 1);
    ASSERT_NE(TovrilTheme::maybeOf(reader), nullptr);
}

TEST(scope, ValueMissingBesideAFoundOneIsNoticedWhenTheAncestorIsAdopted)
{
    // A reader that finds its provider but no theme (the provider's host is not placed yet)
    // must still find the theme once the host is adopted and shown.
    QWidget window;
    new TovrilTheme(&window, referenceThemeData(Brightness::light));
    auto* group = new QWidget;
    new TovrilProvider<SelectState>(group, SelectState { 1 });
    auto* reader = new QWidget(group);
    // Written only inside the handler, so a true value at the end proves both that reader was
    // notified and that the theme was found by then.
    bool sawTheme = false;
    setDependencyHandler(reader, [&] {
        (void)TovrilProvider<SelectState>::maybeOf(reader);
        sawTheme = TovrilTheme::maybeOf(reader) != nullptr;
    });
    (void)TovrilProvider<SelectState>::maybeOf(reader);
    EXPECT_EQ(TovrilTheme::maybeOf(reader), nullptr);
    group->setParent(&window);
    window.show();
    EXPECT_TRUE(sawTheme);
}

// The columns of `image` in which something differs from its top-left pixel: [first, last].
std::pair<int, int> inkColumns(const QImage& image)
{
    // The corner pixel stands for the background, so the image must have no ink there.
    const QRgb corner = image.pixel(0, 0);
    // These start values are an empty range: an image without ink returns { width, -1 }, where
    // first is greater than last.
    int first = image.width();
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb pixel = image.pixel(x, y);
            // Alpha is compared as well as grey, since black ink on a transparent ground differs
            // in alpha alone. The limit skips faint edge pixels: on opaque white, grey 160 differs
            // by 95 and is ignored, while grey 150 differs by 105 and counts.
            if (std::abs(qGray(pixel) - qGray(corner)) + std::abs(qAlpha(pixel) - qAlpha(corner)) > 100) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return { first, last };
}

TEST(text, WrappedTextTakesItsHeightInALayoutAndAlignsItsLines)
{
    test::ThemedWindow scene(Brightness::light, QSize(220, 200));
    auto* column = new QVBoxLayout(&scene.window);
    auto* wrapped = new TovrilText(
        QStringLiteral("Tables that no longer exist in the project are dropped with their rows."));
    wrapped->setWrap(true);
    auto* title = new TovrilText(QStringLiteral("Centred"));
    title->setWrap(true);
    column->addWidget(wrapped);
    column->addWidget(title);
    column->addStretch(1);
    scene.window.show();
    // Lets pending show and layout events run, so the heights read next are the ones the layout
    // gave.
    QApplication::processEvents();
    EXPECT_GE(wrapped->height(), wrapped->heightForWidth(wrapped->width())) << "every line is shown";
    EXPECT_GT(wrapped->height(), 2 * title->minimumSizeHint().height())
        << "three lines or more at this width";

    auto [start, end] = inkColumns(title->grab().toImage());
    EXPECT_LE(start, 2) << "starts at the left";
    title->setAlignment(Qt::AlignHCenter);
    std::tie(start, end) = inkColumns(title->grab().toImage());
    // Stops on a blank image, whose empty range would make the centring sum below meaningless.
    ASSERT_LT(start, end);
    // Compares the blank columns on both sides. In a 100 pixel title with ink from 30 to 70 there
    // are 30 on the left and 100 - 1 - 70 = 29 on the right, which is within the tolerance of 3.
    EXPECT_NEAR(start, title->width() - 1 - end, 3) << "centred once its alignment changes";
}

TEST(text, ASizeAskedAfterChangesFollowsTheLatestStyleWidthAndPlace)
{
    // The text is laid out only when a size or a paint wants it; every change before or after
    // that must still show in the next answer.
    const QString words = QStringLiteral("Servers, clients and the tools between them");
    auto* text = new TovrilText(words, TextStyle { .fontSize = 12 });
    const QSize alone = text->sizeHint();
    EXPECT_GT(alone.width(), 0);

    QWidget root;
    auto* style = new Scope<DefaultTextStyle>(&root, DefaultTextStyle { TextStyle { .fontSize = 30 } });
    text->setParent(&root);
    // The text's own size of 12 would hide the scope's style; clearing it lets the 30 apply.
    text->setStyle(std::nullopt);
    const QSize underScope = text->sizeHint();
    EXPECT_GT(underScope.height(), alone.height()) << "the scope's larger size, once under it";

    style->setValue(DefaultTextStyle { TextStyle { .fontSize = 10 } });
    const QSize smaller = text->sizeHint();
    EXPECT_LT(smaller.width(), alone.width()) << "a new scope value before the next size is read";

    text->setWrap(true);
    // A third of the one-line width forces a break. The same width is asked again below, so only
    // the style differs between the answers.
    const int narrow = text->heightForWidth(smaller.width() / 3);
    EXPECT_GT(narrow, smaller.height()) << "more lines when narrow";
    EXPECT_EQ(text->heightForWidth(smaller.width() / 3), narrow) << "the same answer when asked again";
    style->setValue(DefaultTextStyle { TextStyle { .fontSize = 20 } });
    EXPECT_GT(text->heightForWidth(smaller.width() / 3), narrow) << "not the answer kept for the old style";
    EXPECT_EQ(text->heightForWidth(100000), text->sizeHint().height()) << "one line when wide enough";

    text->setText(QStringLiteral("Short"));
    // A reference with the same text, scope and wrapping but no past; equal hints show that
    // nothing of the longer text is left.
    auto* fresh = new TovrilText(QStringLiteral("Short"), std::nullopt, &root);
    fresh->setWrap(true);
    EXPECT_EQ(text->sizeHint(), fresh->sizeHint()) << "the new text, not the kept one";
}

// For n items there are n - 1 separators: three items give five entries, one item is returned
// alone, and an empty list stays empty.
TEST(BuildingBlocks, SeparatedByPutsOneSeparatorBetweenEachPair)
{
    const std::vector<int> three { 1, 2, 3 };
    EXPECT_EQ(separatedBy(three, [] { return 0; }), (std::vector<int> { 1, 0, 2, 0, 3 }));
    EXPECT_TRUE(separatedBy(std::vector<int> {}, [] { return 0; }).empty());
    EXPECT_EQ(separatedBy(std::vector<int> { 7 }, [] { return 0; }), std::vector<int> { 7 });
}

TEST(BuildingBlocks, FocusableAnnouncesOnlyRealChanges)
{
    QWidget window;
    auto* first = new QWidget(&window);
    auto* second = new QWidget(&window);
    second->setFocusPolicy(Qt::StrongFocus);
    TovrilFocusable focusable(first);
    EXPECT_EQ(first->focusPolicy(), Qt::StrongFocus);
    // Attached after construction, so it records only the focus moves below.
    QSignalSpy changes(&focusable, &TovrilFocusable::focusChanged);
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus();
    // The repeated call is deliberate: first already has the focus, so it must not add a signal.
    // Gain and loss make the two expected.
    first->setFocus();
    second->setFocus();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0][0].toBool(), true);
    EXPECT_EQ(changes[1][0].toBool(), false);
    focusable.setCanRequestFocus(false);
    EXPECT_EQ(first->focusPolicy(), Qt::NoFocus);
}

// Paints itself black (as kit widgets do, in paintEvent: Qt 6.4 paints children that fill
// their background automatically outside a parent's graphics effect, measured) and counts
// presses.
class ClickCounter : public QWidget {
public:
    using QWidget::QWidget;
    int clicks = 0;

protected:
    // The base handler is not called, so the press stays accepted and does not travel on to the
    // parent.
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// A click routed the way the platform routes it: to whatever lies under the point.
void clickAt(QWidget& window, QPoint at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); }

TEST(BuildingBlocks, DisabledSubtreeIsDimmedAndTakesNoClicks)
{
    QWidget window;
    window.resize(100, 100);
    new TovrilThemeScope(&window, referenceThemeData(Brightness::light));
    auto* group = new QWidget(&window);
    group->setGeometry(10, 10, 60, 60);
    auto* button = new ClickCounter(group);
    button->setGeometry(0, 0, 60, 60);
    window.show();
    // clickAt needs the window's native handle, which exists only once the window has been created
    // on the platform.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    clickAt(window, QPoint(40, 40));
    ASSERT_EQ(button->clicks, 1);
    button->clicks = 0;

    TovrilDisabled disabled(group, true, true);
    EXPECT_DOUBLE_EQ(disabled.effectiveOpacity(), 0.5);
    clickAt(window, QPoint(40, 40));
    EXPECT_EQ(button->clicks, 0);
    // The window point (40, 40) is (30, 30) inside group, which starts at (10, 10). The cursor is
    // read from whatever now lies on top there.
    EXPECT_EQ(group->childAt(30, 30)->cursor().shape(), Qt::ForbiddenCursor);
    const QImage dim = window.grab().toImage();
    // Black at opacity 0.5 over white leaves 255 × 0.5, about 128, in each channel.
    EXPECT_TRUE(test::colourNear(dim, QPoint(40, 40), QColor(128, 128, 128)));

    disabled.setDisabled(false);
    clickAt(window, QPoint(40, 40));
    EXPECT_EQ(button->clicks, 1);
    // The effect is removed, not merely set to full opacity, so the button paints straight to the
    // window again.
    EXPECT_EQ(group->graphicsEffect(), nullptr);
    EXPECT_TRUE(test::colourNear(window.grab().toImage(), QPoint(40, 40), QColor(0, 0, 0)));

    // Opacity 1 blocks input without dimming; no forbidden cursor unless asked.
    TovrilDisabled outer(group, true, false, 1.0);
    clickAt(window, QPoint(40, 40));
    // Still the 1 from the click after enabling; the click just sent did not arrive.
    EXPECT_EQ(button->clicks, 1);
    EXPECT_EQ(group->graphicsEffect(), nullptr);
}

// A gap learns its axis from the layout it was added to, so the hints are read after addWidget.
// The 1.5 comes out as 6 pixels along that axis and 0 across it; without a layout both sides get
// 6.
TEST(BuildingBlocks, GapTakesTheAxisOfItsRowOrColumn)
{
    QWidget rowHost;
    auto* row = new QHBoxLayout(&rowHost);
    auto* inRow = new TovrilGap(1.5);
    row->addWidget(inRow);
    QWidget columnHost;
    auto* column = new QVBoxLayout(&columnHost);
    auto* inColumn = new TovrilGap(1.5);
    column->addWidget(inColumn);
    TovrilGap alone(1.5);
    EXPECT_EQ(inRow->sizeHint(), QSize(6, 0));
    EXPECT_EQ(inColumn->sizeHint(), QSize(0, 6));
    EXPECT_EQ(alone.sizeHint(), QSize(6, 6));
}

TEST(BuildingBlocks, ResponsiveBuilderFollowsTheWindowWidth)
{
    QWidget window;
    new TovrilTheme(&window, referenceThemeData(Brightness::light));
    window.show();
    std::vector<TovrilBreakpointClass> built;
    auto* holder = new QWidget(&window);
    // The holder stays 50 wide throughout, so the classes below can only come from the window's
    // width.
    holder->resize(50, 50);
    auto* responsive = new TovrilResponsiveBuilder(
        [&](const TovrilBreakpoint& breakpoint) {
            built.push_back(breakpoint.sizeClass);
            return new QWidget;
        },
        holder);
    // 1024 already counts as lg and 639 still as tn, which pins the classes close to their edges.
    const struct {
        int width;
        TovrilBreakpointClass expected;
    } cases[] = { { 1000, TovrilBreakpointClass::md }, { 1024, TovrilBreakpointClass::lg },
        { 639, TovrilBreakpointClass::tn }, { 700, TovrilBreakpointClass::sm } };
    for (const auto& c : cases) {
        window.resize(c.width, 400);
        EXPECT_EQ(responsive->breakpoint()->sizeClass, c.expected) << c.width;
        // The query that components placing their own children use answers the same.
        EXPECT_EQ(
            TovrilResponsiveBuilder::breakpointAt(holder, TovrilTheme::maybeOf(holder, false)).sizeClass,
            c.expected)
            << c.width;
    }
    // Taken after the last case, 700, which is sm. At 710 the class is still sm, so the builder
    // must not run again.
    const std::size_t count = built.size();
    window.resize(710, 400);
    EXPECT_EQ(built.size(), count) << "same breakpoint: nothing rebuilt";
}

} // namespace
} // namespace tovril
