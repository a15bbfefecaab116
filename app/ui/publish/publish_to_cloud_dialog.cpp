/*
 * Shows a publish run as a dialog that follows the run's phase. The run's change signal leads to
 * refresh(), which rebuilds the inner dialog when the phase or the terminal model has changed and
 * otherwise only updates whether the terminal takes input. The terminal's frame is carried from
 * one inner dialog to the next, so its view and focus survive a rebuild, until success replaces it
 * with a panel of links. While the run is busy, a guard on the route refuses to close and asks for
 * confirmation instead. The dialog and the pending confirmation share ownership of the run.
 */
#include "app/ui/publish/publish_to_cloud_dialog.h"

#include "app/cloud/cloud_publisher.h"
#include "app/platform/open_url.h"
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/ui/terminal/interactive_terminal_view.h"
#include "app/util/async.h"
#include "app/widgets/dialog_pieces.h"
#include "app/widgets/themed.h"
#include "app/widgets/themed_text.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/display.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/progress.h"
#include "packages/tovril/src/widgets/styled_text.h"
#include "packages/tovril/src/widgets/text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

const QString kTitle = QStringLiteral("Publish to Vellmarch Cloud");
const QString kDoneTitle = QStringLiteral("Published to Vellmarch Cloud");

TovrilButton* actionButton(const QString& name, TovrilButtonVariant variant, const QString& label,
    std::function<void()> onPressed, bool enabled = true, QWidget* leading = nullptr)
{
    auto* button = new TovrilButton(
        { .variant = variant, .onPressed = std::move(onPressed), .enabled = enabled }, label, leading);
    button->setObjectName(name);
    return button;
}

// The buttons appear from left to right in the order given, and the row's layout takes them over
// as children.
QWidget* actionRow(std::vector<QWidget*> buttons)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* button : buttons)
        layout->addWidget(button);
    return row;
}

// Closes the route `widget` is shown in with `result`.
void closeRouteOf(QWidget* widget, const QVariant& result = QVariant())
{
    // A widget that no route holds is left alone: the lookup gives null and nothing is closed.
    TovrilNavigator* navigator = TovrilNavigator::maybeOf(widget);
    if (TovrilRoute* route = routeHolding(navigator, widget))
        navigator->removeRoute(route, result);
}

// The terminal view clipped to the theme's radius, with the 1-px border painted over it.
class TerminalFrame : public QWidget {
public:
    explicit TerminalFrame(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("publish.terminal"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_border = new Border(this);
    }

    // Swaps in a new view and takes ownership of it through the layout. The old view is deleted
    // later rather than at once, so events already under way in it can finish.
    void setView(InteractiveTerminalView* view)
    {
        if (m_view)
            m_view->deleteLater();
        m_view = view;
        layout()->addWidget(view);
        // A newly added child is stacked above its siblings, so the border has to be raised again
        // or the view would cover it.
        m_border->raise();
        applyMask();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The border is not in the layout, since it has to overlap the view, so its geometry is
        // set by hand on every resize.
        m_border->setGeometry(rect());
        m_border->raise();
        applyMask();
    }
    bool event(QEvent* event) override
    {
        // A new theme may bring a new radius.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
            applyMask();
        return QWidget::event(event);
    }

private:
    class Border : public QWidget {
    public:
        explicit Border(QWidget* parent)
            : QWidget(parent)
        {
            // The border covers the whole terminal; without this attribute it would swallow the
            // clicks and selections meant for the view below.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            const TovrilThemeData& theme = themeAbove(this);
            const double radius = theme.radius().topLeft.x;
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(theme.colorScheme().border.toQColor(), 1));
            painter.setBrush(Qt::NoBrush);
            // The half-pixel inset puts the centre of the 1-px line inside the widget. At 200 by
            // 100 the outline runs from 0.5 to 199.5 and from 0.5 to 99.5, so its full width is
            // drawn and no edge is cut off.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
    };

    // The mask is cut from the view's current size and the theme's top-left radius, so it has to
    // be made anew whenever the view, the size or the theme changes.
    void applyMask()
    {
        if (!m_view)
            return;
        const double radius = themeAbove(this).radius().topLeft.x;
        QPainterPath path;
        path.addRoundedRect(QRectF(QPoint(0, 0), m_view->size()), radius, radius);
        m_view->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    QPointer<InteractiveTerminalView> m_view;
    Border* m_border;
};

} // namespace

// Joins three pieces of plain text into one label, with the middle piece in the monospaced font.
// The pieces are kept so that restyle() can build the rich text again for another theme.
CommandSentence::CommandSentence(QString before, QString command, QString after, QWidget* parent)
    : QLabel(parent)
    , m_before(std::move(before))
    , m_command(std::move(command))
    , m_after(std::move(after))
{
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    // Assistive tools get the sentence without the markup that the label's own text carries.
    setAccessibleName(plainText());
    restyle();
}

// The theme is looked up through the widget's ancestors, so the one found in the constructor may
// not be the final one. Styling is repeated when the label gets a new parent and when it is shown.
bool CommandSentence::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        restyle();
    return QLabel::event(event);
}

void CommandSentence::restyle()
{
    const TovrilThemeData& theme = themeAbove(this);
    const TextStyle style = mutedTextStyle(theme);
    setFont(fontForStyle(style));
    QPalette palette = this->palette();
    if (style.color)
        palette.setColor(QPalette::WindowText, style.color->toQColor());
    setPalette(palette);
    const QFont mono = kitFont(kMonoFont, style.fontSize.value_or(14));
    // Each piece is escaped before it goes into the markup, so a command such as "a && b" is shown
    // literally instead of being read as HTML.
    setText(m_before.toHtmlEscaped() + QStringLiteral("<span style=\"font-family:'%1'\">").arg(mono.family())
        + m_command.toHtmlEscaped() + QStringLiteral("</span>") + m_after.toHtmlEscaped());
}

PublishLinkRow::PublishLinkRow(const QString& label, QUrl uri, PublishUrlOpener open, QWidget* parent)
    : QWidget(parent)
    , m_uri(std::move(uri))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* name = new ThemedText(label, mutedTextStyle);
    // The fixed label width makes the addresses of stacked rows start at the same x position.
    name->setFixedWidth(72);
    row->addWidget(name);
    // The press handler captures copies of the address and the opener, so it does not depend on
    // the row. An empty opener falls back to openUrl().
    const QUrl address = m_uri;
    auto* link = new TovrilButton({ .variant = TovrilButtonVariant::link,
                                      .onPressed =
                                          [address, open] {
                                              if (open)
                                                  open(address);
                                              else
                                                  startWithoutWaiting(
                                                      openUrl(address), QStringLiteral("PublishLinkRow"));
                                          } },
        new ThemedText(
            m_uri.toString(), [](const TovrilThemeData& theme) { return theme.textTheme().small; }),
        nullptr, new TovrilIcon(AppIcons::arrowUpRight, 14));
    link->setObjectName(QStringLiteral("publish.link.button"));
    link->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(link, 1, Qt::AlignLeft);
}

// Without links, or with even one invalid address among the three, the panel shows only the
// heading "Done" and no rows. With links for a project "demo" the heading reads "Done — demo" and
// the three rows follow.
PublishDonePanel::PublishDonePanel(
    std::optional<CloudProjectLinks> links, PublishUrlOpener open, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("publish.donePanel"));
    // The run builds links only for a valid id; the addresses are checked again here because a
    // link is opened with one click.
    if (links && !(links->web().isValid() && links->api().isValid() && links->perspexa().isValid()))
        links.reset();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->setAlignment(Qt::AlignTop);
    auto* icon
        = new TovrilIcon(AppIcons::circleCheck, 20, AppColorScheme::success(themeAbove(this).colorScheme()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading
        = new ThemedText(links ? QStringLiteral("Done — ") + links->projectId() : QStringLiteral("Done"),
            [](const TovrilThemeData& theme) {
                // Text on the card reads in the card's foreground.
                return fallback(theme.textTheme().large, theme.colorScheme().cardForeground);
            });
    heading->setObjectName(QStringLiteral("publish.doneText"));
    column->addWidget(heading);
    if (links) {
        // This array and the labels below are matched by index, so both must keep the same order
        // and length, and the loop bound must follow them.
        const std::pair<const char*, QUrl> rows[]
            = { { "web", links->web() }, { "api", links->api() }, { "perspexa", links->perspexa() } };
        const QString labels[] = { QStringLiteral("Web"), QStringLiteral("API"), QStringLiteral("Perspexa") };
        for (int i = 0; i < 3; ++i) {
            auto* link = new PublishLinkRow(labels[i], rows[i].second, open);
            link->setObjectName(QStringLiteral("publish.link.") + QLatin1String(rows[i].first));
            column->addWidget(link);
        }
    }
    row->addLayout(column, 1);
    auto* card = new TovrilCard({ .child = content });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

// Closes its route with true for "Stop" and false for "Keep going". confirmCancel() acts on true
// alone, so a dialog closed without an answer leaves the run going.
CancelPublishDialog::CancelPublishDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cancelPublish.dialog"));
    auto* keepGoing = actionButton(QStringLiteral("cancelPublish.keepGoing"), TovrilButtonVariant::outline,
        QStringLiteral("Keep going"), [this] { closeRouteOf(this, false); });
    auto* stop = actionButton(QStringLiteral("cancelPublish.stop"), TovrilButtonVariant::destructive,
        QStringLiteral("Stop"), [this] { closeRouteOf(this, true); });
    auto* dialog = new TovrilDialog({ .variant = TovrilDialogVariant::alert,
        .title = QStringLiteral("Stop publishing?"),
        .description
        = QStringLiteral("The command is stopped where it is. Anything it has already set up on "
                         "Vellmarch Cloud stays there, and running it again picks up from that."),
        .child = new DialogBody,
        .actions = { actionRow({ keepGoing, stop }) } });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
}

PublishToCloudDialog::PublishToCloudDialog(
    std::shared_ptr<CloudPublishRun> run, PublishUrlOpener open, QWidget* parent)
    : QWidget(parent)
    , m_run(std::move(run))
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("publish.dialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The connection is made before the first refresh(), which builds the initial content from
    // whatever phase the run is in; a run that is being resumed need not be at its start.
    m_runConnection = connect(m_run.get(), &ChangeNotifier::changed, this, [this] { refresh(); });
    refresh();
}

// Qt would cut the connection only in the QObject destructor, after this class's members are gone.
// Cutting it here keeps a late change from calling refresh() on destroyed members.
PublishToCloudDialog::~PublishToCloudDialog() { disconnect(m_runConnection); }

// Cancelling counts as busy: until the run has really ended, the terminal stays writable and the
// route stays guarded.
bool PublishToCloudDialog::isBusy() const
{
    const CloudPublishPhase phase = m_run->phase();
    return phase == CloudPublishPhase::running || phase == CloudPublishPhase::cancelling;
}

// The guard is installed on the first show at which a route is found to hold this widget. If none
// is found, the flag stays false and the next show tries again.
void PublishToCloudDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_guarded)
        return;
    TovrilNavigator* navigator = TovrilNavigator::maybeOf(this);
    if (TovrilRoute* route = routeHolding(navigator, this)) {
        m_guarded = true;
        // The route may call the guard after the dialog is gone; the weak pointer then reads null
        // and closing is allowed.
        QPointer<PublishToCloudDialog> self(this);
        route->setPopGuard([self] { return !self || self->allowClose(); });
    }
}

// Answers the route's request to close. A busy run always gives false, and the confirmation
// follows from the event loop. While the run is already cancelling, confirmCancel() returns at
// once, so the request is simply refused.
bool PublishToCloudDialog::allowClose()
{
    if (!isBusy())
        return true;
    QPointer<PublishToCloudDialog> self(this);
    // The confirmation opens after the refused request has returned.
    QTimer::singleShot(0, this, [self] {
        if (self)
            startWithoutWaiting(self->confirmCancel(), QStringLiteral("PublishToCloudDialog"));
    });
    return false;
}

void PublishToCloudDialog::refresh()
{
    // On the first call there is no view yet, so this is true and the content is built whatever
    // the phase.
    const bool newTerminal = !m_terminalView || m_terminalView->terminal() != m_run->terminal();
    if (newTerminal || m_shownPhase != m_run->phase())
        rebuild();
    if (m_terminalView)
        m_terminalView->setReadOnly(!isBusy());
}

// Builds the dialog's body: a banner for a failed or cancelled run, none while it is busy, and the
// terminal frame below it. The frame is a member that is moved into each new column, so the caller
// must have detached it from the old dialog first.
QWidget* PublishToCloudDialog::terminalWithBanner()
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const CloudPublishPhase phase = m_run->phase();
    if (phase == CloudPublishPhase::failed) {
        QWidget* description = nullptr;
        // The run's own error message takes precedence. Otherwise the sentence is made from the
        // command and its exit code, as in "<command> stopped with exit code 1. The output below
        // says why.", with -1 standing in when no code is known.
        if (const std::optional<QString>& error = m_run->errorMessage())
            description = wrappingText(*error);
        else
            description = new CommandSentence(QString(), m_run->label(),
                QStringLiteral(" stopped with exit code ") + QString::number(m_run->exitCode().value_or(-1))
                    + QStringLiteral(". The output below says why."));
        description->setObjectName(QStringLiteral("publish.bannerText"));
        auto* banner = new TovrilAlert({ .variant = TovrilAlertVariant::destructive,
            .icon = new TovrilIcon(AppIcons::circleAlert),
            .title = new TovrilText(QStringLiteral("Publishing failed")),
            .description = description });
        banner->setObjectName(QStringLiteral("publish.banner"));
        layout->addWidget(banner);
    } else if (phase == CloudPublishPhase::cancelled) {
        auto* description = wrappingText(QStringLiteral("Anything already set up on Vellmarch Cloud stays "
                                                        "there. Try again to pick up where it stopped."));
        description->setObjectName(QStringLiteral("publish.bannerText"));
        auto* banner = new TovrilAlert({ .variant = TovrilAlertVariant::primary,
            .icon = new TovrilIcon(AppIcons::circleSlash),
            .title = new TovrilText(QStringLiteral("Publishing cancelled")),
            .description = description });
        banner->setObjectName(QStringLiteral("publish.banner"));
        layout->addWidget(banner);
    }

    // The view belongs to its model: a new model (after "Try again") gets a fresh view.
    if (!m_terminalView || m_terminalView->terminal() != m_run->terminal()) {
        if (!m_terminalBox)
            m_terminalBox = new TerminalFrame;
        auto* view = new InteractiveTerminalView(m_run->terminal(), !isBusy(), true);
        // The cast holds because the box is created a few lines above as a TerminalFrame.
        // setView() disposes of the previous view.
        static_cast<TerminalFrame*>(m_terminalBox.data())->setView(view);
        m_terminalView = view;
    }
    m_terminalBox->setFixedHeight(kTerminalHeight);
    layout->addWidget(m_terminalBox);
    return column;
}

// Replaces the inner dialog with one for the current phase. The order matters: focus is noted, the
// terminal box is detached, the new content adopts the box, and only then is the old dialog
// discarded.
void PublishToCloudDialog::rebuild()
{
    const CloudPublishPhase phase = m_run->phase();
    // Recorded before anything is built, so that refresh() compares later changes with the phase
    // shown here.
    m_shownPhase = phase;
    // Must be read before the box loses its parent, because moving the view out of the window
    // takes the focus from it.
    const bool terminalFocused = m_terminalView && m_terminalView->hasFocus();
    // The terminal box moves to the new dialog; it must not go down with the old one.
    if (m_terminalBox)
        m_terminalBox->setParent(nullptr);

    QPointer<PublishToCloudDialog> self(this);
    auto commandSentence = [this] {
        return new CommandSentence(QStringLiteral("This runs "), m_run->label(),
            QStringLiteral(
                " for your project. The first time, it sets up a Vellmarch Cloud project; after that, it "
                "deploys your latest code. Answer its questions in the terminal below."));
    };
    TovrilDialogArgs args { .variant = TovrilDialogVariant::alert,
        .title = phase == CloudPublishPhase::succeeded ? kDoneTitle : kTitle,
        .constraints = BoxConstraints { .maxWidth = kMaxWidth } };
    std::vector<QWidget*> actions;
    QWidget* sentence = nullptr;
    switch (phase) {
    case CloudPublishPhase::running:
    case CloudPublishPhase::cancelling:
        // The pointer is also kept in a local, because a description passed in as a widget is
        // named through it further down.
        args.descriptionWidget = sentence = commandSentence();
        args.child = new DialogBody(terminalWithBanner());
        // While cancelling, the button keeps its place and name but is disabled and shows a
        // spinner, so a second stop cannot be requested.
        if (phase == CloudPublishPhase::running)
            actions.push_back(actionButton(QStringLiteral("publish.cancel"), TovrilButtonVariant::outline,
                QStringLiteral("Cancel"), [self] {
                    if (self)
                        startWithoutWaiting(self->confirmCancel(), QStringLiteral("PublishToCloudDialog"));
                }));
        else
            actions.push_back(actionButton(QStringLiteral("publish.cancel"), TovrilButtonVariant::outline,
                QStringLiteral("Stopping…"), {}, false, new TovrilSpinner(14)));
        break;
    case CloudPublishPhase::succeeded:
        args.description = QStringLiteral("Your project is deployed and running on Vellmarch Cloud.");
        args.child = new DialogBody(new PublishDonePanel(m_run->links(), m_open));
        actions.push_back(actionButton(QStringLiteral("publish.done"), TovrilButtonVariant::primary,
            QStringLiteral("Done"), [this] { close(); }));
        break;
    case CloudPublishPhase::failed:
    case CloudPublishPhase::cancelled:
        args.description = phase == CloudPublishPhase::failed ? QStringLiteral("Publishing did not finish.")
                                                              : QStringLiteral("Publishing was cancelled.");
        args.child = new DialogBody(terminalWithBanner());
        actions.push_back(actionButton(QStringLiteral("publish.close"), TovrilButtonVariant::outline,
            QStringLiteral("Close"), [this] { close(); }));
        actions.push_back(actionButton(QStringLiteral("publish.retry"), TovrilButtonVariant::primary,
            QStringLiteral("Try again"), [this] { retry(); }));
        break;
    }
    // The box was detached above and no dialog has adopted it in this phase, so no parent would
    // delete it.
    if (phase == CloudPublishPhase::succeeded && m_terminalBox) {
        // The done panel replaces the terminal; the view goes with its box.
        m_terminalBox->deleteLater();
        // Deletion is only scheduled, so the pointers would still be set for now. Clearing them at
        // once keeps the focus step below and later refreshes away from the old view.
        m_terminalBox = nullptr;
        m_terminalView = nullptr;
    }
    args.actions = { actionRow(std::move(actions)) };

    auto* dialog = new TovrilDialog(std::move(args));
    dialog->setObjectName(QStringLiteral("publish.tovrilDialog"));
    if (dialog->titleWidget())
        dialog->titleWidget()->setObjectName(QStringLiteral("publish.title"));
    if (QWidget* description = sentence ? sentence : dialog->descriptionWidget())
        description->setObjectName(QStringLiteral("publish.description"));
    // The old dialog is hidden at once but deleted from the event loop, so a handler still running
    // in one of its buttons does not lose its object. The first build has nothing to replace and
    // just adds the dialog.
    if (m_dialog) {
        layout()->replaceWidget(m_dialog, dialog);
        m_dialog->hide();
        m_dialog->deleteLater();
    } else {
        layout()->addWidget(dialog);
    }
    m_dialog = dialog;
    // Someone typing in the terminal keeps the focus across the rebuild; focus that was elsewhere
    // is not pulled in.
    if (terminalFocused && m_terminalView)
        focusTerminal();
    // Placement waits for the event loop to come round, and the weak pointer covers a dialog
    // destroyed before then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->placeDialogParts();
    });
}

// Forces a fresh layout from the inside out: the nested layouts drop their cached sizes first,
// then the outer layout is activated and the new size hint is passed up.
void PublishToCloudDialog::placeDialogParts()
{
    // The route places its content at the content's size; a dialog rebuilt for a new phase has
    // a new height, which the layouts below take in on their next turn.
    for (QLayout* layout : m_dialog->findChildren<QLayout*>())
        layout->invalidate();
    m_dialog->updateGeometry();
    layout()->invalidate();
    layout()->activate();
    updateGeometry();
    // Old and new size are equal on purpose: the event makes the dialog run its resize handling
    // even when its size has not changed.
    QResizeEvent placed(m_dialog->size(), m_dialog->size());
    QCoreApplication::sendEvent(m_dialog, &placed);
}

void PublishToCloudDialog::focusTerminal()
{
    if (m_terminalView)
        m_terminalView->setFocus(Qt::OtherFocusReason);
}

void PublishToCloudDialog::close() { closeRouteOf(this); }

// Asks before stopping the run. The dialog may be destroyed while the question is open, so after
// the wait its members are reached only through the weak pointer, and a local share keeps the run
// alive for cancel().
QCoro::Task<> PublishToCloudDialog::confirmCancel()
{
    // One question at a time, and only for a running command: repeated close requests, or a run
    // that has ended or is already stopping, return here.
    if (m_confirming || m_run->phase() != CloudPublishPhase::running)
        co_return;
    m_confirming = true;
    QPointer<PublishToCloudDialog> self(this);
    const std::shared_ptr<CloudPublishRun> run = m_run;
    const std::optional<bool> answer = co_await showAppDialog<bool>(
        this, [](QWidget*) -> QWidget* { return new CancelPublishDialog; }, true);
    if (self)
        self->m_confirming = false;
    // The phase may have moved on while the question was open; cancel() is still called on the run
    // captured before the wait.
    if (answer && *answer) {
        co_await run->cancel();
        co_return;
    }
    // After "Keep going" or no answer, the keyboard returns to the terminal, where the command may
    // be waiting for input.
    if (self)
        self->focusTerminal();
}

// The same run object is started again, so the dialog stays open and its change signal brings the
// new phase and terminal model in through refresh().
void PublishToCloudDialog::retry()
{
    m_run->retry();
    focusTerminal();
}

QCoro::Task<> showPublishToCloudDialog(QWidget* context, CloudPublisher& publisher, PublishUrlOpener open)
{
    // With no run to show, the coroutine ends without opening a dialog.
    const std::shared_ptr<CloudPublishRun> run = publisher.start();
    if (!run)
        co_return;
    // A named builder: GCC 12 destroys a lambda made inside a co_await operand twice, which would
    // drop the run's last owner while the dialog still shows it.
    std::function<QWidget*(QWidget*)> builder
        = [run, open](QWidget*) -> QWidget* { return new PublishToCloudDialog(run, open); };
    co_await showAppDialog(context, std::move(builder), false);
}

} // namespace corvane
