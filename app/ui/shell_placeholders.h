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
