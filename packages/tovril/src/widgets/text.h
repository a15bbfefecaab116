#pragma once

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/text_style.h"
#include "packages/tovril/src/widgets/styled_text.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

namespace tovril {

// The text style inherited by text below a widget (a theme scope sets the paragraph style in
// the foreground colour).
struct DefaultTextStyle {
    TextStyle style;
    friend bool operator==(const DefaultTextStyle&, const DefaultTextStyle&) = default;
};

// A run of text in a style merged over the inherited default text style. Sized to its text;
// with wrapping, its height follows the width it is given. The text is laid out when its size
// or its pixels are first wanted, not on each change before that: a text is usually made, styled
// and moved under its scopes several times before it is shown, and a hidden one never needs it.
class TovrilText : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    explicit TovrilText(const QString& text = QString(), std::optional<TextStyle> style = std::nullopt,
        QWidget* parent = nullptr);
    ~TovrilText() override;

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    [[nodiscard]] const std::optional<TextStyle>& style() const { return m_style; }
    void setStyle(std::optional<TextStyle> style);
    void setWrap(bool wrap);
    void setAlignment(Qt::Alignment alignment);
    void setMaxLines(std::optional<int> maxLines);

    // The inherited default merged with the widget's own style.
    [[nodiscard]] TextStyle effectiveStyle() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return m_wrap; }
    [[nodiscard]] int heightForWidth(int width) const override;

    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Drops the laid-out text; the next size or paint lays it out again.
    void invalidate();
    [[nodiscard]] StyledText& laidOut() const;

    QString m_text;
    std::optional<TextStyle> m_style;
    bool m_wrap = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    std::optional<int> m_maxLines;
    mutable std::unique_ptr<StyledText> m_layout;
    // The last height asked for a width: layouts ask again for the same width on every pass.
    mutable std::optional<std::pair<int, int>> m_heightForWidth;
};

} // namespace tovril
