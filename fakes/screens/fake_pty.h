#pragma once

// A program under a pseudo-terminal whose output and end the caller decides: the publish
// dialog's scenes and tests show a run in any phase without starting a process.

#include "app/cloud/cloud_publish_run.h"
#include "app/cloud/pty_process.h"
#include "packages/termwell/lib/flow_control.h"

#include <QCoreApplication>

#include <memory>
#include <optional>

namespace corvane::test {

class ScriptedPty final : public PtyProcess {
public:
    // Prints `output`; ends with `exitCode` at once when given, else runs until killed (or, when
    // `endsOnInterrupt`, interrupted).
    ScriptedPty(QByteArray output, std::optional<int> exitCode, bool endsOnInterrupt)
        : m_output(std::make_shared<termwell::OutputFlowController>(
            termwell::OutputFlowController::Hooks { [](std::uint64_t) {}, [] {}, [] {} }))
        , m_endsOnInterrupt(endsOnInterrupt)
    {
        if (!output.isEmpty())
            m_output->addNativeOutput(output);
        if (exitCode)
            end(*exitCode);
    }

    [[nodiscard]] std::int64_t pid() override { return QCoreApplication::applicationPid(); }
    [[nodiscard]] termwell::PtyOutput& output() override { return *m_output; }
    [[nodiscard]] QCoro::Task<int> done() override
    {
        const Completer<int> result = m_exit;
        co_return co_await result;
    }
    void write(QByteArrayView) override { }
    void resize(int, int) override { }
    void kill() override { end(-9); }
    void interrupt() override
    {
        if (m_endsOnInterrupt)
            end(-2);
    }
    QCoro::Task<> close() override { co_return; }

private:
    void end(int code)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_output->handleNativeClosed();
        m_exit.complete(code);
    }

    std::shared_ptr<termwell::OutputFlowController> m_output;
    Completer<int> m_exit;
    bool m_endsOnInterrupt;
    bool m_ended = false;
};

// A run over a scripted program in `serverFolder` (where a success looks for the project id).
inline std::shared_ptr<CloudPublishRun> scriptedRun(
    QString serverFolder, QByteArray output, std::optional<int> exitCode, bool endsOnInterrupt = false)
{
    auto run = std::make_shared<CloudPublishRun>(
        [serverFolder]() -> QCoro::Task<CloudPublishCommand> {
            co_return CloudPublishCommand { QStringLiteral("/opt/vellmarch"),
                { QStringLiteral("cloud"), QStringLiteral("launch") }, serverFolder, EnvMap {} };
        },
        [output, exitCode, endsOnInterrupt](PtyStartRequest) -> QCoro::Task<std::unique_ptr<PtyProcess>> {
            co_return std::make_unique<ScriptedPty>(output, exitCode, endsOnInterrupt);
        });
    // A scripted program leaves nothing behind to stop.
    run->stopProcessTree = [](std::int64_t) {};
    return run;
}

} // namespace corvane::test
