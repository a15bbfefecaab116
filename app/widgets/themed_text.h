#pragma once

#include "packages/tovril/src/theme/data.h"
#include "packages/tovril/src/widgets/text.h"

#include <functional>

namespace corvane {

// Kit text whose style comes from the theme in force, re-read whenever the theme changes. With
// `elide`, it keeps to one line, ends in an ellipsis when cut and lets its row shrink it.
class ThemedText : public tovril::TovrilText {
    Q_OBJECT
public:
    using StyleResolver = std::function<tovril::TextStyle(const tovril::TovrilThemeData&)>;
    ThemedText(const QString& text, StyleResolver style, bool elide = false, QWidget* parent = nullptr);

    [[nodiscard]] bool isElided() const;

    [[nodiscard]] QSize minimumSizeHint() const override;
    void dependencyChanged() override;

private:
    void restyle();
    StyleResolver m_resolver;
    bool m_elide;
};

// Kit text that wraps at its width and tells layouts its height follows that width.
[[nodiscard]] tovril::TovrilText* wrappingText(
    const QString& text, std::optional<tovril::TextStyle> style = std::nullopt);

// Paragraphs of wrapping text, `spacing` apart: a dialog's description in more than one line.
[[nodiscard]] QWidget* paragraphs(const QStringList& texts, int spacing = 8);

} // namespace corvane
