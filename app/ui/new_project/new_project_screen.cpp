/*
 * Builds the form that creates a project, the page that frames it, and the function that pushes
 * that page on the navigator. The dialog keeps its state in plain members, and refresh() derives
 * from them which view, banner, texts and buttons show. create() copies the inputs, waits for the
 * view to make the project, then either opens it and leaves or fills the error members and goes
 * back to the form. A coroutine may outlive the dialog, so after a wait it checks a QPointer
 * before touching the dialog again. While m_creating is set, the page's route refuses to be
 * popped.
 */
#include "app/ui/new_project/new_project_screen.h"

#include "app/platform/host_platform.h"
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/ui/start/landing_scaffold.h"
#include "app/util/async.h"
#include "app/util/failure.h"
#include "app/util/format.h"
#include "app/widgets/dialog_pieces.h"
#include "app/widgets/error_banner.h"
#include "app/widgets/themed.h"
#include "app/widgets/themed_text.h"
#include "app/widgets/transparent_scroll.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/input.h"
#include "packages/tovril/src/widgets/progress.h"
#include "packages/tovril/src/widgets/radio.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace corvane {

using namespace tovril;

namespace {

// The form and the progress view are both fixed to this width, so swapping one for the other
// leaves the dialog as wide as it was.
constexpr int kBodyWidth = 460;
// Three radios and the two gaps of 8 between them fill the body exactly: 3 * 148 + 2 * 8 = 460. A
// wider radio or gap would leave two in a row.
constexpr int kRadioWidth = 148;

// The ranges are spelled out to keep to ASCII; QChar::isLetter would also let accented and
// non-Latin letters through.
bool isNameCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

TextStyle smallMutedStyle(const TovrilThemeData& theme)
{
    return mutedTextStyle(theme).copyWith({ .fontSize = 11 });
}

// The widget starts without a parent; the layout it is added to hands it to the widget that layout
// belongs to.
QWidget* spacer(int height)
{
    auto* space = new QWidget;
    space->setFixedHeight(height);
    return space;
}

} // namespace

// Looks at the whole new text and not at the edit, so pasted text is filtered like typed text: "My
// App-2" becomes "MyApp2", and lowerCaseInput then makes it "myapp2". A leading digit passes here;
// whether the name as a whole will do is left to validateProjectName.
QString filterProjectNameInput(const QString&, const QString& next)
{
    QString kept;
    kept.reserve(next.size());
    for (const QChar c : next) {
        if (isNameCharacter(c))
            kept.append(c);
    }
    return kept;
}

QString lowerCaseInput(const QString&, const QString& next)
{
    const QString lower = next.toLower();
    return lower == next ? next : lower;
}

// Both views are built once and kept, and refresh() later swaps them in the body. `view` must not
// be null, as it is asked for the suggested folder right away.
NewProjectDialog::NewProjectDialog(std::shared_ptr<NewProjectView> view, QWidget* parent)
    : QWidget(parent)
    , m_view(std::move(view))
{
    setObjectName(QStringLiteral("newProject"));
    // cleanPath takes out doubled and trailing separators, so "/home/a//b/" is kept as
    // "/home/a/b".
    m_directory = QDir::cleanPath(m_view->suggestedDirectory());

    // The form.
    m_form = new QWidget;
    m_form->setFixedWidth(kBodyWidth);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(spacer(8));
    // The 16 pixels below the banner belong to this slot, so hiding the slot takes the gap away
    // together with the banner.
    m_bannerSlot = new QWidget;
    auto* bannerLayout = new QVBoxLayout(m_bannerSlot);
    bannerLayout->setContentsMargins(0, 0, 0, 16);
    form->addWidget(m_bannerSlot);

    form->addWidget(new FieldLabel(QStringLiteral("Project name")));
    form->addWidget(spacer(6));
    // Submitting the field starts create() without a check here, because create() itself returns
    // at once when canCreate() is false. The filter is listed before the lower-casing, which
    // therefore has just ASCII letters to deal with.
    m_name = new TovrilInput({ .placeholder = QStringLiteral("my_app"),
        .autofocus = true,
        .onSubmitted
        = [this](const QString&) { startWithoutWaiting(create(), QStringLiteral("NewProjectDialog")); },
        .inputFormatters = { filterProjectNameInput, lowerCaseInput } });
    m_name->setObjectName(QStringLiteral("newProject.name"));
    // Programmatic changes count as well as typing.
    connect(m_name, &TovrilInput::textChanged, this, [this] { onNameChanged(); });
    form->addWidget(m_name);
    m_nameErrorSlot = new QWidget;
    auto* nameErrorLayout = new QVBoxLayout(m_nameErrorSlot);
    nameErrorLayout->setContentsMargins(0, 4, 0, 6);
    m_nameError = new ThemedText(QString(), [](const TovrilThemeData& theme) {
        return smallMutedStyle(theme).copyWith({ .color = theme.colorScheme().destructive });
    });
    m_nameError->setObjectName(QStringLiteral("newProject.nameError"));
    nameErrorLayout->addWidget(m_nameError);
    form->addWidget(m_nameErrorSlot);

    form->addWidget(new FieldLabel(QStringLiteral("Location")));
    form->addWidget(spacer(6));
    auto* locationRow = new QHBoxLayout;
    locationRow->setSpacing(8);
    auto* folderIcon = new TovrilIcon(AppIcons::folder, 14, themeAbove(this).colorScheme().mutedForeground);
    // The field is disabled and serves as a display: it shows the shortened path, while the real
    // one stays in m_directory, which is what create() uses. The folder changes through
    // chooseDirectory().
    m_location = new TovrilInput({ .text = prettyPath(m_directory),
        .style = TextStyle { .fontFamily = kMonoFont, .fontSize = 11.5 },
        .enabled = false,
        .leading = folderIcon });
    m_location->setObjectName(QStringLiteral("newProject.location"));
    locationRow->addWidget(m_location, 1);
    auto* choose = new TovrilButton(
        { .variant = TovrilButtonVariant::outline,
            .onPressed
            = [this] { startWithoutWaiting(chooseDirectory(), QStringLiteral("NewProjectDialog")); } },
        QStringLiteral("Choose…"));
    choose->setObjectName(QStringLiteral("newProject.choose"));
    locationRow->addWidget(choose);
    form->addLayout(locationRow);

    form->addWidget(spacer(24));
    form->addWidget(new FieldLabel(QStringLiteral("External AI editor")));
    form->addWidget(spacer(6));
    auto* hint = new ThemedText(
        QStringLiteral("Installs agent skills and MCP servers for the editor you pick."), smallMutedStyle);
    hint->setWrap(true);
    form->addWidget(hint);
    form->addWidget(spacer(12));
    std::vector<QWidget*> radios;
    for (const IdeIntegration integration : allIdeIntegrations()) {
        auto* radio = new TovrilRadio<IdeIntegration>(
            { .value = integration, .label = new TovrilText(ideIntegrationLabel(integration)) });
        radio->setObjectName(QStringLiteral("newProject.ide.") + ideIntegrationId(integration));
        radio->setFixedWidth(kRadioWidth);
        radios.push_back(radio);
    }
    // No radio is picked at first, so m_ide is empty and Create stays disabled until the user
    // chooses. A pick goes through setIde(), the same way as a choice made by code.
    m_radios = new TovrilRadioGroup<IdeIntegration>({ .items = radios,
        .onChanged = [this](const std::optional<IdeIntegration>& picked) { setIde(picked); },
        .axis = Axis::horizontal,
        .spacing = 8,
        .runSpacing = 8 });
    m_radios->setObjectName(QStringLiteral("newProject.ides"));
    // The flow's smallest size is one radio a row; at the body's width it wraps to two rows, and
    // the dialog must not reserve room for six.
    QSizePolicy flowPolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // A newly made size policy has height-for-width off. Without the flag the layout would not ask
    // the group how tall its wrapped rows are at the body's width.
    flowPolicy.setHeightForWidth(true);
    m_radios->setSizePolicy(flowPolicy);
    form->addWidget(m_radios);

    // The progress view.
    m_progress = new QWidget;
    m_progress->setFixedWidth(kBodyWidth);
    auto* progress = new QVBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(0);
    progress->addWidget(spacer(8));
    m_progressTitle = new ThemedText(QString(),
        [](const TovrilThemeData& theme) { return UiTextWeight::semibold(theme.textTheme().small); });
    m_progressTitle->setObjectName(QStringLiteral("newProject.progressTitle"));
    progress->addWidget(m_progressTitle);
    progress->addWidget(spacer(14));
    // The creator reports lines of text and no fraction, so the bar is given no value.
    progress->addWidget(new TovrilProgress(std::nullopt, 3));
    progress->addWidget(spacer(14));
    m_statusText = new ThemedText(QString(), smallMutedStyle);
    m_statusText->setObjectName(QStringLiteral("newProject.status"));
    m_statusText->setWrap(true);
    // Status lines come from the creator and can be of any length; the limit of two keeps a long
    // one from stretching the dialog.
    m_statusText->setMaxLines(2);
    progress->addWidget(m_statusText);

    auto* body = new QWidget;
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    // The form goes in first because m_creating starts false. The progress view stays out of the
    // layout until refresh() swaps it in.
    m_bodyLayout->addWidget(m_form);
    m_progress->hide();

    // The four actions; which show depends on the state.
    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    // Adds the buttons to the row in the order of the calls, which is their order from left to
    // right. Visibility is left to refresh().
    auto makeButton = [actionRow](const QString& name, TovrilButtonVariant variant, const QString& label,
                          std::function<void()> action) {
        auto* button = new TovrilButton({ .variant = variant, .onPressed = std::move(action) }, label);
        button->setObjectName(name);
        actionRow->addWidget(button);
        return button;
    };
    m_cancel = makeButton(QStringLiteral("newProject.cancel"), TovrilButtonVariant::outline,
        QStringLiteral("Cancel"), [this] { close(); });
    m_createButton = makeButton(QStringLiteral("newProject.create"), TovrilButtonVariant::primary,
        QStringLiteral("Create"),
        [this] { startWithoutWaiting(create(), QStringLiteral("NewProjectDialog")); });
    m_closeButton = makeButton(QStringLiteral("newProject.close"), TovrilButtonVariant::outline,
        QStringLiteral("Close"), [this] { close(); });
    m_openAnyway = makeButton(QStringLiteral("newProject.openAnyway"), TovrilButtonVariant::primary,
        QStringLiteral("Open Anyway"), [this] {
            if (m_errorProjectPath)
                openProject(*m_errorProjectPath);
        });

    m_dialog = new TovrilDialog({ .variant = TovrilDialogVariant::alert,
        .title = QStringLiteral("New Project"),
        .child = new DialogBody(body),
        .actions = { actions } });
    m_dialog->setObjectName(QStringLiteral("newProject.dialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dialog);
    // Must stay last, since refresh() reads and writes nearly all the widgets made above.
    refresh();
}

NewProjectDialog::~NewProjectDialog() = default;

QString NewProjectDialog::name() const { return m_name->text().trimmed(); }

std::optional<QString> NewProjectDialog::nameError() const { return validateProjectName(name()); }

// The one gate for the Create button, the submitted name field and create() itself. An empty name
// is tested on its own because refresh() shows no error text for it, yet nothing may be created
// from it.
bool NewProjectDialog::canCreate() const { return !m_creating && !name().isEmpty() && !nameError() && m_ide; }

// Reached from a click on a radio and from code. The controller is written just when it holds
// another value, so a click, which has already set it, causes no second change, and a callback
// from setValue() would find both equal and stop there.
void NewProjectDialog::setIde(std::optional<IdeIntegration> ide)
{
    m_ide = ide;
    if (m_radios->controller()->value() != ide)
        m_radios->controller()->setValue(ide);
    refresh();
}

// An error belongs to the name it was raised for. Dropping it on the first edit also drops
// m_errorProjectPath, which brings Cancel and Create back in place of Close and Open Anyway.
void NewProjectDialog::onNameChanged()
{
    if (m_errorMessage || m_errorProjectPath)
        clearError();
    refresh();
}

// Changes the members alone; the caller has to call refresh() afterwards for the banner and the
// buttons to follow.
void NewProjectDialog::clearError()
{
    m_errorMessage.reset();
    m_errorDetail.reset();
    m_errorOutput.reset();
    m_errorProjectPath.reset();
}

// Brings the widgets in line with the members. It may be called any number of times, as a call
// without a change of state keeps the shown view and the banner in place.
void NewProjectDialog::refresh()
{
    // Only the shown view is in the body, so the hidden one takes no room.
    QWidget* shown = m_creating ? m_progress : m_form;
    QWidget* hidden = m_creating ? m_form : m_progress;
    if (m_bodyLayout->indexOf(shown) < 0) {
        // removeWidget() takes the view out of the layout but leaves its parent as it was, so
        // without hide() it would stay visible on top of the other view.
        m_bodyLayout->removeWidget(hidden);
        hidden->hide();
        m_bodyLayout->addWidget(shown);
        shown->show();
    }

    // The banner is remade when the message differs and kept otherwise. Comparing the message
    // alone is enough for a retry that fails with the same words: create() clears the error and
    // refreshes first, which deletes the old banner along with its detail and output.
    if (m_banner && (!m_errorMessage || m_banner->property("shownMessage").toString() != *m_errorMessage)) {
        delete m_banner;
        m_banner = nullptr;
    }
    if (m_errorMessage && !m_banner) {
        m_banner = new ErrorBanner(
            *m_errorMessage, m_errorDetail.value_or(QString()), m_errorOutput.value_or(QString()));
        m_banner->setObjectName(QStringLiteral("newProject.banner"));
        m_banner->setProperty("shownMessage", *m_errorMessage);
        m_bannerSlot->layout()->addWidget(m_banner);
    }
    m_bannerSlot->setVisible(m_errorMessage.has_value());

    const std::optional<QString> error = nameError();
    // An empty field gets no error text, so a form just opened does not start with a complaint,
    // although Create is disabled.
    const bool showNameError = !name().isEmpty() && error;
    m_nameError->setText(error.value_or(QString()));
    m_nameErrorSlot->setVisible(true);
    m_nameError->setVisible(showNameError);
    // With no error the slot is a plain gap of 12 before the next label. With one it is 4 above
    // the text and 6 below it.
    m_nameErrorSlot->layout()->setContentsMargins(0, showNameError ? 4 : 12, 0, showNameError ? 6 : 0);

    m_progressTitle->setText(QStringLiteral("Creating ") + name());
    m_statusText->setText(m_status.value_or(QStringLiteral("Working…")));

    // Set when a creation failed but reported a project folder. The button pairs exclude each
    // other, and while a creation runs neither shows, because create() has cleared the path and
    // set m_creating.
    const bool leftBehind = m_errorProjectPath.has_value();
    m_closeButton->setVisible(leftBehind);
    m_openAnyway->setVisible(leftBehind);
    m_cancel->setVisible(!leftBehind && !m_creating);
    m_createButton->setVisible(!leftBehind && !m_creating);
    m_createButton->setEnabled(canCreate());
    // The dialog places its parts when it is resized; parts that appeared or went away need a
    // new placement even when its size stays, once the layouts below it have taken the change in
    // (they do that on their next turn of the event loop).
    QTimer::singleShot(0, this, [this] { placeDialogParts(m_dialog, this); });
}

// Lets the user pick the parent folder. A cancelled pick changes nothing, and an error shown for
// the old folder goes away with a new one.
QCoro::Task<> NewProjectDialog::chooseDirectory()
{
    // The dialog can be destroyed while the picker is open. The guarded pointer tells that
    // afterwards, and the copied shared pointer keeps the view alive for the call.
    QPointer<NewProjectDialog> self(this);
    const std::shared_ptr<NewProjectView> view = m_view;
    const std::optional<QString> picked = co_await view->pickDirectory(m_directory);
    if (!picked || !self)
        co_return;
    self->m_directory = QDir::cleanPath(*picked);
    self->m_location->setText(prettyPath(self->m_directory));
    self->m_errorMessage.reset();
    self->m_errorDetail.reset();
    self->m_errorOutput.reset();
    self->refresh();
}

// Runs one creation from start to end. What the call needs is copied into locals first, so nothing
// is read from the dialog while waiting.
QCoro::Task<> NewProjectDialog::create()
{
    if (!canCreate())
        co_return;
    QPointer<NewProjectDialog> self(this);
    const std::shared_ptr<NewProjectView> view = m_view;
    const QString projectName = name();
    const std::set<IdeIntegration> ides { *m_ide };
    const QString parent = m_directory;
    // Set before the first wait: a second press or submit then fails canCreate(), and the route's
    // pop guard holds the page in place.
    m_creating = true;
    m_status = QStringLiteral("Starting Vellmarch…");
    clearError();
    refresh();

    // The handlers store what went wrong here, so that success and failure are dealt with in one
    // place after the check that the dialog still exists.
    std::optional<QString> created;
    std::optional<ProjectCreationException> creationFailure;
    std::optional<QString> otherFailure;
    try {
        // Progress may arrive after the dialog is gone, hence the check of the guarded pointer on
        // each line.
        CreationProgress onProgress = [self](const QString& line) {
            if (!self)
                return;
            self->m_status = line;
            self->refresh();
        };
        created = co_await view->create(ides, projectName, onProgress, parent);
        // Comes after the creation, so a folder in which creating threw is not remembered.
        co_await view->rememberDirectory(parent);
    } catch (const ProjectCreationException& failure) {
        // This kind is caught first because it carries a detail, the output and perhaps a project
        // path; the handlers below keep a text and nothing more.
        creationFailure = failure;
    } catch (const Failure& failure) {
        otherFailure = failure.text();
    } catch (const std::exception& failure) {
        otherFailure = QString::fromUtf8(failure.what());
    }
    // With the dialog gone there is nowhere to show a failure, and a project created meanwhile is
    // not opened.
    if (!self)
        co_return;
    if (created && !creationFailure && !otherFailure) {
        self->openProject(*created);
        co_return;
    }
    self->m_creating = false;
    self->m_status.reset();
    if (creationFailure) {
        self->m_errorMessage = creationFailure->message();
        self->m_errorDetail = creationFailure->detail();
        self->m_errorOutput = creationFailure->output();
        self->m_errorProjectPath = creationFailure->projectPath();
    } else {
        self->m_errorMessage = otherFailure;
    }
    self->refresh();
}

// The path is taken by value because Open Anyway passes the text of a member, which would die with
// the dialog if close() destroyed it.
void NewProjectDialog::openProject(QString path)
{
    // Cleared before close(), since the route's pop guard reads it through isCreating().
    m_creating = false;
    // Copied out before close(), after which no member is touched; the opening then runs on
    // without the dialog.
    const std::shared_ptr<NewProjectView> view = m_view;
    close();
    startWithoutWaiting(view->openProject(std::move(path)), QStringLiteral("NewProjectDialog"));
}

// Removes the route that holds this dialog and not simply the top one, so a route lying above it
// is not taken by mistake. Without such a route nothing happens.
void NewProjectDialog::close()
{
    TovrilNavigator* navigator = TovrilNavigator::maybeOf(this);
    if (TovrilRoute* route = routeHolding(navigator, this))
        navigator->removeRoute(route);
}

// Nests the dialog from the inside out: themed box, centring column, scroll area, landing frame.
// The theme scope sits on the innermost box, so it reaches the dialog and not the frame.
NewProjectScreen::NewProjectScreen(
    std::shared_ptr<NewProjectView> view, TovrilThemeData appTheme, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("newProjectScreen"));
    m_dialog = new NewProjectDialog(std::move(view));
    auto* themed = new QWidget;
    new TovrilThemeScope(themed, std::move(appTheme));
    auto* themedLayout = new QVBoxLayout(themed);
    themedLayout->setContentsMargins(0, 0, 0, 0);
    themedLayout->addWidget(m_dialog);

    auto* centred = new QWidget;
    auto* centredLayout = new QVBoxLayout(centred);
    centredLayout->setContentsMargins(0, 24, 0, 24);
    // The equal stretches above and below centre the dialog while there is height to spare. In a
    // low window they shrink to nothing and the scroll area takes over, with the margins of 24
    // kept.
    centredLayout->addStretch(1);
    centredLayout->addWidget(themed, 0, Qt::AlignHCenter);
    centredLayout->addStretch(1);
    auto* scroll = new QScrollArea;
    // Makes the column fill the viewport; otherwise the stretches would have no spare height to
    // share.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(centred);
    makeTransparent(scroll);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LandingScaffold(scroll));
}

// Returns at once, showing nothing, when `context` is null or has no navigator above it.
QCoro::Task<> showNewProjectScreen(QWidget* context, std::shared_ptr<NewProjectView> view)
{
    TovrilNavigator* navigator = context ? TovrilNavigator::maybeOf(context) : nullptr;
    if (!navigator)
        co_return;
    const TovrilThemeData appTheme = themeAbove(context);
    // The screen exists once the route calls its builder, but the pop guard is set before that.
    // Both share this cell: the builder fills it, and the guard reads it later. It turns null
    // again when the screen is destroyed, and the guard then allows the pop.
    auto screen = std::make_shared<QPointer<NewProjectScreen>>();
    auto* route = new TovrilPageRoute([view, appTheme, screen]() -> QWidget* {
        auto* page = new NewProjectScreen(view, appTheme);
        *screen = page;
        return page;
    });
    // In microseconds: 200'000 is a fifth of a second.
    route->setTransitionDuration(Microseconds(200'000));
    route->setPopGuard([screen] { return !*screen || !(*screen)->dialog()->isCreating(); });
    navigator->push(route);
    // A route that is already popped may have sent its signal, and waiting for it then would not
    // end.
    if (route->isPopped())
        co_return;
    co_await qCoro(route, &TovrilRoute::finished);
}

// Wraps the session and the toolchain in the view the dialog works with. The dialog and its
// running coroutines share that view, so it lasts as long as one of them needs it.
QCoro::Task<> showNewProjectScreen(
    QWidget* context, ProjectSession* session, const ToolchainController* toolchain)
{
    co_await showNewProjectScreen(context, std::make_shared<SessionNewProjectView>(toolchain, session));
}

} // namespace corvane
