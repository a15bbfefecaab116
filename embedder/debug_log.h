#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace embedder {

// Diagnostics for developers ("the debug console"): qDebug by default. Callers prefix their
// class name, as in "ToolchainController: ...".
void debugLog(const QString& line);

// Collects debug lines for the lifetime of the object instead of printing them.
class DebugLogCapture {
public:
    DebugLogCapture();
    ~DebugLogCapture();
    DebugLogCapture(const DebugLogCapture&) = delete;
    DebugLogCapture& operator=(const DebugLogCapture&) = delete;

    [[nodiscard]] const QStringList& lines() const { return m_lines; }
    [[nodiscard]] bool contains(const QString& fragment) const;

private:
    QStringList m_lines;
    DebugLogCapture* m_previous;
};

} // namespace embedder
