/*
 * Links each radio to the controller its group provides and turns that controller's state into
 * what the radio shows. A click goes through activate() into the controller; its changed() signal
 * then runs refresh() on the radios connected to it, so the old choice goes off and the new one on
 * without the radios knowing each other. The group itself only feeds its items to a flow layout
 * and sets that layout from its own arguments and the theme.
 */
#include "packages/tovril/src/widgets/radio.h"

#include "packages/tovril/src/widgets/flow_layout.h"
#include "packages/tovril/src/widgets/slot.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QDebug>
#include <QPainter>

namespace tovril {

// ---- controller ------------------------------------------------------------------------------

TovrilRadioControllerBase::TovrilRadioControllerBase(bool enabled, QObject* parent)
    : QObject(parent)
    , m_enabled(enabled)
{
}

void TovrilRadioControllerBase::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Stored before the signal, because refresh() reads isEnabled() while changed() is being
    // emitted.
    m_enabled = enabled;
    emit changed();
}

// ---- group -----------------------------------------------------------------------------------

TovrilRadioGroupBase::TovrilRadioGroupBase(const std::vector<QWidget*>& items, Flow flow, QWidget* parent)
    : QWidget(parent)
    , m_flowArgs(flow)
    , m_flow(new TovrilFlowLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    for (QWidget* item : items) {
        if (item)
            m_flow->addWidget(item);
    }
    resolve();
}

// For the axis and both gaps the group's own argument wins, then the theme, then the default: with
// no spacing argument and a theme spacing of 4 the items stand 4 apart. The alignments have no
// argument in Flow, so they come from the theme or fall back to start.
void TovrilRadioGroupBase::resolve()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    const TovrilRadioTheme record = theme ? theme->radioTheme() : TovrilRadioTheme {};
    m_flow->setAxis(m_flowArgs.axis.value_or(record.axis.value_or(Axis::horizontal)));
    m_flow->setItemSpacing(m_flowArgs.spacing.value_or(record.spacing.value_or(0)));
    // With no run gap from the group or the theme, runs touch.
    m_flow->setRunSpacing(m_flowArgs.runSpacing.value_or(record.runSpacing.value_or(0)));
    m_flow->setWrapAlignment(record.alignment.value_or(WrapAlignment::start));
    m_flow->setRunAlignment(record.runAlignment.value_or(WrapAlignment::start));
    m_flow->setCrossAlignment(record.crossAxisAlignment.value_or(WrapCrossAlignment::start));
    updateGeometry();
}

// ---- radio -----------------------------------------------------------------------------------

TovrilRadioBase::TovrilRadioBase(QWidget* label, bool enabled, QWidget* parent)
    : TovrilToggleControl(label, nullptr, false, enabled, parent)
    , m_ownEnabled(enabled)
{
    // Unlike a checkbox's, the label shows that it can be clicked.
    labelSlot()->setCursor(Qt::PointingHandCursor);
}

void TovrilRadioBase::setControlEnabled(bool enabled)
{
    m_ownEnabled = enabled;
    refresh(true);
}

void TovrilRadioBase::dependencyChanged()
{
    relink();
    resolve();
}

// Calls the pure virtual findController(), so the derived constructor has to make the first call,
// not this class's. The old connection is dropped before the new one is made; otherwise changes in
// the former group would still refresh this radio.
void TovrilRadioBase::relink()
{
    TovrilRadioControllerBase* found = findController();
    if (found == m_controller)
        return refresh(true);
    disconnect(m_connection);
    m_controller = found;
    if (found)
        m_connection = connect(found, &TovrilRadioControllerBase::changed, this, [this] { refresh(true); });
    // Joining a group shows its selection as it is, without a fade.
    refresh(false);
}

// Without a controller the radio is off, and its own flag alone decides whether it is enabled.
// With one, both flags must be true.
void TovrilRadioBase::refresh(bool animate)
{
    const bool selected = m_controller && selectedBy(*m_controller);
    if (animate)
        setOn(selected);
    else
        setOnAtOnce(selected);
    setControlEnabledState(m_ownEnabled && (!m_controller || m_controller->isEnabled()));
}

void TovrilRadioBase::activate()
{
    if (!m_controller)
        return;
    // Selecting the selected radio again tells nobody anything.
    selectIn(*m_controller);
    releaseOtherFocus();
}

void TovrilRadioBase::showEvent(QShowEvent* event)
{
    TovrilToggleControl::showEvent(event);
    // Checked when shown, since a radio can be built before the group that takes it as an item.
    if (!m_controller)
        qWarning().noquote() << missingControllerText();
}

TovrilToggleControl::Look TovrilRadioBase::look(const TovrilThemeData& theme) const
{
    const TovrilRadioTheme& record = theme.radioTheme();
    const TovrilColorScheme& scheme = theme.colorScheme();
    return {
        .side = record.size.value_or(16),
        .fadeDuration = record.duration.value_or(Duration(100'000)),
        .decoration = isOn() ? record.checkedDecoration : record.decoration,
        .boxPadding = record.radioPadding.value_or(Insets::fromLTRB(0, 1, 0, 0)),
        .labelPadding = record.padding.value_or(Insets::directional(8, 0, 0, 0)),
        .labelStyle
        = theme.textTheme().muted.copyWith({ .color = scheme.foreground, .fontWeight = FontWeight::w500 }),
        .sublabelStyle = {},
    };
}

void TovrilRadioBase::paintIndicator(
    QPainter& painter, const QRectF& square, const TovrilThemeData& theme) const
{
    const TovrilRadioTheme& record = theme.radioTheme();
    const double diameter = record.circleSize.value_or(8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(record.color.value_or(theme.colorScheme().primaryForeground).toQColor());
    // drawEllipse takes radii, so the default diameter of 8 gives 4 each way from the centre.
    painter.drawEllipse(square.center(), diameter / 2, diameter / 2);
}

} // namespace tovril
