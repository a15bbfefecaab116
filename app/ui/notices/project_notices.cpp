/*
 * Shows two notices around the start of a project: one while it is being built, which goes away by
 * itself once the process is ready, and one after the start, which offers to open the project in
 * an editor. The two functions at the end are the way in: they check the stored preference and the
 * context, show the dialog and wait for its result. The dialogs write no preference themselves;
 * they hand the state of their checkbox back as the route's result, and the waiting function
 * stores it.
 */
#include "app/ui/notices/project_notices.h"

#include "app/platform/open_url.h"
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "app/ui/start/brand_art.h"
#include "app/util/async.h"
#include "app/util/preferences.h"
#include "app/widgets/dialog_pieces.h"
#include "app/widgets/themed.h"
#include "app/widgets/themed_text.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/checkbox.h"
#include "packages/tovril/src/widgets/display.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/text.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

using namespace tovril;

namespace {

// `flag` is written whenever the box changes, so it has to live as long as the box can be clicked.
// Both callers pass a member of the dialog that holds the box.
TovrilCheckbox* dontShowAgainBox(const QString& name, bool* flag)
{
    auto* label = new TovrilText(QStringLiteral("Don't show this again"), kWeightMedium());
    auto* box = new TovrilCheckbox({ .label = label });
    box->setObjectName(name);
    box->setOnChanged([box, flag](bool value) {
        *flag = value;
        // The tick is set from the same value as the flag, so what is shown and what will be
        // stored agree.
        box->setValue(value);
    });
    return box;
}

// An actions row spread over the dialog's width: the checkbox at the left, the buttons at the
// right. The dialog sizes its action block by the block's wish, so the row wishes to be as wide as
// the dialog's body and asks the dialog to place its parts again whenever the body's width changes.
class SpreadRow final : public QWidget {
public:
    // `body` must not be null. It is watched and not owned, as it sits elsewhere in the same
    // dialog.
    SpreadRow(QWidget* left, const std::vector<QWidget*>& right, QWidget* body)
        : m_body(body)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(left, 0, Qt::AlignVCenter);
        // Takes up the spare width, which pushes the checkbox to the left edge and the buttons to
        // the right.
        layout->addStretch(1);
        for (QWidget* widget : right)
            layout->addWidget(widget);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_body->installEventFilter(this);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const QSize own = QWidget::sizeHint();
        // The wish is the body's width, but not less than the contents need. With contents of 380,
        // a body of 460 gives 460 and a body of 300 gives 380. Once the body is gone, the row's
        // own width counts.
        return QSize(std::max(own.width(), m_body ? m_body->width() : 0), own.height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_body && event->type() == QEvent::Resize) {
            // Tells the layouts above that the size hint has changed, since it depends on a widget
            // they do not connect with this row.
            updateGeometry();
            // Put off to the next turn because the body may be resized in the middle of the
            // dialog's own placing, and the layouts need a turn to take the new hint in. With
            // `this` as context, the call is dropped if the row is destroyed first.
            QTimer::singleShot(0, this, [this] {
                for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
                    if (auto* dialog = qobject_cast<TovrilDialog*>(up)) {
                        // The dialog places its parts when it is resized, but its size has not
                        // changed, so Qt would send no event. This one has the same old and new
                        // size and serves just to set off the placing. sendEvent() delivers it
                        // before returning, so it can live on the stack.
                        QResizeEvent placed(dialog->size(), dialog->size());
                        QCoreApplication::sendEvent(dialog, &placed);
                        return;
                    }
                }
            });
        }
        // The event is watched and not consumed; the body still has to handle its own resize.
        return false;
    }

private:
    // Guarded because the body may be destroyed before the row, and sizeHint() can still be called
    // after that.
    QPointer<QWidget> m_body;
};

// A picture at its box's full width, its height from the aspect ratio, with rounded corners.
class RoundedPicture final : public QWidget {
public:
    explicit RoundedPicture(const QImage& image)
        : m_image(image)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Has to be set on the policy for layouts to ask heightForWidth(); otherwise the picture
        // would keep the height of its size hint at other widths.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        // A picture of 800 by 450 shown 400 wide is 400 * 450 / 800 = 225 high. A null image has
        // width 0, so it is answered with 0 before the division.
        return m_image.isNull() ? 0 : int(std::lround(double(width) * m_image.height() / m_image.width()));
    }
    [[nodiscard]] QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The theme's top left radius is used for all four corners.
        const double radius = themeAbove(this).radius().topLeft.x;
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius, radius);
        // The clip must be in place before the image is drawn, as it is what cuts off the corners.
        painter.setClipPath(clip);
        painter.drawImage(QRectF(rect()), m_image);
    }

private:
    QImage m_image;
};

} // namespace

// The first editor in the view's own order is the featured one. The empty list is handled apart,
// because front() may not be called on it.
std::optional<ExternalEditor> featuredEditor(const ExternalEditorsView& editors)
{
    if (editors.editors().empty())
        return std::nullopt;
    return editors.editors().front();
}

// Builds the notice shown during the first build. It can end in two ways, by the Dismiss button or
// by the process becoming ready, and both return the checkbox.
ProjectStartupDialog::ProjectStartupDialog(
    ProjectReadyView& process, NoticeUrlOpener openUrl, QWidget* parent)
    : QWidget(parent)
    , m_process(process)
    , m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("startupNotice"));
    m_checkbox = dontShowAgainBox(QStringLiteral("startupNotice.dontShow"), &m_dontShowAgain);
    auto* prompt = new TovrilButton({ .variant = TovrilButtonVariant::outline,
                                        .onPressed =
                                            [this] {
                                                // Without an opener the button does nothing. The
                                                // notice stays open after the click, so the user can
                                                // come back to it.
                                                if (m_openUrl)
                                                    startWithoutWaiting(m_openUrl(promptGeneratorUrl()),
                                                        QStringLiteral("ProjectStartupDialog"));
                                            } },
        QStringLiteral("Prompt Generator"), new TovrilIcon(AppIcons::sparkles, 14));
    prompt->setObjectName(QStringLiteral("startupNotice.promptGenerator"));
    auto* dismiss
        = new TovrilButton({ .variant = TovrilButtonVariant::primary, .onPressed = [this] { close(); } },
            QStringLiteral("Dismiss"));
    dismiss->setObjectName(QStringLiteral("startupNotice.dismiss"));

    QWidget* description = paragraphs(
        { QStringLiteral("App Corvane is building your server and app and starting them up. The first run "
                         "takes a minute or two."),
            QStringLiteral("While you wait, write down what you want to build. The Prompt Generator turns it "
                           "into a prompt for your AI editor.") });

    // The body has no content here, but it is still needed: the actions row takes its width from
    // it.
    auto* body = new DialogBody;
    auto* dialog = new TovrilDialog({ .variant = TovrilDialogVariant::alert,
        .title = QStringLiteral("Starting your project"),
        .descriptionWidget = description,
        .child = body,
        .actions = { new SpreadRow(m_checkbox, { prompt, dismiss }, body) },
        .actionsMainAxisSize = MainAxisSize::max });
    dialog->setObjectName(QStringLiteral("startupNotice.dialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);

    // Registered last, when the dialog is complete, because a notification may lead straight to
    // closing it.
    m_listener = m_process.addListener(this, [this] { onProcessChanged(); });
}

// Runs on each notification of the process and closes the notice on the first one that finds it
// ready with the notice on top.
void ProjectStartupDialog::onProcessChanged()
{
    if (!m_process.isReady())
        return;
    TovrilNavigator* navigator = TovrilNavigator::maybeOf(this);
    TovrilRoute* route = routeHolding(navigator, this);
    // Another route on top (a dialog opened over the notice): the next notification tries again.
    if (!route || route->isPopped() || !navigator->isCurrent(route))
        return;
    // Removed before the pop, so that a further notification while the route is going away cannot
    // pop a second time.
    m_listener.remove();
    // pop() takes the top route, which is why the test above insists that this one is current. A
    // box ticked before the notice closed by itself counts too.
    navigator->pop(m_dontShowAgain);
}

// Removes its own route wherever that lies in the stack, and so needs no test for being on top as
// onProcessChanged() does. The listener goes first, for the same reason as there.
void ProjectStartupDialog::close()
{
    TovrilNavigator* navigator = TovrilNavigator::maybeOf(this);
    if (TovrilRoute* route = routeHolding(navigator, this)) {
        m_listener.remove();
        navigator->removeRoute(route, m_dontShowAgain);
    }
}

// Without a featured editor there is no button to open one, and the text speaks of "your editor"
// instead of a name. The dialog opens nothing itself; it reports the choice through close().
ProjectStartedDialog::ProjectStartedDialog(std::optional<ExternalEditor> featured, QWidget* parent)
    : QWidget(parent)
    , m_featured(std::move(featured))
{
    setObjectName(QStringLiteral("startedNotice"));
    m_checkbox = dontShowAgainBox(QStringLiteral("startedNotice.dontShow"), &m_dontShowAgain);
    std::vector<QWidget*> buttons;
    auto* dismiss = new TovrilButton(
        { .variant = TovrilButtonVariant::outline, .onPressed = [this] { close(std::nullopt); } },
        QStringLiteral("Dismiss"));
    dismiss->setObjectName(QStringLiteral("startedNotice.dismiss"));
    buttons.push_back(dismiss);
    if (m_featured) {
        auto* open = new TovrilButton(
            { .variant = TovrilButtonVariant::primary, .onPressed = [this] { close(m_featured); } },
            QStringLiteral("Open in ") + m_featured->label);
        open->setObjectName(QStringLiteral("startedNotice.openIn"));
        buttons.push_back(open);
    }
    // The tip is made for this one editor id. Otherwise the body gets a null child and stays
    // empty, but it is created all the same for the actions row to measure.
    QWidget* tip = m_featured && m_featured->id == QLatin1String("cursor") ? buildCursorMcpTip() : nullptr;
    auto* body = new DialogBody(tip);
    auto* dialog = new TovrilDialog({ .variant = TovrilDialogVariant::alert,
        .title = QStringLiteral("Your project has started"),
        .descriptionWidget = paragraphs({ QStringLiteral("Open the project in ")
            + (m_featured ? m_featured->label : QStringLiteral("your editor"))
            + QStringLiteral(" to start building. Your app will be updated here in real time.") }),
        .child = body,
        .actions = { new SpreadRow(m_checkbox, buttons, body) },
        .constraints = BoxConstraints { .maxWidth = 520 },
        .actionsMainAxisSize = MainAxisSize::max });
    dialog->setObjectName(QStringLiteral("startedNotice.dialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dialog);
}

// `open` is the editor to open, or none for Dismiss. It travels in one result with the checkbox,
// so a user who ticks the box and then opens the editor gets both.
void ProjectStartedDialog::close(std::optional<ExternalEditor> open)
{
    TovrilNavigator* navigator = TovrilNavigator::maybeOf(this);
    if (TovrilRoute* route = routeHolding(navigator, this))
        navigator->removeRoute(
            route, QVariant::fromValue(ProjectStartedResult { m_dontShowAgain, std::move(open) }));
}

// Returns a column without a parent; the caller has to place it in a widget that takes it over.
QWidget* buildCursorMcpTip()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("startedNotice.cursorTip"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* text = wrappingText(
        QStringLiteral("To get the best experience, enable the Vellmarch and Dart MCP servers in Cursor."));
    layout->addWidget(new TovrilAlert({ .variant = TovrilAlertVariant::primary,
        .icon = new TovrilIcon(AppIcons::info),
        .description = text }));
    auto* picture = new RoundedPicture(cursorSetupImage());
    picture->setObjectName(QStringLiteral("startedNotice.cursorImage"));
    layout->addWidget(picture);
    return column;
}

// `process` is used by the dialog for as long as it is open, so it has to outlive the wait. A
// preference that was not set counts as false, and the notice is shown.
QCoro::Task<> maybeShowProjectStartupNotice(
    QWidget* context, ProjectReadyView& process, NoticeUrlOpener openUrlWith)
{
    const std::shared_ptr<Preferences> preferences = Preferences::shared();
    if (preferences->getBool(kStartupNoticeDismissedKey).value_or(false) || !context || !context->isVisible())
        co_return;
    if (!openUrlWith)
        openUrlWith = [](QUrl address) { return openUrl(std::move(address)); };
    // A local: GCC 12 destroys a lambda made inside a co_await once more than it makes it.
    std::function<QWidget*(QWidget*)> builder
        = [&process, openUrlWith](QWidget*) { return new ProjectStartupDialog(process, openUrlWith); };
    const std::optional<bool> result = co_await showAppDialog<bool>(context, std::move(builder), false);
    // Stores a ticked box and nothing else. A dialog that ended without a result is treated like
    // an unticked one, and the notice appears again next time.
    if (result.value_or(false))
        preferences->setBool(kStartupNoticeDismissedKey, true);
}

// `editors` is used again after the dialog has closed, so it must live until this task ends.
QCoro::Task<> maybeShowProjectStartedNotice(QWidget* context, ExternalEditorsView& editors)
{
    const std::shared_ptr<Preferences> preferences = Preferences::shared();
    if (preferences->getBool(kStartedNoticeDismissedKey).value_or(false) || !context || !context->isVisible())
        co_return;
    // Picked once, before the dialog: the editor named on the button is then the one opened, even
    // if the list changes meanwhile.
    const std::optional<ExternalEditor> featured = featuredEditor(editors);
    std::function<QWidget*(QWidget*)> builder
        = [featured](QWidget*) { return new ProjectStartedDialog(featured); };
    const std::optional<ProjectStartedResult> result
        = co_await showAppDialog<ProjectStartedResult>(context, std::move(builder), false);
    if (!result)
        co_return;
    // Stored before the editor is opened, so a failure to open it does not lose the user's choice.
    if (result->dontShowAgain)
        preferences->setBool(kStartedNoticeDismissedKey, true);
    if (result->open)
        co_await editors.open(*result->open);
}

} // namespace corvane
