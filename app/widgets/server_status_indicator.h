#pragma once

// The server's state as a symbol (a green dot while running, a red square once stopped, a
// spinner while busy) with, optionally, its one-line label, and a tooltip with what the symbol
// alone does not say. A status that will read differently after some time says so
// (recheckAfter); the indicator reads it again then, on the application's clock, without any
// notification and without polling.

#include "app/process/runtime_views.h"
#include "app/util/clock.h"
#include "packages/tovril/src/foundation/scope.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace tovril {
class TovrilSpinner;
class TovrilTooltip;
} // namespace tovril

namespace corvane {

// The 14 × 14 symbol of a status kind.
class ServerStatusSymbol : public QWidget, public tovril::ScopeDependent {
    Q_OBJECT
public:
    explicit ServerStatusSymbol(QWidget* parent = nullptr);
    void setKind(ServerStatusKind kind);
    [[nodiscard]] ServerStatusKind kind() const { return m_kind; }
    [[nodiscard]] tovril::TovrilSpinner* spinner() const { return m_spinner; }
    [[nodiscard]] QSize sizeHint() const override { return QSize(14, 14); }
    void dependencyChanged() override { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ServerStatusKind m_kind = ServerStatusKind::stopped;
    tovril::TovrilSpinner* m_spinner = nullptr;
};

// One line of text in a style from the theme, ending in an ellipsis when it does not fit.
class ElidedLabel : public QWidget, public tovril::ScopeDependent {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    // What is painted at the current width.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] QFont labelFont() const;
    QString m_text;
};

class ServerStatusIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRecheckMargin { 20 };
    static constexpr int kTooltipMaxWidth = 420;

    ServerStatusIndicator(ServerStatusView* view, bool showMessage, QWidget* parent = nullptr);
    ~ServerStatusIndicator() override;

    // Listens to `view` instead from now on.
    void setView(ServerStatusView* view);
    // Reads the status and shows it; arms the re-check when the status asks for one.
    void rebuild();

    [[nodiscard]] const ServerStatus& status() const { return m_status; }
    [[nodiscard]] ServerStatusSymbol* symbol() const { return m_symbol; }
    [[nodiscard]] ElidedLabel* label() const { return m_label; }
    [[nodiscard]] tovril::TovrilTooltip* tooltip() const { return m_tooltip; }
    // The label (when the message is not shown) and the detail, a line each.
    [[nodiscard]] QString tooltipText() const { return m_tooltipText; }
    // The delay of the pending re-check; none when there is none.
    [[nodiscard]] std::optional<std::chrono::milliseconds> pendingRecheck() const { return m_recheckDelay; }
    [[nodiscard]] int rebuildCount() const { return m_rebuilds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ServerStatusView* m_view;
    bool m_showMessage;
    ListenerRegistration m_listener;
    ServerStatus m_status;
    QString m_tooltipText;
    std::unique_ptr<TimerHandle> m_recheck;
    std::optional<std::chrono::milliseconds> m_recheckDelay;
    // When the pending re-check runs, on the application clock.
    std::optional<Clock::TimePoint> m_recheckAt;
    bool m_built = false;
    int m_rebuilds = 0;
    QWidget* m_content = nullptr;
    ServerStatusSymbol* m_symbol = nullptr;
    ElidedLabel* m_label = nullptr;
    tovril::TovrilTooltip* m_tooltip = nullptr;
};

} // namespace corvane
