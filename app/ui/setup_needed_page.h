#pragma once

#include "app/process/runtime_views.h"

#include <QWidget>

namespace corvane {

class ToolchainView;
class ThemedText;

// What the window shows while the tools a project needs are missing, until the toolchain setup
// screen takes its place: which tools are missing and why, and a way to look again.
class SetupNeededPage : public QWidget {
    Q_OBJECT
public:
    explicit SetupNeededPage(ToolchainView& toolchain, QWidget* parent = nullptr);

private:
    void refresh();

    ToolchainView& m_toolchain;
    QWidget* m_reasons;
    QWidget* m_checkAgain;
    ListenerRegistration m_listener;
};

} // namespace corvane
