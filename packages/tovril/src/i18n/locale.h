#pragma once

// The kit's locales: one per language its texts are written in, tied to no country or script.
// The order is the order in which a requested locale is matched (English first, then by code);
// each value's position selects its row of texts.

#include <QCoro/QCoroTask>
#include <QString>

#include <array>
#include <bitset>
#include <cstddef>
#include <memory>
#include <stdexcept>

namespace tovril {

class TovrilLocalizationsData;

inline constexpr std::size_t kTovrilLocaleCount = 82;

// Named by language code, except where the code is not a C++ name: "is" is `icelandic` and "or"
// is `odia`.
enum class TovrilLocale {
    en,
    af,
    am,
    ar,
    as,
    az,
    be,
    bg,
    bn,
    bo,
    bs,
    ca,
    cs,
    cy,
    da,
    de,
    el,
    es,
    et,
    eu,
    fa,
    fi,
    fil,
    fr,
    ga,
    gl,
    gsw,
    gu,
    he,
    hi,
    hr,
    hu,
    hy,
    id,
    icelandic,
    it,
    ja,
    ka,
    kk,
    km,
    kn,
    ko,
    ky,
    lo,
    lt,
    lv,
    mk,
    ml,
    mn,
    mr,
    ms,
    my,
    nb,
    ne,
    nl,
    no,
    odia,
    pa,
    pl,
    ps,
    pt,
    ro,
    ru,
    si,
    sk,
    sl,
    sq,
    sr,
    sv,
    sw,
    ta,
    te,
    th,
    tl,
    tr,
    ug,
    uk,
    ur,
    uz,
    vi,
    zh,
    zu,
};

// Every value, in order.
[[nodiscard]] const std::array<TovrilLocale, kTovrilLocaleCount>& allTovrilLocales();
[[nodiscard]] constexpr std::size_t position(TovrilLocale locale) { return static_cast<std::size_t>(locale); }
// The ISO 639 code ("is" for `icelandic`, "fil", "gsw").
[[nodiscard]] QString languageCode(TovrilLocale locale);

// Raised by buildSync for a locale whose texts were never loaded.
class TovrilLocaleNotLoaded : public std::logic_error {
public:
    explicit TovrilLocaleNotLoaded(TovrilLocale locale);
};

// Which locales' texts have been loaded. English always is; any other locale is loaded by its
// first build and stays loaded for the life of the set (the process's set, unless a caller keeps
// its own).
class TovrilLocaleUnits {
public:
    [[nodiscard]] static TovrilLocaleUnits& process();

    [[nodiscard]] bool isLoaded(TovrilLocale locale) const;
    // Loading a locale already loaded does nothing.
    void load(TovrilLocale locale);

private:
    std::bitset<kTovrilLocaleCount> m_loaded;
};

// A new table of the locale, always delivered on a later turn of the event loop (English too).
QCoro::Task<std::shared_ptr<const TovrilLocalizationsData>> build(
    TovrilLocale locale, TovrilLocaleUnits& units = TovrilLocaleUnits::process());
// A new table of the locale at once. Other than English, the locale must have been loaded by an
// earlier build, else TovrilLocaleNotLoaded.
[[nodiscard]] std::shared_ptr<const TovrilLocalizationsData> buildSync(
    TovrilLocale locale, const TovrilLocaleUnits& units = TovrilLocaleUnits::process());

} // namespace tovril
