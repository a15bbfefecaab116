#pragma once

#include "host/update_framework.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace corvane::test {

// An update framework that records what the host asks of it and lets a test play the
// framework's own moves (a scheduled check, a relaunch after installing).
class FakeUpdateFramework final : public host::UpdateFramework {
public:
    struct Script {
        std::optional<QString> startFailure;
        bool automaticallyChecks = true;
        std::optional<QDateTime> lastCheck;
    };

    FakeUpdateFramework(host::UpdateFrameworkDelegate& delegate, Script script)
        : m_delegate(delegate)
        , m_script(std::move(script))
    {
    }

    std::optional<QString> startUpdater() override
    {
        ++startCalls;
        return m_script.startFailure;
    }
    void checkForUpdates() override { runCheck(host::UpdateCheckKind::userInitiated); }
    bool automaticallyChecksForUpdates() const override { return m_script.automaticallyChecks; }
    void setAutomaticallyChecksForUpdates(bool enabled) override { m_script.automaticallyChecks = enabled; }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return m_script.lastCheck; }

    // Runs a check of `kind` the way the framework would: ask the delegate, then check.
    std::optional<host::UpdateCheckRefusal> runCheck(host::UpdateCheckKind kind)
    {
        std::optional<host::UpdateCheckRefusal> refusal = m_delegate.mayPerformCheck(kind);
        if (refusal) {
            refusals.push_back(*refusal);
        } else {
            checks.push_back(kind);
            m_script.lastCheck = QDateTime::fromMSecsSinceEpoch(1'750'000'000'123);
        }
        return refusal;
    }

    // An update was installed: relaunch now unless the delegate postpones it.
    bool installAndRelaunch()
    {
        const bool postponed = m_delegate.shouldPostponeRelaunch([this] { ++relaunches; });
        if (!postponed)
            ++relaunches;
        return postponed;
    }

    int startCalls = 0;
    int relaunches = 0;
    std::vector<host::UpdateCheckKind> checks;
    std::vector<host::UpdateCheckRefusal> refusals;

private:
    host::UpdateFrameworkDelegate& m_delegate;
    Script m_script;
};

} // namespace corvane::test
