#pragma once

#include <QWidget>

#include <vector>

namespace corvane {

// Shows the first of several alternatives, most generous first, whose natural width fits the
// width it is given; the last one when none does. Only the pick is shown (and so painted, hit
// and offered to accessibility). Its size hint is the first alternative's, so the layout around
// it offers the generous width when it can.
class FirstThatFits : public QWidget {
    Q_OBJECT
public:
    // The children are owned by the control.
    explicit FirstThatFits(std::vector<QWidget*> children, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* picked() const { return m_picked; }
    [[nodiscard]] int pickedIndex() const;
    [[nodiscard]] const std::vector<QWidget*>& alternatives() const { return m_children; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();

    std::vector<QWidget*> m_children;
    QWidget* m_picked = nullptr;
};

} // namespace corvane
