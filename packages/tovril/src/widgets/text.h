#pragma once

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/text_style.h"
#include "packages/tovril/src/widgets/styled_text.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace tovril {

// The text style inherited by text below a widget (a theme scope sets the paragraph style in
// the foreground colour).
struct DefaultTextStyle {
    TextStyle style;
    friend bool operator==(const DefaultTextStyle&, const DefaultTextStyle&) = default;
};

// A run of text in a style merged over the inherited default text style. Sized to its text;
// with wrapping, its height follows the width it is given.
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
    // For subclasses that set their style, lines and policy in their own constructor: the text is
    // laid out once, when finishConstruction() is called, not after each of those settings.
    struct LayoutLater { };
    TovrilText(LayoutLater, const QString& text, QWidget* parent);
    void finishConstruction();

    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QString m_text;
    std::optional<TextStyle> m_style;
    bool m_wrap = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    std::optional<int> m_maxLines;
    std::unique_ptr<StyledText> m_layout;
    bool m_layoutLater = false;
};

} // namespace tovril
