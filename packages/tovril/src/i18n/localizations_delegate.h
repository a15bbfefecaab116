#pragma once

// Chooses and loads the kit's table for a requested locale. A request names a language, and
// may name a script and a country; deprecated codes count as their preferred ones ("iw" is
// Hebrew), the kit's locale is found by language alone, and a language the kit does not have
// is served in English.

#include "packages/tovril/src/i18n/localizations.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QString>

#include <memory>

namespace tovril {

// A requested locale, its codes as given.
struct TovrilLocaleRequest {
    QString languageCode;
    QString scriptCode {};
    QString countryCode {};

    [[nodiscard]] static TovrilLocaleRequest fromQLocale(const QLocale& locale);

    // The codes with a deprecated code replaced by its preferred value ("in" → "id", "BU" → "MM").
    [[nodiscard]] QString canonicalLanguageCode() const;
    [[nodiscard]] QString canonicalCountryCode() const;

    friend bool operator==(const TovrilLocaleRequest&, const TovrilLocaleRequest&) = default;
};

// The kit's localisation delegate: a constant without state.
class GlobalTovrilLocalizations {
public:
    // Every request is served, English being the fallback.
    [[nodiscard]] bool isSupported(const TovrilLocaleRequest&) const { return true; }
    // The kit's locale for a request: the first whose language code equals the request's
    // canonical one (exactly, letter case included), else English.
    [[nodiscard]] TovrilLocale resolve(const TovrilLocaleRequest& request) const;
    // The resolved locale's table. English is complete when this returns (the task never
    // suspends), so an application starting in English shows its texts at once; other locales
    // arrive on a later turn of the event loop.
    QCoro::Task<std::shared_ptr<const TovrilLocalizationsData>> load(
        TovrilLocaleRequest request, TovrilLocaleUnits& units = TovrilLocaleUnits::process()) const;
    // A table once loaded stays while the locale stays the same.
    [[nodiscard]] bool shouldReload(const GlobalTovrilLocalizations&) const { return false; }
};

} // namespace tovril
