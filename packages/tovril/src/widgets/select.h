#pragma once

// A drop-down choice of one value: a decorated trigger showing the selected value with a chevron,
// and a popover list of options that opens below the trigger (above it when there is no room
// below). Choosing an option replaces the selection, closes the list, gives the focus back to the
// trigger and reports the new value. A list taller than its limit scrolls, by wheel or by
// resting the pointer on the chevron at its top or bottom, and opens scrolled to the selected
// option. The options are built at the first opening and kept for the next ones (a list of a
// thousand would otherwise be built again each time); a new theme builds them again.

#include "packages/tovril/src/foundation/ticker.h"
#include "packages/tovril/src/theme/data.h"
#include "packages/tovril/src/widgets/popover.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QScrollArea>

namespace tovril {

class TovrilDecorator;
class TovrilOption;

enum class TovrilSelectVariant { primary };
[[nodiscard]] QString enumName(TovrilSelectVariant value);

// The selected values, in the order they were added.
class TovrilSelectController : public QObject {
    Q_OBJECT
public:
    explicit TovrilSelectController(QVariantList values = {}, QObject* parent = nullptr);
    [[nodiscard]] const QVariantList& values() const { return m_values; }
    // Replaces the selection and notifies.
    void setValues(QVariantList values);
    // Replaces the selection without telling anyone.
    void replaceSilently(QVariantList values) { m_values = std::move(values); }
    [[nodiscard]] bool contains(const QVariant& value) const { return m_values.contains(value); }
    void notify() { emit changed(); }

signals:
    void changed();

private:
    QVariantList m_values;
};

struct TovrilSelectOption {
    QVariant value;
    QString label;
    // Builds the label instead of `label` when given.
    std::function<QWidget*()> child {};
};

class TovrilSelect : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Builds the trigger's content from the selected value.
        std::function<QWidget*(const QVariant& value)> selectedOptionBuilder {};
        // The trigger's content while nothing is selected.
        std::function<QWidget*()> placeholder {};
        QVariant initialValue {};
        QVariantList initialValues {};
        // Told the first selected value after a change (invalid when none is).
        std::function<void(const QVariant&)> onChanged {};
        // None: the select theme's.
        std::optional<double> minWidth {};
        TovrilSelectVariant variant = TovrilSelectVariant::primary;
        // Merged last onto the trigger's decoration.
        std::optional<TovrilDecoration> decoration {};
    };

    TovrilSelect(std::vector<TovrilSelectOption> options, Options settings, QWidget* parent = nullptr);
    ~TovrilSelect() override;

    [[nodiscard]] TovrilSelectController* controller() const { return m_controller; }
    [[nodiscard]] TovrilPopoverController* popoverController() const { return m_popoverController; }
    [[nodiscard]] TovrilPopover* popover() const { return m_popover; }
    [[nodiscard]] QWidget* trigger() const;
    // The list's scroll area and options while the list is open.
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scrollArea; }
    [[nodiscard]] std::vector<TovrilOption*> openOptions() const;
    [[nodiscard]] bool canScrollUp() const { return m_canScrollUp; }
    [[nodiscard]] bool canScrollDown() const { return m_canScrollDown; }
    // The chevron rows of the open list (hidden while they have nothing to scroll to).
    [[nodiscard]] QWidget* topChevron() const { return m_topChevron; }
    [[nodiscard]] QWidget* bottomChevron() const { return m_bottomChevron; }

    // Chooses `value`: closes the list, gives the focus to the trigger and reports a change.
    void select(const QVariant& value);
    // Opens or closes the list.
    void desktopTogglePopover();
    // A new initial value, as a new configuration gives it: replaces the selection silently.
    void setInitialValue(const QVariant& value);

    // Resting on a chevron: after 200 ms the list scrolls in 30 px steps of 20 ms until its end
    // or until the pointer leaves.
    void animateToTop();
    void animateToBottom();
    void setChevronHovered(bool top, bool hovered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    class ListColumn;

    void build();
    QWidget* buildList(QWidget* context);
    QWidget* buildOptionList(const TovrilThemeData& theme);
    // Takes back the options of a closed list from its scroll area.
    void keepOptionList(QScrollArea* scroll);
    void syncOptions();
    void rebuildDisplay();
    void updateScrollState();
    void scrollStep(bool top);
    void focusSelectedOption();

    std::vector<TovrilSelectOption> m_options;
    Options m_settings;
    TovrilSelectController* m_controller;
    TovrilPopoverController* m_popoverController;
    TovrilPopover* m_popover = nullptr;
    TovrilDecorator* m_trigger = nullptr;
    QWidget* m_display = nullptr;
    QPointer<QScrollArea> m_scrollArea;
    // The options (in their padded column), in the open list's scroll area or, while the list
    // is closed, a hidden child of the select; and the theme they were built in.
    QPointer<QWidget> m_optionList;
    std::optional<TovrilThemeData> m_optionListTheme;
    QPointer<ListColumn> m_listColumn;
    QPointer<QWidget> m_topChevron;
    QPointer<QWidget> m_bottomChevron;
    bool m_canScrollUp = false;
    bool m_canScrollDown = false;
    bool m_topHovered = false;
    bool m_bottomHovered = false;
    int m_triggerMinWidth = 0;
    std::unique_ptr<TickerHandle> m_scrollTimer;
};

// One option of an open list.
class TovrilOption : public QWidget {
    Q_OBJECT
public:
    TovrilOption(TovrilSelectOption option, QWidget* parent = nullptr);

    [[nodiscard]] const QVariant& value() const { return m_option.value; }
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    [[nodiscard]] bool isSelected() const;
    [[nodiscard]] QWidget* checkMark() const { return m_check; }
    // Shows the check mark when the option is selected now.
    void syncSelected();
    // A list that closes under the pointer or the focus opens again without a highlight.
    void clearHighlight() { setHighlighted(false); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setHighlighted(bool highlighted);
    void applyLook();
    [[nodiscard]] TovrilSelect* select() const;

    TovrilSelectOption m_option;
    QWidget* m_check = nullptr;
    bool m_highlighted = false;
};

} // namespace tovril
