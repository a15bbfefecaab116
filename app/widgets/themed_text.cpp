#include "app/widgets/themed_text.h"

#include "app/widgets/themed.h"

#include <QFontMetricsF>

namespace corvane {

ThemedText::ThemedText(const QString& text, StyleResolver style, bool elide, QWidget* parent)
    : tovril::TovrilText(text, std::nullopt, parent)
    , m_resolver(std::move(style))
    , m_elide(elide)
{
    if (m_elide) {
        setMaxLines(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    restyle();
}

void ThemedText::setStyleResolver(StyleResolver style)
{
    m_resolver = std::move(style);
    restyle();
}

bool ThemedText::isElided() const
{
    const QFontMetricsF metrics(effectiveStyle().toQFont());
    return metrics.horizontalAdvance(text()) > width();
}

QSize ThemedText::minimumSizeHint() const
{
    if (!m_elide)
        return tovril::TovrilText::minimumSizeHint();
    return QSize(0, sizeHint().height());
}

void ThemedText::dependencyChanged()
{
    restyle();
    tovril::TovrilText::dependencyChanged();
}

void ThemedText::restyle()
{
    if (m_resolver)
        setStyle(m_resolver(themeAbove(this)));
}

} // namespace corvane
