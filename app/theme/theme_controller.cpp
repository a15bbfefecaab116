/*
 * Holds the appearance mode in memory and mirrors it as a word in the preferences store. load()
 * replaces the mode with the stored one, so it belongs before setMode(), which changes the mode
 * and tells listeners before it tries to save. Neither coroutine awaits anything, and a missing
 * store or a std::exception from it is logged, not passed to the caller.
 */
#include "app/theme/theme_controller.h"

#include "app/util/debug_log.h"
#include "app/util/preferences.h"

#include <exception>

namespace corvane {

using tovril::ThemeMode;

ThemeController::ThemeController(PreferencesProvider preferences, QObject* parent)
    : ChangeNotifier(parent)
    , m_preferences(std::move(preferences))
{
}

std::shared_ptr<Preferences> ThemeController::preferences() const
{
    return m_preferences ? m_preferences() : Preferences::shared();
}

QString ThemeController::storedName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

// Inverse of storedName for its three words; an empty, unknown or differently cased word gives
// system.
ThemeMode ThemeController::fromStoredName(const QString& name)
{
    if (name == QStringLiteral("light"))
        return ThemeMode::light;
    if (name == QStringLiteral("dark"))
        return ThemeMode::dark;
    return ThemeMode::system;
}

QCoro::Task<> ThemeController::load()
{
    ThemeMode mode = ThemeMode::system;
    try {
        const std::shared_ptr<Preferences> store = preferences();
        if (!store)
            throw std::runtime_error("no preferences store");
        mode = fromStoredName(store->getString(preferenceKey).value_or(QString()));
    } catch (const std::exception& error) {
        debugLog(QStringLiteral("ThemeController: could not read the appearance: ")
            + QString::fromUtf8(error.what()));
    }
    m_mode = mode;
    notifyListeners();
    co_return;
}

QCoro::Task<> ThemeController::setMode(ThemeMode mode)
{
    if (mode == m_mode)
        co_return;
    // Set before notifying, so that a listener calling mode() sees the new value.
    m_mode = mode;
    notifyListeners();
    try {
        const std::shared_ptr<Preferences> store = preferences();
        if (!store)
            throw std::runtime_error("no preferences store");
        store->setString(preferenceKey, storedName(mode));
    } catch (const std::exception& error) {
        // The new look stays for this run.
        debugLog(QStringLiteral("ThemeController: could not save the appearance: ")
            + QString::fromUtf8(error.what()));
    }
    co_return;
}

} // namespace corvane
