#pragma once

// The kit's own texts in one locale: the labels of its pickers, of a text input's right-click
// menu, of the keyboard toolbar's done button, and the empty-state, command and pagination
// labels. Texts are found by key ("input.cut"); a table of another locale than English answers
// what it lacks in English. The table in force for a widget is the one registered above it
// (TovrilLocalizations::provide; the application root registers the table of its locale).

#include "packages/tovril/src/i18n/locale.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace tovril {

struct TranslationRow;
class TovrilLocalizationsData;

namespace Internal {
// A new table of the locale; build and buildSync decide whether it may be made.
std::shared_ptr<const TovrilLocalizationsData> makeTovrilLocalizations(TovrilLocale locale);
} // namespace Internal

// The labels of a text input's right-click menu.
struct TovrilInputLocalizations {
    QString cut;
    QString copy;
    QString paste;
    QString selectAll;
    friend bool operator==(const TovrilInputLocalizations&, const TovrilInputLocalizations&) = default;
};

// The texts of one locale. Made by build and buildSync (locale.h); it never changes, apart from
// its input group being made on first use.
class TovrilLocalizationsData {
public:
    // A new English table.
    [[nodiscard]] static std::shared_ptr<const TovrilLocalizationsData> english();

    [[nodiscard]] TovrilLocale locale() const { return m_locale; }
    // The text of `key`: this locale's, else the English one; none for a key no table has.
    [[nodiscard]] std::optional<QString> operator[](const QString& key) const;
    // The input group, made the first time it is read and the same object afterwards.
    [[nodiscard]] const TovrilInputLocalizations& input() const;

private:
    friend std::shared_ptr<const TovrilLocalizationsData> Internal::makeTovrilLocalizations(
        TovrilLocale locale);
    explicit TovrilLocalizationsData(TovrilLocale locale);

    TovrilLocale m_locale;
    const TranslationRow* m_row;
    const TranslationRow* m_english;
    mutable std::unique_ptr<TovrilInputLocalizations> m_input;
};

class TovrilLocalizations {
public:
    // The table registered above `context`, else a new English table; never null.
    [[nodiscard]] static std::shared_ptr<const TovrilLocalizationsData> of(const QWidget* context);
    // Registers `table` for everything below `host`.
    static void provide(QWidget* host, std::shared_ptr<const TovrilLocalizationsData> table);
};

} // namespace tovril
