#pragma once

#include <QWidget>

namespace corvane {

// The preview pane as the shell holds it. The shell creates exactly one and moves that same
// widget between its normal and compact layouts, so whatever the pane keeps (its browser) lives
// as long as the shell.
class PreviewPaneWidget : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPaneWidget(QWidget* parent = nullptr);

    // The project is still starting (the phase is neither ready nor failed).
    void setStarting(bool starting);
    [[nodiscard]] bool isStarting() const { return m_starting; }

protected:
    virtual void startingChanged() { }

private:
    bool m_starting = false;
};

// What the preview place shows until the preview pane exists: the phone's outline on the
// pane's surface.
class PreviewPanePlaceholder : public PreviewPaneWidget {
    Q_OBJECT
public:
    explicit PreviewPanePlaceholder(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void startingChanged() override { update(); }
};

} // namespace corvane
