#pragma once

#include "app/util/change_notifier.h"
#include "packages/tovril/src/app/tovril_app.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace corvane {

class Preferences;

// The user's appearance choice (follow the system, light, dark), kept under "theme_mode".
class ThemeController : public ChangeNotifier {
    Q_OBJECT
public:
    using PreferencesProvider = std::function<std::shared_ptr<Preferences>()>;

    // Without a provider, the shared preferences store.
    explicit ThemeController(PreferencesProvider preferences = {}, QObject* parent = nullptr);

    [[nodiscard]] tovril::ThemeMode mode() const { return m_mode; }

    // Reads the stored choice and notifies, also when it did not change. A store that cannot be
    // read leaves the mode at system (written to the debug console): start-up must go on.
    QCoro::Task<> load();
    // Switches at once, notifies, then stores the choice; the same mode again does nothing.
    QCoro::Task<> setMode(tovril::ThemeMode mode);

    // The stored words.
    [[nodiscard]] static QString storedName(tovril::ThemeMode mode);
    [[nodiscard]] static tovril::ThemeMode fromStoredName(const QString& name);

    static inline const QString preferenceKey = QStringLiteral("theme_mode");

private:
    [[nodiscard]] std::shared_ptr<Preferences> preferences() const;

    PreferencesProvider m_preferences;
    tovril::ThemeMode m_mode = tovril::ThemeMode::system;
};

} // namespace corvane
