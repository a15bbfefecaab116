#pragma once

#include <QWidget>

#include <chrono>
#include <optional>

namespace tovril {
class AnimationController;
}

namespace corvane {

class SelectableText;

// "12 MB of 40 MB · 3 min left".
[[nodiscard]] QString formatTransferCaption(
    std::optional<std::chrono::milliseconds> remaining, qint64 received, qint64 total);
// "1 sec" … "59 sec", "1 min" … "59 min", "1 hr", "1 hr 30 min".
[[nodiscard]] QString formatDuration(std::chrono::milliseconds duration);

// A thin progress bar in the theme's progress look: a fraction of the track, or a segment that
// sweeps across it while the amount is unknown.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(std::optional<double> value, double height, QWidget* parent = nullptr);
    [[nodiscard]] std::optional<double> value() const { return m_value; }
    void setValue(double value);
    [[nodiscard]] bool isIndeterminate() const { return !m_value; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> m_value;
    double m_height;
    tovril::AnimationController* m_sweep = nullptr;
};

// A 3-px bar stretched across the width with a right-aligned caption line below it, which keeps
// its height when there is no caption.
class DeterminateProgress : public QWidget {
    Q_OBJECT
public:
    explicit DeterminateProgress(
        std::optional<double> value = std::nullopt, const QString& caption = QString(), QWidget* parent = nullptr);
    // Switching between a known and an unknown amount replaces the bar, so its sweep starts
    // afresh; a new value of the same kind only moves it.
    void setValue(std::optional<double> value);
    void setCaption(const QString& caption);
    [[nodiscard]] ProgressBar* bar() const { return m_bar; }
    [[nodiscard]] QString caption() const { return m_captionText; }

private:
    QString m_captionText;
    ProgressBar* m_bar = nullptr;
    SelectableText* m_caption = nullptr;
};

} // namespace corvane
