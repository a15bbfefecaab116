#pragma once

#include "app/runner/runner_log.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace corvane {

// The log view as the log pane holds it: it shows one source of the runner log, and the idle
// message while the server log is empty.
class LogViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit LogViewWidget(QWidget* parent = nullptr);

    void setSource(const LogSource& source);
    void setIdleMessage(const std::optional<QString>& message);
    [[nodiscard]] const LogSource& source() const { return m_source; }
    [[nodiscard]] const std::optional<QString>& idleMessage() const { return m_idleMessage; }

protected:
    // The source changed (the view starts following the end again) or the idle message did.
    virtual void sourceChanged() { }
    virtual void idleMessageChanged() { }

private:
    LogSource m_source { ServerLogSource {} };
    std::optional<QString> m_idleMessage;
};

// What the log pane shows until the log view exists: the idle message on the pane's surface.
class LogViewPlaceholder : public LogViewWidget {
    Q_OBJECT
public:
    explicit LogViewPlaceholder(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void idleMessageChanged() override { update(); }
};

} // namespace corvane
