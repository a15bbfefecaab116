/*
 * Shows one log source's rows and brings them up to date along two paths. Log notifications are
 * gathered until the next frame and then synced, while a change of search text, level or source
 * filters again at once. Both paths change m_rows first, then pass the result to the list, and end
 * in refreshBody(), which chooses between the list and the empty page and decides on the "Latest"
 * button. The list reads the same m_rows, so a change to the rows has to be reported to it.
 */
#include "app/ui/server_log/server_log_view.h"

#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/ui/server_log/log_list_view.h"
#include "app/util/ui_probe.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/i18n/localizations.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/context_menu.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/input.h"
#include "packages/tovril/src/widgets/select.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "packages/tovril/src/widgets/tooltip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

constexpr int kLatestInset = 12;
constexpr int kEmptyPadding = 24;

} // namespace

// The log is kept as a bare pointer and read again later, so it must not be null and must outlive
// the view. The controller may be null, in which case the level starts at debug.
ServerLogView::ServerLogView(const RunnerLog* log, LogSource source, LogViewController* controller,
    std::optional<QString> idleMessage, QWidget* parent)
    : QWidget(parent)
    , m_log(log)
    , m_controller(controller)
    , m_idleMessage(std::move(idleMessage))
    , m_rows(log)
{
    m_levelShown = controller ? controller->level() : LogLevelFilter::debug;
    // Set before the list is made over m_rows, so that the list never sees the rows under another
    // source. The refilter() at the end of the constructor then reports the rows to it.
    m_rows.setFilter(source, minimumRunnerLevel(m_levelShown), QString());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildFilterBar());

    auto* body = new QWidget;
    m_stack = new QStackedLayout(body);
    m_list = new LogListView(&m_rows);
    m_list->setObjectName(QStringLiteral("log.list"));
    // Copied: with no table registered above (the view is not placed yet), `of` makes a table
    // that lasts only to the end of this statement.
    const TovrilInputLocalizations labels = TovrilLocalizations::of(this)->input();
    TovrilContextMenu::Options menuOptions;
    menuOptions.opensOnContextMenu = true;
    auto* menu = new TovrilContextMenu(m_list,
        {
            TovrilContextMenuEntry { .label = labels.copy, .onPressed = [this] { m_list->copySelection(); } },
            TovrilContextMenuEntry {
                .label = labels.selectAll, .onPressed = [this] { m_list->selectAll(); } },
        },
        menuOptions);
    // The menu wraps the list, so the menu is the stack's page, not m_list. It goes in first
    // because refreshBody() picks the page by index 0.
    m_stack->addWidget(menu);

    m_emptyPage = new QWidget;
    auto* emptyLayout = new QVBoxLayout(m_emptyPage);
    emptyLayout->setContentsMargins(kEmptyPadding, kEmptyPadding, kEmptyPadding, kEmptyPadding);
    m_empty = new TovrilText;
    m_empty->setObjectName(QStringLiteral("log.empty"));
    m_empty->setWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(m_empty);
    emptyLayout->addStretch(1);
    m_stack->addWidget(m_emptyPage);
    column->addWidget(body, 1);

    m_latest = new TovrilButton(
        TovrilButtonArgs {
            .variant = TovrilButtonVariant::secondary,
            .size = TovrilButtonSize::sm,
            .onPressed = [this] { m_list->followEnd(); },
        },
        QStringLiteral("Latest"), new TovrilIcon(AppIcons::arrowDown, 14));
    m_latest->setObjectName(QStringLiteral("log.latest"));
    // A child of the list but in no layout, so it floats over the rows. placeLatest() therefore
    // positions it by hand, and the event filter on the list repeats that after a resize.
    m_latest->setParent(m_list);
    m_latest->hide();
    m_list->installEventFilter(this);
    connect(m_list, &LogListView::followingChanged, this, [this] { refreshBody(); });

    connect(log, &ChangeNotifier::changed, this, &ServerLogView::scheduleUpdate);
    if (controller)
        connect(controller, &ChangeNotifier::changed, this, &ServerLogView::onControllerChanged);
    // Has to follow the building of the list, the empty page and the button, since it fills or
    // shows all three.
    refilter();
    restyle();
}

ServerLogView::~ServerLogView() = default;

QWidget* ServerLogView::buildFilterBar()
{
    m_filterBar = new ThemedBox([](const TovrilThemeData& theme) {
        const TovrilColorScheme& scheme = theme.colorScheme();
        return TovrilShadowDecoration::box(TovrilBoxBorder { {}, {}, paneBorderSide(scheme.border), {} },
            std::nullopt, scheme.background, nullptr);
    });
    auto* row = new QHBoxLayout(m_filterBar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(0);

    m_searchIcon = new TovrilIcon(AppIcons::search, 14);
    // Made before the search field, which takes it as its trailing widget.
    m_clear = new TovrilIconButton(
        TovrilIconButtonArgs {
            .variant = TovrilButtonVariant::ghost,
            .onPressed = [this] { setSearchText(QString()); },
            .semanticsLabel = QStringLiteral("Clear the search"),
            .width = 20,
            .height = 20,
            .padding = Insets::all(0),
        },
        new TovrilIcon(LucideIcons::x, 12));
    m_clear->setObjectName(QStringLiteral("log.searchClear"));
    m_clear->hide();
    m_search = new TovrilInput(TovrilInputArgs {
        .placeholder = QStringLiteral("Search the log"),
        .onChanged =
            [this](const QString& text) {
                // setSearchText() does these two steps itself as well, so its result does not
                // depend on whether setText() reports a change.
                m_clear->setVisible(!text.isEmpty());
                refilter();
            },
        .leading = m_searchIcon,
        .trailing = m_clear,
    });
    m_search->setObjectName(QStringLiteral("log.search"));
    // Key presses go to the inner line edit rather than to the input around it, so the Escape
    // handling has to watch the line edit.
    m_search->lineEdit()->installEventFilter(this);
    row->addWidget(m_search, 1);

    m_levelGap = new QWidget;
    m_levelGap->setFixedWidth(6);
    row->addWidget(m_levelGap);
    // The select builds itself from the theme it finds when it is first polished, so it is made
    // once the view stands under a theme (see buildLevelSelect).
    m_levelHost = new QWidget;
    auto* levelLayout = new QHBoxLayout(m_levelHost);
    levelLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_levelHost);
    return m_filterBar;
}

void ServerLogView::buildLevelSelect()
{
    // restyle() calls this again and again: without a theme it waits for a later call, and once
    // the select exists there is nothing left to do.
    if (m_level || !TovrilTheme::maybeOf(this, false))
        return;
    std::vector<TovrilSelectOption> options;
    // The options carry the levels as ints, which the two callbacks below cast back to
    // LogLevelFilter.
    for (const LogLevelFilter filter : kLogLevelFilters)
        options.push_back(TovrilSelectOption { int(filter), logLevelFilterLabel(filter) });
    m_level = new TovrilSelect(std::move(options),
        TovrilSelect::Options {
            .selectedOptionBuilder =
                [](const QVariant& value) {
                    return new TovrilText(logLevelFilterLabel(LogLevelFilter(value.toInt())));
                },
            .initialValue = int(m_levelShown),
            .onChanged =
                [this](const QVariant& value) {
                    // The choice goes only to the controller. Its notification comes back through
                    // onControllerChanged(), which filters the rows, so a level picked here and
                    // one picked in a menu take the same path.
                    if (m_controller && value.isValid())
                        m_controller->setLevel(LogLevelFilter(value.toInt()));
                },
            .minWidth = 120,
        });
    m_level->setObjectName(QStringLiteral("log.level"));
    m_levelHost->layout()->addWidget(new TovrilTooltip(
        [](QWidget*) { return new TovrilText(QStringLiteral("Show this level and everything above it")); },
        m_level, m_levelHost));
}

void ServerLogView::setSource(const LogSource& source)
{
    if (source == m_rows.source())
        return;
    // The level and query carry over from the previous source. followEnd() comes before the
    // refilter, so the list is already following when it gets the new rows.
    m_rows.setFilter(source, m_rows.minimum(), m_rows.query());
    m_list->followEnd();
    refilter();
}

void ServerLogView::setIdleMessage(std::optional<QString> message)
{
    m_idleMessage = std::move(message);
    refreshBody();
}

void ServerLogView::discardViewState()
{
    // The field must be emptied before refilter(), which reads the query from it.
    m_search->setText(QString());
    m_clear->hide();
    m_list->forgetViewState();
    refilter();
}

QString ServerLogView::searchText() const { return m_search->text(); }

void ServerLogView::setSearchText(const QString& text)
{
    if (m_search->text() == text)
        return;
    m_search->setText(text);
    m_clear->setVisible(!text.isEmpty());
    refilter();
}

QString ServerLogView::rowPlainText(int row) const { return m_list->rowPlainText(row); }

bool ServerLogView::isShowingEmpty() const { return m_stack->currentWidget() == m_emptyPage; }

bool ServerLogView::isFollowing() const { return m_list->isFollowing(); }

QString ServerLogView::emptyText() const
{
    const QString typed = m_search->text();
    // Tested through logQuery(), so typed text that it reduces to nothing does not count as a
    // search. The message quotes the text as it was typed.
    if (!logQuery(typed).isEmpty())
        return QStringLiteral("Nothing matches “") + typed + QStringLiteral("”.");
    if (std::holds_alternative<ServerLogSource>(m_rows.source())) {
        // The idle message fits when the level hides nothing or the log is empty. With items
        // present and the level at warning, the text is "Nothing at warning level or above yet.",
        // which tells the user that the filter hides them.
        if (m_levelShown == LogLevelFilter::debug || m_log->serverItems()->empty())
            return m_idleMessage.value_or(QStringLiteral("Nothing logged yet."));
        return QStringLiteral("Nothing at ") + logLevelFilterLabel(m_levelShown).toLower()
            + QStringLiteral(" level or above yet.");
    }
    const std::shared_ptr<const FlutterAppLog> app
        = m_log->app(std::get<AppLogSource>(m_rows.source()).appId);
    // The log may not know the app, so a general name stands in for the configured one.
    return (app ? app->config().name : QStringLiteral("The app"))
        + QStringLiteral(" has not printed anything yet.");
}

void ServerLogView::scheduleUpdate()
{
    UiProbe::mark("log-event");
    if (m_frame)
        return;
    // The handle doubles as the mark that a frame is pending: ten notifications before the next
    // frame ask for one callback and lead to one catchUp(). It is cleared before catching up, so
    // that a notification arriving during the work can ask for another frame.
    m_frame = Ticker::instance().onFrame([this](Microseconds) {
        m_frame.reset();
        catchUp();
    });
}

void ServerLogView::catchUp()
{
    // sync() takes the log's changes into m_rows and returns them, so the list hears of them only
    // once the rows have changed.
    m_list->rowsChanged(m_rows.sync());
    refreshBody();
}

void ServerLogView::refilter()
{
    // Nothing can be filtered before the constructor has made the list.
    if (!m_list)
        return;
    // The level and the search field are read anew here, so callers only update those and then
    // call this.
    m_rows.setFilter(m_rows.source(), minimumRunnerLevel(m_levelShown), logQuery(m_search->text()));
    m_list->rowsChanged(m_rows.refilter());
    // The catch-up a notification asked for is done.
    m_frame.reset();
    refreshBody();
}

void ServerLogView::refreshBody()
{
    // The button is made after the other widgets used here, so a null one means the constructor is
    // still at work.
    if (!m_latest)
        return;
    const bool isServer = std::holds_alternative<ServerLogSource>(m_rows.source());
    // Only the server log has a level choice. The gap is hidden with it, so the search field takes
    // the whole width for an app.
    m_levelGap->setVisible(isServer);
    m_levelHost->setVisible(isServer);
    const bool empty = m_rows.size() == 0;
    if (empty)
        m_empty->setText(emptyText());
    m_stack->setCurrentWidget(empty ? m_emptyPage : m_stack->widget(0));
    // An empty log has no end to return to, so the button needs both rows and a list that is not
    // following.
    const bool latest = !empty && !m_list->isFollowing();
    if (latest != m_latest->isVisible()) {
        m_latest->setVisible(latest);
        if (latest) {
            // Resizes are ignored while the button is hidden, so its position may be out of date
            // when it appears.
            placeLatest();
            m_latest->raise();
        }
    }
}

void ServerLogView::placeLatest()
{
    // Puts the button 12 pixels from the right and bottom edges. In a list of 600 by 400, a button
    // of 80 by 32 goes to x = 600 - 12 - 80 = 508 and y = 400 - 12 - 32 = 356.
    m_latest->adjustSize();
    const QSize size = m_latest->sizeHint();
    m_latest->setGeometry(m_list->width() - kLatestInset - size.width(),
        m_list->height() - kLatestInset - size.height(), size.width(), size.height());
}

void ServerLogView::onControllerChanged()
{
    // Null once the controller has been destroyed.
    if (!m_controller)
        return;
    const LogLevelFilter level = m_controller->level();
    // The controller also notifies for visibility and tab changes, which must not cause a refilter
    // here.
    if (level == m_levelShown)
        return;
    m_levelShown = level;
    // A level chosen elsewhere (a menu) shows in the select at once.
    if (m_level)
        m_level->setInitialValue(int(level));
    refilter();
}

void ServerLogView::restyle()
{
    // Tried on each restyle, since the constructor may run before the view stands under a theme.
    buildLevelSelect();
    const TovrilThemeData& theme = themeAbove(this);
    m_searchIcon->setColor(theme.colorScheme().mutedForeground);
    m_empty->setStyle(mutedTextStyle(theme));
}

bool ServerLogView::event(QEvent* event)
{
    // Qt polishes a widget before it is first shown, by which time it normally has its place in
    // the widget tree and can find its theme.
    if (event->type() == QEvent::Polish)
        restyle();
    return QWidget::event(event);
}

bool ServerLogView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::Resize && m_latest->isVisible())
        placeLatest();
    // Escape clears a filled field and is used up by that. In an empty field it passes on, so
    // whatever else handles Escape still gets it.
    if (watched == m_search->lineEdit() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_search->text().isEmpty()) {
        setSearchText(QString());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane
