/*
 * Builds text widgets that follow the theme or the width they are given. ThemedText runs its
 * resolver on the theme above it, at construction and at each dependency change. The free
 * functions return widgets without a parent, which the caller must place or delete.
 */
#include "app/widgets/themed_text.h"

#include "app/widgets/themed.h"

#include <QFontMetricsF>
#include <QVBoxLayout>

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

bool ThemedText::isElided() const
{
    // Measures the text as one line, whatever m_elide says: an advance of 120.5 in a width of 120
    // counts as elided, exactly 120 does not.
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
    // Set first, so the base class handles the change with the new style.
    restyle();
    tovril::TovrilText::dependencyChanged();
}

void ThemedText::restyle()
{
    // An empty resolver leaves the style alone; calling it would throw.
    if (m_resolver)
        setStyle(m_resolver(themeAbove(this)));
}

tovril::TovrilText* wrappingText(const QString& text, std::optional<tovril::TextStyle> style)
{
    auto* widget = new tovril::TovrilText(text, std::move(style));
    widget->setWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    widget->setSizePolicy(policy);
    return widget;
}

QWidget* paragraphs(const QStringList& texts, int spacing)
{
    auto* column = new QWidget;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    column->setSizePolicy(policy);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Each text becomes the column's child and is deleted with it.
    for (const QString& text : texts)
        layout->addWidget(wrappingText(text));
    return column;
}

} // namespace corvane
