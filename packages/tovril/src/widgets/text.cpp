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
}

TovrilText::~TovrilText() = default;

void TovrilText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    invalidate();
}

void TovrilText::setStyle(std::optional<TextStyle> style)
{
    if (style == m_style)
        return;
    m_style = std::move(style);
    invalidate();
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
    invalidate();
}

void TovrilText::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    // The lines are placed when laid out: a new alignment needs a new layout.
    invalidate();
}

void TovrilText::setMaxLines(std::optional<int> maxLines)
{
    m_maxLines = maxLines;
    invalidate();
}

TextStyle TovrilText::effectiveStyle() const
{
    const DefaultTextStyle* inherited = Scope<DefaultTextStyle>::maybeOf(this);
    const TextStyle base = inherited ? inherited->style : TextStyle {};
    return base.merge(m_style);
}

void TovrilText::dependencyChanged() { invalidate(); }

void TovrilText::invalidate()
{
    m_layout.reset();
    m_heightForWidth.reset();
    updateGeometry();
    update();
}

StyledText& TovrilText::laidOut() const
{
    if (!m_layout) {
        // Reading the inherited style here also subscribes to it: a later change of it, or a
        // move to another place in the tree, invalidates this layout.
        m_layout = std::make_unique<StyledText>(m_text, effectiveStyle(),
            m_wrap ? StyledText::Wrap::words : StyledText::Wrap::none, m_alignment, m_maxLines);
        m_layout->layout(std::numeric_limits<double>::infinity());
    }
    return *m_layout;
}

QSize TovrilText::sizeHint() const
{
    const QSizeF size = laidOut().size();
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QSize TovrilText::minimumSizeHint() const
{
    return m_wrap ? QSize(0, int(std::ceil(laidOut().lineHeight()))) : sizeHint();
}

int TovrilText::heightForWidth(int width) const
{
    if (m_heightForWidth && m_heightForWidth->first == width)
        return m_heightForWidth->second;
    StyledText probe(m_text, laidOut().style(), StyledText::Wrap::words, m_alignment, m_maxLines);
    const int height = int(std::ceil(probe.layout(width).height()));
    m_heightForWidth = std::pair(width, height);
    return height;
}

void TovrilText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    StyledText& layout = laidOut();
    layout.layout(m_wrap || m_maxLines ? double(width()) : std::numeric_limits<double>::infinity());
    layout.paint(painter, QPointF(0, 0), width());
}

} // namespace tovril
