/*
 * Builds the start page inside the landing frame: a hero with two project buttons and, below it,
 * the recent projects as a card of clickable rows. The constructor lays out the fixed parts and
 * then calls refresh(), which the notifier's signal also triggers; refresh() reads the open error
 * and the recents from the session and calls rebuildRecents() when the list differs from the one
 * shown. Buttons and rows start session operations without waiting, so what these change is seen
 * at the next refresh(). startPageFonts() uses the same style functions, but makes no widgets.
 */
#include "app/ui/start/start_page.h"

#include "app/session/project_session.h"
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/ui/start/landing_scaffold.h"
#include "app/util/async.h"
#include "app/util/change_notifier.h"
#include "app/widgets/themed.h"
#include "app/widgets/themed_text.h"
#include "app/widgets/transparent_scroll.h"
#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/display.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/styled_text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "packages/tovril/src/widgets/toolkit_theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace corvane {

using namespace tovril;

namespace {

constexpr int kMaxContentWidth = 760;
constexpr double kActionIconSize = 18;
constexpr double kRecentIconSize = 16;

// The page's text styles and buttons. The page is built from them, and startPageFonts() lists
// the fonts they lay out in: one place, so the two cannot drift apart.
TextStyle titleStyle(const TovrilThemeData& theme) { return theme.textTheme().h1Large; }

TextStyle subtitleStyle(const TovrilThemeData& theme)
{
    return theme.textTheme().lead.copyWith({ .color = theme.colorScheme().mutedForeground });
}

TextStyle errorStyle(const TovrilThemeData& theme)
{
    return mutedTextStyle(theme).copyWith({ .color = theme.colorScheme().destructive });
}

TextStyle headerStyle(const TovrilThemeData& theme)
{
    return UiTextWeight::semibold(theme.textTheme().small.copyWith(
        { .color = theme.colorScheme().mutedForeground, .fontSize = 11, .letterSpacing = 0.8 }));
}

TextStyle recentNameStyle(const TovrilThemeData& theme)
{
    return UiTextWeight::semibold(theme.textTheme().small);
}

TextStyle recentPathStyle(const TovrilThemeData& theme)
{
    return theme.textTheme().small.copyWith({ .color = Color(0xFFFFFFFF).withAlpha(0.7), .fontSize = 12 });
}

// The action may be left out because startPageFonts() needs only the label's style.
TovrilButtonArgs primaryActionArgs(std::function<void()> action = {})
{
    return { .variant = TovrilButtonVariant::primary,
        .size = TovrilButtonSize::lg,
        .onPressed = std::move(action),
        .height = 52,
        .padding = Insets::symmetric(22, 0) };
}

TovrilButtonArgs clearRecentsArgs(std::function<void()> action = {})
{
    return {
        .variant = TovrilButtonVariant::ghost, .size = TovrilButtonSize::sm, .onPressed = std::move(action)
    };
}

// The hero's two ways into a project: a large primary button in a translucent card. Made in
// place under `hero`, the button finds its theme as it is made, so its label is first sized in
// the button's own style.
QWidget* primaryAction(
    QWidget* hero, const QString& name, char32_t glyph, const QString& label, std::function<void()> action)
{
    auto* card = new ThemedBox(
        [](const TovrilThemeData& theme) {
            const BoxBorderSide side {
                .color = Color(0xFFFFFFFF).withAlpha(0.14), .width = 1, .style = BorderStyle::solid
            };
            return TovrilShadowDecoration::box(TovrilBoxBorder { side, side, side, side },
                concentricRadius(theme.radius()), Color(0xFFFFFFFF).withAlpha(0.06), nullptr);
        },
        hero);
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* button = new TovrilButton(
        primaryActionArgs(std::move(action)), label, new TovrilIcon(glyph, kActionIconSize), nullptr, card);
    button->setObjectName(name);
    layout->addWidget(button);
    return card;
}

} // namespace

QList<FontSample> startPageFonts()
{
    // The page is drawn in the landing look, whatever the application's theme (LandingScaffold).
    const TovrilThemeData& theme = landingTheme();
    const TextStyle inherited = defaultTextStyleOf(theme);
    const QString letters = QStringLiteral("Ag");
    const auto text = [&](const TextStyle& own) {
        return FontSample { fontForStyle(inherited.merge(own)), letters };
    };
    const auto label = [&](const TovrilButtonArgs& args) {
        return FontSample { fontForStyle(labelStyleOf(resolveButton(args, theme, {}))), letters };
    };
    const auto icon = [](double size, char32_t glyph) {
        return FontSample { iconFont(size), QString::fromUcs4(&glyph, 1) };
    };
    // In the order the page first lays them out: the hero, then the recent projects. Not the open
    // error's: it shows only after an open failed, never on the first screen. The widgets' own
    // font (the application's in the theme's family) sizes the hero's scroll area.
    const QList<FontSample> all { text(titleStyle(theme)), text(subtitleStyle(theme)),
        label(primaryActionArgs()), icon(kActionIconSize, AppIcons::folderPlus),
        { toolkitFont(QApplication::font(), theme.textTheme().family), letters }, text(headerStyle(theme)),
        label(clearRecentsArgs()), text(recentNameStyle(theme)), text(recentPathStyle(theme)),
        icon(kRecentIconSize, AppIcons::folder) };
    // Keeps the first sample of each font, in order, since several styles can share one. The Open
    // Project glyph is not listed: it has the same icon font and size as the New Project one, so
    // it would be dropped here.
    QList<FontSample> fonts;
    for (const FontSample& sample : all) {
        const bool known = std::any_of(
            fonts.begin(), fonts.end(), [&](const FontSample& other) { return other.font == sample.font; });
        if (!known)
            fonts.append(sample);
    }
    return fonts;
}

RecentProjectTile::RecentProjectTile(
    QString path, std::function<void()> onTap, bool isFirst, bool isLast, QWidget* parent)
    : QWidget(parent)
    , m_path(std::move(path))
    , m_isFirst(isFirst)
    , m_isLast(isLast)
{
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    m_iconBox = new ThemedBox([](const TovrilThemeData& theme) {
        const BoxBorderSide side {
            .color = theme.colorScheme().border, .width = 1, .style = BorderStyle::solid
        };
        return TovrilShadowDecoration::box(
            TovrilBoxBorder { side, side, side, side }, theme.radius(), theme.colorScheme().card, nullptr);
    });
    // A 16 px icon centred in 34 px leaves 9 px on each side.
    m_iconBox->setFixedSize(34, 34);
    auto* iconLayout = new QHBoxLayout(m_iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new TovrilIcon(AppIcons::folder, kRecentIconSize);
    iconLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    row->addWidget(m_iconBox, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // The last part of the path is the name: "/work/shop" gives "shop". A path that ends in a
    // slash has no last part and is shown whole, so the first line is not left blank.
    const QString name = QFileInfo(m_path).fileName().isEmpty() ? m_path : QFileInfo(m_path).fileName();
    m_name = new ThemedText(name, recentNameStyle, true);
    m_pathText = new ThemedText(m_path, recentPathStyle, true);
    texts->addWidget(m_name);
    texts->addWidget(m_pathText);
    row->addLayout(texts, 1);

    // Hover only sets m_hovered and asks for a repaint, which paintEvent() turns into the fill; a
    // repeated value is dropped, so it costs no paint.
    new TovrilGestureDetector(this,
        TovrilGestureOptions { .onHoverChange =
                                   [this](bool hovered) {
                                       if (hovered == m_hovered)
                                           return;
                                       m_hovered = hovered;
                                       update();
                                   },
            .cursor = MouseCursor::click,
            .onTap = std::move(onTap),
            .behavior = HitTestBehavior::opaque });
    restyle();
}

// The first two entries follow m_isFirst and the last two m_isLast, and paintEvent() passes them
// to BorderRadius::only() in this order. A project alone in the list is both first and last, so
// all four are true; a tile in the middle gets none.
std::array<bool, 4> RecentProjectTile::roundedCorners() const
{
    return { m_isFirst, m_isFirst, m_isLast, m_isLast };
}

void RecentProjectTile::dependencyChanged() { restyle(); }

// The icon is given a plain colour, so it has to be set again when the theme changes. The texts
// and the icon's box were given functions of the theme instead, and the hover fill reads the theme
// in paintEvent(), for which update() is enough.
void RecentProjectTile::restyle()
{
    m_icon->setColor(themeAbove(this).colorScheme().mutedForeground);
    update();
}

void RecentProjectTile::paintEvent(QPaintEvent*)
{
    // Without hover the tile paints nothing itself, so the card behind it shows through.
    if (!m_hovered)
        return;
    const TovrilThemeData& theme = themeAbove(this);
    const Radius corner = theme.radii().scale(1.25).topLeft;
    // Square corners where the tile meets a neighbour, rounded ones where it meets the top or
    // bottom of the card.
    const std::array<bool, 4> rounded = roundedCorners();
    const BorderRadius radius = BorderRadius::only(rounded[0] ? corner : Radius(),
        rounded[1] ? corner : Radius(), rounded[2] ? corner : Radius(), rounded[3] ? corner : Radius());
    QPainter painter(this);
    TovrilShadowDecoration::box(std::nullopt, radius, theme.colorScheme().accent, nullptr)
        .paint(painter, QRectF(rect()));
}

// `session` is kept by reference and must outlive the page. `notifier` says when to read it again;
// with null the page shows the state found at construction and does not follow later changes.
StartPage::StartPage(RecentProjectsView& session, const ChangeNotifier* notifier,
    std::function<void()> onNewProject, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_onNewProject(std::move(onNewProject))
{
    setObjectName(QStringLiteral("start"));
    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(32, 32, 32, 40);
    auto* columnHost = new QWidget;
    // The limit leaves out the side margins: from a width of 824 px (760 plus 32 on each side) the
    // column stops growing and stays centred.
    columnHost->setMaximumWidth(kMaxContentWidth);
    outer->addWidget(columnHost, 1);
    m_column = new QVBoxLayout(columnHost);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The frame comes first: what is built below is sized under the landing look it is drawn
    // in, not first under another look and then again.
    auto* scaffold = new LandingScaffold(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // The hero, centred in the height left over; it scrolls when the window is too low.
    m_heroArea = new QScrollArea;
    m_heroArea->setObjectName(QStringLiteral("start.hero"));
    // The hero grows with the viewport, which lets its two stretches centre the content; in a
    // viewport lower than its minimum height it keeps that height and scrolls.
    m_heroArea->setWidgetResizable(true);
    m_heroArea->setFrameShape(QFrame::NoFrame);
    m_heroArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column->addWidget(m_heroArea, 1);
    // Made inside the viewport it is shown in, so that what is added to it finds the landing look
    // at once rather than resolving without it first and again when the page is shown.
    auto* hero = new QWidget(m_heroArea->viewport());
    auto* heroColumn = new QVBoxLayout(hero);
    heroColumn->setContentsMargins(0, 0, 0, 0);
    heroColumn->setSpacing(0);
    heroColumn->addStretch(1);
    auto* title = new ThemedText(QStringLiteral("Build your full-stack app"), titleStyle, false, hero);
    title->setObjectName(QStringLiteral("start.title"));
    heroColumn->addWidget(title, 0, Qt::AlignHCenter);
    tovril::addGap(heroColumn, 3.5);
    auto* subtitle = new ThemedText(
        QStringLiteral("Create a new project or pick up where you left off."), subtitleStyle, false, hero);
    subtitle->setObjectName(QStringLiteral("start.subtitle"));
    heroColumn->addWidget(subtitle, 0, Qt::AlignHCenter);
    m_error = new ThemedText(QString(), errorStyle, false, hero);
    m_error->setObjectName(QStringLiteral("start.error"));
    // Shown by refresh() when there is an error: until then it takes no room and is not laid out.
    m_error->hide();
    m_error->setWrap(true);
    m_error->setAlignment(Qt::AlignHCenter);
    tovril::addGap(heroColumn, 5);
    heroColumn->addWidget(m_error);
    tovril::addGap(heroColumn, 9);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(16);
    actions->addStretch(1);
    actions->addWidget(primaryAction(hero, QStringLiteral("start.newProject"), AppIcons::folderPlus,
        QStringLiteral("New Project"), [this] {
            // The page can be built without a handler; the button then does nothing.
            if (m_onNewProject)
                m_onNewProject();
        }));
    // The click returns at once without the picker's result; a new error or list reaches the page
    // through refresh().
    actions->addWidget(primaryAction(hero, QStringLiteral("start.openProject"), AppIcons::folderOpen,
        QStringLiteral("Open Project"),
        [this] { startWithoutWaiting(m_session.openProjectPicker(), QStringLiteral("StartPage")); }));
    actions->addStretch(1);
    heroColumn->addLayout(actions);
    heroColumn->addStretch(1);
    // QScrollArea sizes the widget from its layout, so the layout has to be in place before this
    // call.
    m_heroArea->setWidget(hero);
    makeTransparent(m_heroArea);

    if (notifier)
        connect(notifier, &ChangeNotifier::changed, this, &StartPage::refresh);
    // Fills in the error and the recents that exist already, for which no signal will come.
    refresh();
}

void StartPage::paintEvent(QPaintEvent*)
{
    // The start-up benchmark measures launch to this moment.
    static bool reported = false;
    // At most one line per process, however many start pages are made, and only when the variable
    // is set.
    if (!reported && qEnvironmentVariableIsSet("CORVANE_REPORT_FIRST_PAINT")) {
        reported = true;
        std::printf("painted\n");
        // When stdout is a pipe the line would otherwise wait in the buffer, and the reader would
        // see it late.
        std::fflush(stdout);
    }
}

void StartPage::refresh()
{
    const std::optional<QString> error = m_session.openError();
    m_error->setText(error.value_or(QString()));
    // Visibility follows has_value(), not the text, so an error with an empty message still takes
    // its place in the layout.
    m_error->setVisible(error.has_value());
    // mid() stops at the end of a shorter list, so fewer recents than the limit are taken as they
    // are.
    const QStringList recents = m_session.recents().mid(0, ProjectSession::kMaxRecents);
    // The error is updated at each call, the rows only when the list differs, order included, so
    // an unrelated signal does not replace tiles under the pointer. m_built lets the first call
    // through even if both lists are empty.
    if (m_built && recents == m_shown)
        return;
    m_shown = recents;
    m_built = true;
    rebuildRecents();
}

void StartPage::rebuildRecents()
{
    // Takes the header, the card and the tiles with it, and leaves the column's layout. The
    // pointer is cleared at once because the empty case returns before a new section is made, and
    // the next call would delete the old one again.
    delete m_recents;
    m_recents = nullptr;
    // No recents means no section at all, the Clear recents button included; the hero then has the
    // whole height.
    if (m_shown.isEmpty())
        return;
    m_recents = new QWidget;
    m_recents->setObjectName(QStringLiteral("start.recents"));
    auto* section = new QVBoxLayout(m_recents);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new ThemedText(QStringLiteral("RECENT PROJECTS"), headerStyle), 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* clear = new TovrilButton(clearRecentsArgs([this] {
        startWithoutWaiting(m_session.clearRecents(), QStringLiteral("StartPage"));
    }),
        QStringLiteral("Clear recents"));
    clear->setObjectName(QStringLiteral("start.clearRecents"));
    header->addWidget(clear);
    section->addLayout(header);

    auto* list = new QWidget;
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < m_shown.size(); ++i) {
        if (i > 0)
            rows->addWidget(new TovrilSeparator({}));
        // The tap handler keeps its own copy of the path, since it runs after the loop has ended.
        const QString path = m_shown[i];
        auto* tile = new RecentProjectTile(
            path,
            [this, path] { startWithoutWaiting(m_session.openPath(path), QStringLiteral("StartPage")); },
            i == 0, i == m_shown.size() - 1);
        // Numbered from 0 in list order, so a name belongs to a position and not to a project.
        tile->setObjectName(QStringLiteral("start.recent.%1").arg(i));
        rows->addWidget(tile);
    }
    // No padding, so the rows and their hover fill reach the card's edges.
    auto* card = new TovrilCard({ .child = list, .padding = Insets::all(0) });
    card->setObjectName(QStringLiteral("start.recentsCard"));
    section->addWidget(card);
    // Appended under the hero area, which has the column's only stretch and so gives up the height
    // this section needs.
    m_column->addWidget(m_recents);
}

} // namespace corvane
