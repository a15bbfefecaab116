/*
 * Lists the kit's locales, gives their language codes and makes their text tables. A table comes
 * either from the coroutine, which marks the locale as loaded on its way, or from the synchronous
 * call, which throws unless that mark is already set. The marks live in a units object that the
 * caller passes in, and process() offers one shared by the whole process.
 */
#include "packages/tovril/src/i18n/locale.h"

#include "packages/tovril/src/i18n/localizations.h"
#include "packages/tovril/src/i18n/translation_table.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace tovril {

const std::array<TovrilLocale, kTovrilLocaleCount>& allTovrilLocales()
{
    static const std::array<TovrilLocale, kTovrilLocaleCount> locales = [] {
        std::array<TovrilLocale, kTovrilLocaleCount> all {};
        // Relies on the enum's values running from 0 without gaps.
        for (std::size_t i = 0; i < kTovrilLocaleCount; ++i)
            all[i] = static_cast<TovrilLocale>(i);
        return all;
    }();
    return locales;
}

QString languageCode(TovrilLocale locale)
{
    return QString::fromLatin1(translationRows()[position(locale)].code);
}

TovrilLocaleNotLoaded::TovrilLocaleNotLoaded(TovrilLocale locale)
    : std::logic_error(QStringLiteral("The kit's texts for \"%1\" are not loaded: build the locale first.")
                           .arg(languageCode(locale))
                           .toStdString())
{
}

TovrilLocaleUnits& TovrilLocaleUnits::process()
{
    static TovrilLocaleUnits units;
    return units;
}

bool TovrilLocaleUnits::isLoaded(TovrilLocale locale) const
{
    // English counts as loaded without any call to load().
    return locale == TovrilLocale::en || m_loaded.test(position(locale));
}

void TovrilLocaleUnits::load(TovrilLocale locale) { m_loaded.set(position(locale)); }

QCoro::Task<std::shared_ptr<const TovrilLocalizationsData>> build(
    TovrilLocale locale, TovrilLocaleUnits& units)
{
    // Only the English table that the delegate makes at once is on the start-up path; a built
    // table reaches its caller a turn later, as one read from elsewhere would.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Runs only after the suspension, so until then buildSync still throws for a locale not loaded
    // before. `units` is held by reference meanwhile and must outlive the wait.
    units.load(locale);
    co_return Internal::makeTovrilLocalizations(locale);
}

std::shared_ptr<const TovrilLocalizationsData> buildSync(TovrilLocale locale, const TovrilLocaleUnits& units)
{
    if (!units.isLoaded(locale))
        throw TovrilLocaleNotLoaded(locale);
    return Internal::makeTovrilLocalizations(locale);
}

} // namespace tovril
