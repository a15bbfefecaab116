#pragma once

// What the screens use of the agent controller: the hook through which the menus open the
// settings, and the two calls around the settings dialog.

#include <QCoro/QCoroTask>

#include <functional>

namespace corvane {

class AgentView {
public:
    virtual ~AgentView() = default;

    // The main shell sets the opener while it is shown and clears it (an empty function) when it
    // goes away; openSettings() runs it when set and does nothing otherwise.
    virtual void setSettingsOpener(std::function<void()> opener) = 0;
    virtual void openSettings() = 0;
    // Around the settings dialog: the first is not awaited, the second is.
    virtual void settingsWillOpen() = 0;
    virtual QCoro::Task<> settingsDidClose() = 0;
};

} // namespace corvane
