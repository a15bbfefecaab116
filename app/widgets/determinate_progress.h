#pragma once

#include <QWidget>

#include <chrono>
#include <optional>

namespace tovril {
class TovrilProgress;
}

namespace corvane {

class SelectableText;

// "12 MB of 40 MB · 3 min left".
[[nodiscard]] QString formatTransferCaption(
    std::optional<std::chrono::milliseconds> remaining, qint64 received, qint64 total);
// "1 sec" … "59 sec", "1 min" … "59 min", "1 hr", "1 hr 30 min".
[[nodiscard]] QString formatDuration(std::chrono::milliseconds duration);

// A 3-px bar stretched across the width with a right-aligned caption line below it, which keeps
// its height when there is no caption.
class DeterminateProgress : public QWidget {
    Q_OBJECT
public:
    explicit DeterminateProgress(std::optional<double> value = std::nullopt,
        const QString& caption = QString(), QWidget* parent = nullptr);
    // A known amount is clamped to 0 to 1; an unknown one starts the bar's sweep afresh.
    void setValue(std::optional<double> value);
    void setCaption(const QString& caption);
    [[nodiscard]] tovril::TovrilProgress* bar() const { return m_bar; }
    [[nodiscard]] QString caption() const { return m_captionText; }

private:
    QString m_captionText;
    tovril::TovrilProgress* m_bar = nullptr;
    SelectableText* m_caption = nullptr;
};

} // namespace corvane
