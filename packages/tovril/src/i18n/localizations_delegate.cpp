/*
 * Turns a requested locale into one of the kit's locales and delivers its table. The request's
 * language code is first brought to its preferred form through a replacement table, then looked up
 * among the kit's locales in their declared order, and a miss ends in English. Loading builds on
 * that choice: English is built on the spot, while another locale goes through the asynchronous
 * build, which also loads its texts for later synchronous builds.
 */
#include "packages/tovril/src/i18n/localizations_delegate.h"

#include <algorithm>
#include <utility>

namespace tovril {
namespace {

// Deprecated codes with their preferred values, as the IANA Language Subtag Registry lists them.
constexpr std::pair<const char*, const char*> kDeprecatedLanguages[] = {
    { "in", "id" },
    { "iw", "he" },
    { "ji", "yi" },
    { "jw", "jv" },
    { "mo", "ro" },
    { "aam", "aas" },
    { "adp", "dz" },
    { "aue", "ktz" },
    { "ayx", "nun" },
    { "bgm", "bcg" },
    { "bjd", "drl" },
    { "ccq", "rki" },
    { "cjr", "mom" },
    { "cka", "cmr" },
    { "cmk", "xch" },
    { "coy", "pij" },
    { "cqu", "quh" },
    { "drh", "khk" },
    { "drw", "prs" },
    { "gav", "dev" },
    { "gfx", "vaj" },
    { "ggn", "gvr" },
    { "gti", "nyc" },
    { "guv", "duz" },
    { "hrr", "jal" },
    { "ibi", "opa" },
    { "ilw", "gal" },
    { "jeg", "oyb" },
    { "kgc", "tdf" },
    { "kgh", "kml" },
    { "koj", "kwv" },
    { "krm", "bmf" },
    { "ktr", "dtp" },
    { "kvs", "gdj" },
    { "kwq", "yam" },
    { "kxe", "tvd" },
    { "kzj", "dtp" },
    { "kzt", "dtp" },
    { "lii", "raq" },
    { "lmm", "rmx" },
    { "meg", "cir" },
    { "mst", "mry" },
    { "mwj", "vaj" },
    { "myt", "mry" },
    { "nad", "xny" },
    { "ncp", "kdz" },
    { "nnx", "ngv" },
    { "nts", "pij" },
    { "oun", "vaj" },
    { "pcr", "adx" },
    { "pmc", "huw" },
    { "pmu", "phr" },
    { "ppa", "bfy" },
    { "ppr", "lcq" },
    { "pry", "prt" },
    { "puz", "pub" },
    { "sca", "hle" },
    { "skk", "oyb" },
    { "tdu", "dtp" },
    { "thc", "tpo" },
    { "thx", "oyb" },
    { "tie", "ras" },
    { "tkk", "twm" },
    { "tlw", "weo" },
    { "tmp", "tyj" },
    { "tne", "kak" },
    { "tnf", "prs" },
    { "tsf", "taj" },
    { "uok", "ema" },
    { "xba", "cax" },
    { "xia", "acn" },
    { "xkh", "waw" },
    { "xsj", "suj" },
    { "ybd", "rki" },
    { "yma", "lrr" },
    { "ymt", "mtm" },
    { "yos", "zom" },
    { "yuu", "yug" },
};

constexpr std::pair<const char*, const char*> kDeprecatedRegions[] = {
    { "BU", "MM" },
    { "DD", "DE" },
    { "FX", "FR" },
    { "TP", "TL" },
    { "YD", "YE" },
    { "ZR", "CD" },
};

// N is deduced from the array, so one function serves both tables. The comparison is exact and the
// scan stops at the first match. The replacement is not looked up again, so an entry must name its
// final value. A code outside the table, an empty one included, comes back unchanged.
template <std::size_t N>
QString preferred(const QString& code, const std::pair<const char*, const char*> (&table)[N])
{
    for (const auto& [deprecated, replacement] : table) {
        if (code == QLatin1String(deprecated))
            return QString::fromLatin1(replacement);
    }
    return code;
}

} // namespace

TovrilLocaleRequest TovrilLocaleRequest::fromQLocale(const QLocale& locale)
{
    // The C locale yields the code "C", which matches no kit locale and so resolves to English.
    TovrilLocaleRequest request { QLocale::languageToCode(locale.language()) };
    // Qt fills in the usual script and country of a language given alone; the codes say what the
    // locale is, whichever way it was named.
    if (locale.script() != QLocale::AnyScript)
        request.scriptCode = QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        request.countryCode = QLocale::territoryToCode(locale.territory());
    return request;
}

QString TovrilLocaleRequest::canonicalLanguageCode() const
{
    return preferred(languageCode, kDeprecatedLanguages);
}

QString TovrilLocaleRequest::canonicalCountryCode() const
{
    return preferred(countryCode, kDeprecatedRegions);
}

TovrilLocale GlobalTovrilLocalizations::resolve(const TovrilLocaleRequest& request) const
{
    // The kit's locales carry no country, so a country narrows nothing: the first locale of the
    // language serves with or without one, and the script plays no part.
    const QString language = request.canonicalLanguageCode();
    const auto& all = allTovrilLocales();
    // By now "mo" has become "ro" and finds its locale; "ji" has become "yi", which the kit lacks,
    // so the search runs to the end and English is returned.
    const auto found = std::find_if(
        all.begin(), all.end(), [&](TovrilLocale locale) { return languageCode(locale) == language; });
    return found != all.end() ? *found : TovrilLocale::en;
}

// The request is taken by value so that the coroutine keeps its own copy while suspended; units is
// held by reference and must outlive the task.
QCoro::Task<std::shared_ptr<const TovrilLocalizationsData>> GlobalTovrilLocalizations::load(
    TovrilLocaleRequest request, TovrilLocaleUnits& units) const
{
    const TovrilLocale locale = resolve(request);
    // build would deliver even English on a later turn, so English takes buildSync, which needs no
    // earlier load for it.
    if (locale == TovrilLocale::en)
        co_return buildSync(TovrilLocale::en, units);
    co_return co_await build(locale, units);
}

} // namespace tovril
