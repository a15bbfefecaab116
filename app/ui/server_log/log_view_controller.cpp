/*
 * Keeps the log pane's visibility, tab and level, and tells listeners when one of them changes.
 * The setters compare first, then store, then notify, so a listener that reads the getters sees
 * the new state, and one that sets the same value again causes no further notification.
 */
#include "app/ui/server_log/log_view_controller.h"

namespace corvane {

QString LogTab::appId() const
{
    const auto* app = std::get_if<AppLogSource>(&source);
    return app ? app->appId : QString();
}

// Only the source goes into the hash, just as only the source decides equality, so equal tabs have
// equal hashes.
size_t qHash(const LogTab& tab, size_t seed) { return qHash(tab.source, seed); }

QString logLevelFilterLabel(LogLevelFilter filter)
{
    switch (filter) {
    case LogLevelFilter::debug:
        return QStringLiteral("Debug");
    case LogLevelFilter::info:
        return QStringLiteral("Info");
    case LogLevelFilter::warning:
        return QStringLiteral("Warning");
    case LogLevelFilter::error:
        return QStringLiteral("Error");
    }
    return {};
}

RunnerLogLevel minimumRunnerLevel(LogLevelFilter filter)
{
    switch (filter) {
    case LogLevelFilter::debug:
        return RunnerLogLevel::debug;
    case LogLevelFilter::info:
        return RunnerLogLevel::info;
    case LogLevelFilter::warning:
        return RunnerLogLevel::warning;
    case LogLevelFilter::error:
        return RunnerLogLevel::error;
    }
    // Reached only with a value outside the enumerators, such as one cast from an int.
    return RunnerLogLevel::debug;
}

LogViewController::LogViewController(QObject* parent)
    : ChangeNotifier(parent)
{
}

void LogViewController::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    notifyListeners();
}

void LogViewController::setTab(const LogTab& tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    notifyListeners();
}

void LogViewController::setLevel(LogLevelFilter level)
{
    if (m_level == level)
        return;
    m_level = level;
    notifyListeners();
}

void LogViewController::show(const LogSource& source)
{
    const LogTab tab { source };
    // The right tab in a hidden pane still has to be shown, so both must match to skip.
    if (m_tab == tab && m_visible)
        return;
    m_tab = tab;
    m_visible = true;
    notifyListeners();
}

bool LogViewController::toggleVisible()
{
    m_visible = !m_visible;
    notifyListeners();
    return m_visible;
}

void LogViewController::projectOpened() { setVisible(false); }

} // namespace corvane
