#pragma once

// Stand-ins the shell shows for screens that are not built yet.

#include "app/process/runtime_views.h"

#include <QWidget>

namespace corvane {

class ToolchainView;

// The start page's place: a line saying that no project is open.
class StartPagePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit StartPagePlaceholder(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The status bar's place: a dot in the colour of the status kind and the status label.
class StatusLinePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit StatusLinePlaceholder(ServerStatusView& status, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const { return m_status.label; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return QSize(0, 34); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ServerStatusView& m_view;
    ServerStatus m_status;
    ListenerRegistration m_listener;
};

// The settings' tools pane: what the tools are for and a row per tool with its version and
// where it comes from.
class ToolsPanePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ToolsPanePlaceholder(ToolchainView& toolchain, QWidget* parent = nullptr);

private:
    void rebuild();
    ToolchainView& m_toolchain;
    QWidget* m_table = nullptr;
    ListenerRegistration m_listener;
};

} // namespace corvane
