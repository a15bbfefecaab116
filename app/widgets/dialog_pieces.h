#pragma once

#include <QWidget>

namespace corvane {

// Keeps 16 px between a kit dialog's body and its action row, whatever gap the dialog theme puts
// between its parts: below a child it adds 16 − gap; without one it is a spacer of 16 − 2 × gap.
class DialogBody : public QWidget {
    Q_OBJECT
public:
    explicit DialogBody(QWidget* child = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] int bottomSpacing() const;

protected:
    bool event(QEvent* event) override;

private:
    void apply();
    QWidget* m_child;
};

// The label above a form field: the small text style, semibold.
class FieldLabel : public QWidget {
    Q_OBJECT
public:
    explicit FieldLabel(const QString& label, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const;
};

} // namespace corvane
