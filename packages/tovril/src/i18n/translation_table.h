#pragma once

// The kit's texts for every locale, as one table of plain UTF-8 strings. It is data only: the
// tables that the kit hands out (localizations.h) read their cells from it.

#include "packages/tovril/src/i18n/locale.h"

#include <array>
#include <cstddef>

namespace tovril {

// Every key, in key order: the first kTranslatedKeyCount are in every row, the rest in English only.
inline constexpr std::size_t kTranslationKeyCount = 17;
inline constexpr std::size_t kTranslatedKeyCount = 11;
inline constexpr std::array<const char*, kTranslationKeyCount> kTranslationKeys {
    "timePicker.hours",
    "timePicker.minutes",
    "timePicker.seconds",
    "timePicker.period",
    "timePicker.periodPlaceholder",
    "datePicker.selectDate",
    "input.cut",
    "input.copy",
    "input.paste",
    "input.selectAll",
    "keyboardToolbar.done",
    "empty.title",
    "command.noResults",
    "pagination.previous",
    "pagination.next",
    "pagination.morePages",
    "pagination.page",
};

struct TranslationRow {
    // The locale's language code.
    const char* code;
    // The texts by key position; nullptr where the row leaves the key to English.
    std::array<const char*, kTranslationKeyCount> cells;
};

// The rows, in the order of TovrilLocale (English first).
[[nodiscard]] const std::array<TranslationRow, kTovrilLocaleCount>& translationRows();

} // namespace tovril
