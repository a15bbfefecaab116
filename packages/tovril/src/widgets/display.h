#pragma once

// Display components without state: the alert (a bordered box with an icon, an optional title
// and a description), the card (a filled, bordered, rounded container with an optional title
// row) and the separator (a one-line rule).

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/painting/box_painting.h"
#include "packages/tovril/src/theme/data.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;

namespace tovril {

class ScopedSlot;
class ShadowUnderlay;
class TovrilDecorator;

enum class TovrilAlertVariant { primary, destructive };

// A bordered box: the icon at the start, the title (when given) and the description beside it,
// and an optional further widget under that row. Texts and icon are the caller's widgets; the
// alert gives them its text styles and icon size and colour.
class TovrilAlert final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    struct Args {
        TovrilAlertVariant variant = TovrilAlertVariant::primary;
        QWidget* icon = nullptr;
        QWidget* title = nullptr;
        QWidget* description = nullptr;
        QWidget* child = nullptr;
    };
    explicit TovrilAlert(const Args& args, QWidget* parent = nullptr);

    [[nodiscard]] TovrilAlertVariant variant() const { return m_variant; }
    [[nodiscard]] TovrilDecorator* decorator() const { return m_decorator; }
    [[nodiscard]] ScopedSlot* iconSlot() const { return m_icon; }
    [[nodiscard]] ScopedSlot* titleSlot() const { return m_title; }
    [[nodiscard]] ScopedSlot* descriptionSlot() const { return m_description; }

    void dependencyChanged() override;

private:
    void resolve();

    TovrilAlertVariant m_variant;
    TovrilDecorator* m_decorator;
    ScopedSlot* m_icon;
    ScopedSlot* m_title = nullptr;
    ScopedSlot* m_description;
    QBoxLayout* m_texts;
};

// How a card clips its content to its rounded box.
enum class ClipBehavior { none, hardEdge, antiAlias };

// A container: padding, fill, corner radius, border and shadows from the card's arguments, else
// its theme record; a header row with the title and a trailing widget above the content when a
// title is given. The title always takes the scheme's card foreground colour.
class TovrilCard final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    struct Args {
        QWidget* title = nullptr;
        QWidget* child = nullptr;
        std::optional<Insets> padding {};
        std::optional<Color> backgroundColor {};
        std::optional<BorderRadius> radius {};
        std::optional<TovrilBorder> border {};
        std::optional<ClipBehavior> clipBehavior {};
        std::optional<TextStyle> titleStyle {};
        QWidget* trailing = nullptr;
    };
    explicit TovrilCard(const Args& args, QWidget* parent = nullptr);
    ~TovrilCard() override;

    [[nodiscard]] ScopedSlot* titleSlot() const { return m_title; }
    [[nodiscard]] QWidget* header() const { return m_header; }
    [[nodiscard]] QWidget* content() const { return m_child; }
    [[nodiscard]] ClipBehavior clipBehavior() const { return m_clip; }
    // The box as painted: fill, border (converted), radius and shadows.
    [[nodiscard]] const TovrilShadowDecoration& decoration() const { return m_decoration; }

    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resolve();
    void clipContent();

    Args m_args;
    ClipBehavior m_clip = ClipBehavior::antiAlias;
    QBoxLayout* m_column;
    QBoxLayout* m_headerRow = nullptr;
    QWidget* m_header = nullptr;
    ScopedSlot* m_title = nullptr;
    QPointer<QWidget> m_child;
    TovrilShadowDecoration m_decoration;
    QPointer<ShadowUnderlay> m_shadows;
};

enum class TovrilSeparatorVariant { horizontal, vertical };

// A rule inside its margin: across the available width (horizontal) or down the available height
// (vertical), in the separator's or the theme's thickness and colour.
class TovrilSeparator final : public QWidget {
    Q_OBJECT
public:
    struct Args {
        Insets margin {};
        std::optional<double> thickness {};
        std::optional<Color> color {};
        TovrilSeparatorVariant variant = TovrilSeparatorVariant::horizontal;
    };
    explicit TovrilSeparator(const Args& args, QWidget* parent = nullptr);

    [[nodiscard]] double effectiveThickness() const;
    [[nodiscard]] Color effectiveColor() const;
    // The line's rectangle for the current size.
    [[nodiscard]] QRectF lineRect() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] QMarginsF margins() const;

    Args m_args;
};

} // namespace tovril
