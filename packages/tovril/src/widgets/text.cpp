#include "packages/tovril/src/widgets/text.h"

#include <QPainter>

#include <cmath>
#include <limits>

namespace tovril {

TovrilText::TovrilText(const QString& text, std::optional<TextStyle> style, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(std::move(style))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rebuild();
}

TovrilText::TovrilText(LayoutLater, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_layoutLater(true)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TovrilText::finishConstruction()
{
    m_layoutLater = false;
    rebuild();
}

TovrilText::~TovrilText() = default;

void TovrilText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    rebuild();
}

void TovrilText::setStyle(std::optional<TextStyle> style)
{
    if (style == m_style)
        return;
    m_style = std::move(style);
    rebuild();
}

void TovrilText::setWrap(bool wrap)
{
    if (wrap == m_wrap)
        return;
    m_wrap = wrap;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    // A wrapped text's height is its height for its width: a fixed policy would cap it at the
    // height of one line, whatever layouts learn from heightForWidth.
    policy.setVerticalPolicy(wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    setSizePolicy(policy);
    rebuild();
}

void TovrilText::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    // The lines are placed when laid out: a new alignment needs a new layout.
    rebuild();
}

void TovrilText::setMaxLines(std::optional<int> maxLines)
{
    m_maxLines = maxLines;
    rebuild();
}

TextStyle TovrilText::effectiveStyle() const
{
    const DefaultTextStyle* inherited = Scope<DefaultTextStyle>::maybeOf(this);
    const TextStyle base = inherited ? inherited->style : TextStyle {};
    return base.merge(m_style);
}

void TovrilText::dependencyChanged() { rebuild(); }

void TovrilText::rebuild()
{
    if (m_layoutLater)
        return;
    m_layout = std::make_unique<StyledText>(m_text, effectiveStyle(),
        m_wrap ? StyledText::Wrap::words : StyledText::Wrap::none, m_alignment, m_maxLines);
    m_layout->layout(std::numeric_limits<double>::infinity());
    updateGeometry();
    update();
}

QSize TovrilText::sizeHint() const
{
    const QSizeF size = m_layout->size();
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QSize TovrilText::minimumSizeHint() const
{
    return m_wrap ? QSize(0, int(std::ceil(m_layout->lineHeight()))) : sizeHint();
}

int TovrilText::heightForWidth(int width) const
{
    StyledText probe(m_text, m_layout->style(), StyledText::Wrap::words, m_alignment, m_maxLines);
    return int(std::ceil(probe.layout(width).height()));
}

void TovrilText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_layout->layout(m_wrap || m_maxLines ? double(width()) : std::numeric_limits<double>::infinity());
    m_layout->paint(painter, QPointF(0, 0), width());
}

} // namespace tovril
