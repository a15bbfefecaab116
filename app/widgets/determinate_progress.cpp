/*
 * Shows progress as a thin bar above a caption line and words the texts for such a caption. The
 * formatting functions do not touch the widget: the transfer text builds on the duration text, and
 * the result can be handed to the widget as its caption.
 */
#include "app/widgets/determinate_progress.h"

#include "app/theme/app_theme.h"
#include "app/util/format.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/progress.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

using namespace tovril;

QString formatDuration(std::chrono::milliseconds duration)
{
    const qint64 s = duration.count() / 1000;
    // Part seconds are dropped, and anything below 2 seconds, zero and negative included, reads "1
    // sec".
    if (s < 60)
        return QString::number(std::max<qint64>(s, 1)) + QStringLiteral(" sec");
    // Rounds before hours are split off, so 3599 s becomes 60 minutes and reads "1 hr", never "60
    // min"; 5400 s gives 90 minutes, "1 hr 30 min".
    const qint64 m = std::llround(double(s) / 60.0);
    if (m < 60)
        return QString::number(m) + QStringLiteral(" min");
    const qint64 h = m / 60;
    const qint64 r = m - 60 * h;
    if (r == 0)
        return QString::number(h) + QStringLiteral(" hr");
    return QString::number(h) + QStringLiteral(" hr ") + QString::number(r) + QStringLiteral(" min");
}

QString formatTransferCaption(
    std::optional<std::chrono::milliseconds> remaining, qint64 received, qint64 total)
{
    QString text = formatBytes(received);
    // A total of zero or less counts as unknown, leaving only the received amount.
    if (total > 0)
        text += QStringLiteral(" of ") + formatBytes(total);
    if (remaining)
        text += QStringLiteral(" · ") + formatDuration(*remaining) + QStringLiteral(" left");
    return text;
}

DeterminateProgress::DeterminateProgress(std::optional<double> value, const QString& caption, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_bar = new TovrilProgress(std::nullopt, 3);
    m_bar->setObjectName(QStringLiteral("progress.bar"));
    column->addWidget(m_bar);
    // Needs the bar to exist already, just as setCaption below needs the label.
    setValue(value);
    m_caption = new SelectableText(QString(),
        [](const TovrilThemeData& theme) { return mutedTextStyle(theme).copyWith({ .fontSize = 11 }); });
    m_caption->setTextInteractionFlags(Qt::NoTextInteraction);
    m_caption->setObjectName(QStringLiteral("progress.caption"));
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(m_caption);
    setCaption(caption);
}

void DeterminateProgress::setValue(std::optional<double> value)
{
    m_bar->setValue(value ? std::optional<double>(std::clamp(*value, 0.0, 1.0)) : std::nullopt);
}

void DeterminateProgress::setCaption(const QString& caption)
{
    // An empty caption still takes its line.
    m_caption->setText(caption.isEmpty() ? QStringLiteral(" ") : caption);
    // Keeps the text as given, so caption() returns an empty string and not the space that holds
    // the line open.
    m_captionText = caption;
}

} // namespace corvane
