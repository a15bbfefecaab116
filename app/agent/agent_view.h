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

// The agent controller's settings part as it stands: the hook and two calls that do nothing yet.
// The agent's server and client come with the controller itself.
class AgentSettingsHooks : public AgentView {
public:
    void setSettingsOpener(std::function<void()> opener) override { m_opener = std::move(opener); }
    void openSettings() override
    {
        // The opener may clear itself (the shell goes away while opening).
        const std::function<void()> opener = m_opener;
        if (opener)
            opener();
    }
    void settingsWillOpen() override { }
    QCoro::Task<> settingsDidClose() override { co_return; }
    [[nodiscard]] bool hasSettingsOpener() const { return bool(m_opener); }

private:
    std::function<void()> m_opener;
};

} // namespace corvane
