#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvane {

// The 6-px strip over the line between the log pane and the preview that the user drags to
// resize the log pane. It reports each horizontal move as a change of the log pane's width.
class SplitHandle : public QWidget {
    Q_OBJECT
public:
    explicit SplitHandle(QWidget* parent = nullptr);
    std::function<void(double delta)> onDrag;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
    double m_lastX = 0;
};

// The row under the toolbar: the log pane at the left, exactly as wide as the split rules say,
// and the preview taking the rest; a 1-px line and the drag handle over their border.
class Workspace : public QWidget {
    Q_OBJECT
public:
    // `logPane` becomes the workspace's child; `minLogWidth` is asked at every layout.
    Workspace(QWidget* logPane, std::function<double()> minLogWidth, QWidget* parent = nullptr);

    // Moves `preview` into the workspace (taking it from wherever it was).
    void setPreview(QWidget* preview);
    [[nodiscard]] QWidget* preview() const { return m_preview; }

    void setShowLog(bool show);
    void setFraction(double fraction);
    [[nodiscard]] double fraction() const { return m_fraction; }
    // The log pane's width in the last layout.

    // Called with the fraction a drag asks for (not yet clamped).
    std::function<void(double fraction)> onResize;

    [[nodiscard]] QWidget* logPane() const { return m_logPane; }
    [[nodiscard]] QWidget* splitLine() const { return m_line; }
    [[nodiscard]] SplitHandle* splitHandle() const { return m_handle; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QWidget* m_logPane;
    std::function<double()> m_minLogWidth;
    QPointer<QWidget> m_preview;
    QWidget* m_line;
    SplitHandle* m_handle;
    bool m_showLog = true;
    double m_fraction;
    int m_logWidth = 0;
};

} // namespace corvane
