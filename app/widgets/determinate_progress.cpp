#include "app/widgets/determinate_progress.h"

#include "app/theme/app_theme.h"
#include "app/util/format.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/foundation/animation_controller.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

using namespace tovril;

QString formatDuration(std::chrono::milliseconds duration)
{
    const qint64 s = duration.count() / 1000;
    if (s < 60)
        return QString::number(std::max<qint64>(s, 1)) + QStringLiteral(" sec");
    const qint64 m = std::llround(double(s) / 60.0);
    if (m < 60)
        return QString::number(m) + QStringLiteral(" min");
    const qint64 h = m / 60;
    const qint64 r = m - 60 * h;
    if (r == 0)
        return QString::number(h) + QStringLiteral(" hr");
    return QString::number(h) + QStringLiteral(" hr ") + QString::number(r) + QStringLiteral(" min");
}

QString formatTransferCaption(std::optional<std::chrono::milliseconds> remaining, qint64 received, qint64 total)
{
    QString text = formatBytes(received);
    if (total > 0)
        text += QStringLiteral(" of ") + formatBytes(total);
    if (remaining)
        text += QStringLiteral(" · ") + formatDuration(*remaining) + QStringLiteral(" left");
    return text;
}

ProgressBar::ProgressBar(std::optional<double> value, double height, QWidget* parent)
    : QWidget(parent)
    , m_value(value ? std::optional<double>(std::clamp(*value, 0.0, 1.0)) : std::nullopt)
    , m_height(height)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::lround(height)));
    if (!m_value) {
        m_sweep = new AnimationController(this);
        m_sweep->setDuration(Microseconds(1'500'000));
        connect(m_sweep, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        m_sweep->repeat();
    }
}

void ProgressBar::setValue(double value)
{
    if (!m_value)
        return;
    m_value = std::clamp(value, 0.0, 1.0);
    update();
}

QSize ProgressBar::sizeHint() const { return QSize(120, int(std::lround(m_height))); }

void ProgressBar::paintEvent(QPaintEvent*)
{
    const TovrilThemeData& theme = themeAbove(this);
    const TovrilProgressTheme& look = theme.progressTheme();
    const Color track = look.backgroundColor.value_or(theme.colorScheme().primary.withAlpha(0.2));
    const Color fill = look.color.value_or(theme.colorScheme().primary);
    const BorderRadius radius = look.borderRadius.value_or(BorderRadius::circular(m_height / 2));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.setClipPath(roundedRectPath(box, radius));
    painter.fillRect(box, track.toQColor());
    QRectF bar = box;
    if (m_value) {
        bar.setWidth(box.width() * *m_value);
    } else {
        // A segment of 40 % of the track sweeping from beyond the left edge to beyond the right.
        const double t = m_sweep ? m_sweep->value() : 0.0;
        const double segment = box.width() * 0.4;
        bar = QRectF(-segment + t * (box.width() + segment), 0, segment, box.height());
    }
    painter.fillPath(roundedRectPath(bar, radius), fill.toQColor());
}

DeterminateProgress::DeterminateProgress(std::optional<double> value, const QString& caption, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_bar = new ProgressBar(value, 3);
    m_bar->setObjectName(QStringLiteral("progress.bar"));
    column->addWidget(m_bar);
    m_caption = new SelectableText(QString(), [](const TovrilThemeData& theme) {
        return mutedTextStyle(theme).copyWith({ .fontSize = 11 });
    });
    m_caption->setTextInteractionFlags(Qt::NoTextInteraction);
    m_caption->setObjectName(QStringLiteral("progress.caption"));
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(m_caption);
    setCaption(caption);
}

void DeterminateProgress::setValue(std::optional<double> value)
{
    if (value.has_value() == !m_bar->isIndeterminate()) {
        if (value)
            m_bar->setValue(*value);
        return;
    }
    auto* replacement = new ProgressBar(value, 3);
    replacement->setObjectName(QStringLiteral("progress.bar"));
    layout()->replaceWidget(m_bar, replacement);
    delete m_bar;
    m_bar = replacement;
}

void DeterminateProgress::setCaption(const QString& caption)
{
    // An empty caption still takes its line.
    m_caption->setText(caption.isEmpty() ? QStringLiteral(" ") : caption);
    m_captionText = caption;
}

} // namespace corvane
