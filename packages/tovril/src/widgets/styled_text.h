#pragma once

#include "packages/tovril/src/theme/text_style.h"

#include <QFont>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

namespace tovril {

// The style with its colour filled in when it has none; every other attribute stays.
[[nodiscard]] TextStyle fallback(const TextStyle& style, const Color& color);

// The font a style lays out with: the style's font with its family resolved to a bundled one
// (Inter when it names none) and hinting off, so measured and painted advances agree.
[[nodiscard]] QFont fontForStyle(const TextStyle& style);

// A font and a few characters it has, to shape in it ahead of use. (A character the font lacks
// would have Qt look for a fallback font.)
struct FontSample {
    QFont font;
    QString text;
    friend bool operator==(const FontSample&, const FontSample&) = default;
};

// Makes this thread's font engine for the sample's font and shapes its text as a laid-out text
// would, so that the next text laid out in that font finds both in Qt's caches. Qt keeps them
// per thread: it helps only the thread that lays the text out.
void prepareFont(const FontSample& sample);

// Text laid out in one style. Each line box is size × height high (the font's own height when
// the style has no height factor); the extra space above and below the glyphs is split evenly or
// in proportion to ascent and descent, as the style's leading distribution says.
class StyledText {
public:
    enum class Wrap { none, words };

    StyledText(QString text, TextStyle style, Wrap wrap = Wrap::none, Qt::Alignment alignment = Qt::AlignLeft,
        std::optional<int> maxLines = std::nullopt);
    ~StyledText();
    StyledText(const StyledText&) = delete;
    StyledText& operator=(const StyledText&) = delete;

    // Lays the text out for `width` (infinite for no limit) and returns its size. Laying out again
    // for the width already laid out for keeps the lines as they are.
    QSizeF layout(double width);
    [[nodiscard]] QSizeF size() const { return m_size; }
    [[nodiscard]] int lineCount() const;
    [[nodiscard]] double lineHeight() const { return m_lineHeight; }
    // The baseline of the first line, from the top.
    [[nodiscard]] double firstBaseline() const { return m_firstBaseline; }

    // Paints at `topLeft` in the style's colour (black when it has none); lines are aligned
    // within `boxWidth` (the laid-out width when negative).
    void paint(QPainter& painter, QPointF topLeft, double boxWidth = -1) const;

    [[nodiscard]] const QFont& font() const { return m_font; }
    [[nodiscard]] const TextStyle& style() const { return m_style; }

private:
    QString m_text;
    TextStyle m_style;
    Wrap m_wrap;
    Qt::Alignment m_alignment;
    std::optional<int> m_maxLines;
    QFont m_font;
    std::unique_ptr<QTextLayout> m_layout;
    QSizeF m_size;
    // The width the lines are laid out for (infinity when unbounded); none before the first layout.
    std::optional<double> m_laidOutWidth;
    double m_lineHeight = 0;
    double m_glyphTop = 0;
    double m_firstBaseline = 0;
    bool m_elided = false;
};

} // namespace tovril
