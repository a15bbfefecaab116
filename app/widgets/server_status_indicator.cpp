/*
 * Shows a server's state as a painted symbol, an optional elided label and a hover tooltip, and
 * keeps them in step. A notification from the view, a due re-check and a change of view each lead
 * to rebuild(), which reads the status, returns early when nothing would change, and otherwise
 * hands the kind to the symbol, the label to the text and the rest to the tooltip string. The
 * constructor has to create the child widgets before it calls setView(), because rebuild() uses
 * the symbol and the tooltip without checking them.
 */
#include "app/widgets/server_status_indicator.h"

#include "app/theme/app_theme.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/progress.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/tooltip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace corvane {

using namespace tovril;

ServerStatusSymbol::ServerStatusSymbol(QWidget* parent)
    : QWidget(parent)
{
    // The 12-pixel spinner leaves one pixel free on each side of the square. It starts hidden to
    // match the initial kind, stopped.
    setFixedSize(14, 14);
    m_spinner = new TovrilSpinner(12, std::nullopt, this);
    m_spinner->setGeometry(1, 1, 12, 12);
    m_spinner->hide();
}

// The spinner child draws busy and paintEvent() draws the other kinds. Going from running to
// stopped changes no child widget, so it is update() that brings the new shape.
void ServerStatusSymbol::setKind(ServerStatusKind kind)
{
    m_kind = kind;
    m_spinner->setVisible(kind == ServerStatusKind::busy);
    update();
}

void ServerStatusSymbol::paintEvent(QPaintEvent*)
{
    if (m_kind == ServerStatusKind::busy)
        return;
    const TovrilColorScheme& scheme = themeAbove(this).colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Centres an 8-pixel shape in the 14-pixel square: 3 + 8 + 3.
    const QRectF box(3, 3, 8, 8);
    if (m_kind == ServerStatusKind::running) {
        painter.setBrush(AppColorScheme::success(scheme).toQColor());
        painter.drawEllipse(box);
    } else {
        painter.setBrush(scheme.destructive.toQColor());
        painter.drawRoundedRect(box, 1, 1);
    }
}

ElidedLabel::ElidedLabel(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    // The size hint follows the text, so the layout has to ask for it again; the repaint covers a
    // new text that leaves the size unchanged.
    updateGeometry();
    update();
}

QFont ElidedLabel::labelFont() const
{
    return UiTextWeight::medium(themeAbove(this).textTheme().small).toQFont();
}

QString ElidedLabel::shownText() const
{
    return QFontMetricsF(labelFont()).elidedText(m_text, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const
{
    // Both measures round up: a text 61.2 pixels wide asks for 62. Cut down to 61, a label given
    // its full hint would still end in an ellipsis.
    const QFontMetricsF metrics(labelFont());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height())));
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void ElidedLabel::dependencyChanged()
{
    updateGeometry();
    update();
}

bool ElidedLabel::event(QEvent* event)
{
    // The font comes from the theme above, which may differ from the one found before the widget
    // was placed in its window, so the hint is measured again before the first show.
    if (event->type() == QEvent::Polish)
        updateGeometry();
    return QWidget::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(labelFont());
    painter.setPen(themeAbove(this).colorScheme().foreground.toQColor());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

ServerStatusIndicator::ServerStatusIndicator(ServerStatusView* view, bool showMessage, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
    , m_showMessage(showMessage)
{
    setObjectName(QStringLiteral("status.indicator"));
    m_content = new QWidget;
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_symbol = new ServerStatusSymbol;
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    // Without the message m_label stays null; rebuild() tests for that and puts the label into the
    // tooltip instead.
    if (showMessage) {
        m_label = new ElidedLabel;
        m_label->setObjectName(QStringLiteral("status.label"));
        row->addWidget(m_label, 1, Qt::AlignVCenter);
    }
    if (!showMessage)
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_content->installEventFilter(this);
    // The callback reads m_tooltipText when it runs, so a tooltip opened later shows the text of
    // the latest rebuild.
    m_tooltip = new TovrilTooltip(
        [this](QWidget*) {
            auto* text = new TovrilText(m_tooltipText);
            text->setWrap(true);
            text->setMaximumWidth(kTooltipMaxWidth);
            return text;
        },
        m_content);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tooltip);
    setView(view);
}

ServerStatusIndicator::~ServerStatusIndicator() = default;

void ServerStatusIndicator::setView(ServerStatusView* view)
{
    m_view = view;
    m_listener = view ? view->addListener(this, [this] { rebuild(); }) : ListenerRegistration();
    // Gets rebuild() past its early return even if the new view reports the same status as the old
    // one. A null view shows a default ServerStatus.
    m_built = false;
    rebuild();
}

void ServerStatusIndicator::rebuild()
{
    ServerStatus status = m_view ? m_view->serverStatus() : ServerStatus {};
    const Clock::TimePoint now = Clock::instance().now();
    // The margin puts the read slightly after the announced moment: a recheckAfter of 500 ms is
    // wanted at now + 520 ms.
    const std::optional<Clock::TimePoint> wanted = status.recheckAfter
        ? std::optional<Clock::TimePoint>(now + *status.recheckAfter + kRecheckMargin)
        : std::nullopt;
    // The status view notifies on every runner event: while nothing shown changes and a pending
    // re-check comes no later than the one wanted, there is nothing to do. (A re-check that comes
    // early only reads the status again.)
    if (m_built && status == m_status && (!wanted || (m_recheckAt && *m_recheckAt <= *wanted)))
        return;
    m_built = true;
    ++m_rebuilds;
    // Handle, delay and due time are cleared together, so pendingRecheck() reports none unless a
    // new re-check is armed below.
    m_recheck.reset();
    m_recheckDelay.reset();
    m_recheckAt.reset();
    m_status = std::move(status);
    if (wanted) {
        m_recheckDelay = *m_status.recheckAfter + kRecheckMargin;
        m_recheckAt = wanted;
        // The guarded pointer turns the callback into a no-op if the indicator is gone by the time
        // it runs.
        QPointer<ServerStatusIndicator> self(this);
        m_recheck = Clock::instance().schedule(*m_recheckDelay, [self] {
            if (!self)
                return;
            // Due: whatever the status says now is shown and decides the next re-check.
            self->m_recheckAt.reset();
            self->m_built = false;
            self->rebuild();
        });
    }
    m_symbol->setKind(m_status.kind);
    if (m_label)
        m_label->setText(m_status.label);
    QStringList lines;
    if (!m_showMessage)
        lines << m_status.label;
    if (m_status.detail)
        lines << *m_status.detail;
    m_tooltipText = lines.join(QLatin1Char('\n'));
    // The pointer may be resting on the content, in which case no Leave event would come to close
    // a tooltip that has just lost its text.
    if (m_tooltipText.isEmpty() && m_tooltip->controller()->isOpen())
        m_tooltip->onHoverChange(false);
    setAccessibleName(QStringLiteral("Server: ") + m_status.label);
}

bool ServerStatusIndicator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content) {
        // Only a status with something to add carries a tooltip.
        if (event->type() == QEvent::Enter)
            m_tooltip->onHoverChange(!m_tooltipText.isEmpty());
        else if (event->type() == QEvent::Leave)
            m_tooltip->onHoverChange(false);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane
