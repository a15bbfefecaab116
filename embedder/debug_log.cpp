/*
 * Sends each debug line to the innermost live capture, or to qDebug() when there is none. Captures
 * nest by remembering their predecessor, so they must be destroyed in reverse order of creation.
 */
#include "embedder/debug_log.h"

#include <QDebug>

namespace embedder {

namespace {
DebugLogCapture* g_capture = nullptr;
QStringList* g_captureLines = nullptr;
} // namespace

void debugLog(const QString& line)
{
    if (g_captureLines) {
        g_captureLines->append(line);
        return;
    }
    qDebug().noquote() << line;
}

DebugLogCapture::DebugLogCapture()
    : m_previous(g_capture)
{
    g_capture = this;
    g_captureLines = &m_lines;
}

DebugLogCapture::~DebugLogCapture()
{
    g_capture = m_previous;
    // Null after the outermost capture, which brings printing back.
    g_captureLines = m_previous ? &m_previous->m_lines : nullptr;
}

bool DebugLogCapture::contains(const QString& fragment) const
{
    for (const QString& line : m_lines) {
        if (line.contains(fragment))
            return true;
    }
    return false;
}

} // namespace embedder
