/*
 * Hands out the kit's texts for one locale and finds the table in force for a widget. A table
 * holds no texts of its own: it points at its locale's row and at the English row of the shared
 * translation table, and a lookup tries the first, then the second. Tables reach widgets through a
 * Scope attached to a host widget, and a widget without one above it gets a new English table.
 */
#include "packages/tovril/src/i18n/localizations.h"

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/i18n/translation_table.h"

#include <cstring>

namespace tovril {
namespace {

struct LocalizationsLink {
    std::shared_ptr<const TovrilLocalizationsData> table;
    // Tables compare by pointer here, so two separately built tables of one locale count as
    // different.
    friend bool operator==(const LocalizationsLink&, const LocalizationsLink&) = default;
};

// The row's text for `key`, compared with the keys in key order; none where the row has no text.
const char* cell(const TranslationRow& row, const QString& key)
{
    const QByteArray wanted = key.toUtf8();
    for (std::size_t i = 0; i < kTranslationKeyCount; ++i) {
        if (std::strcmp(kTranslationKeys[i], wanted.constData()) == 0)
            return row.cells[i];
    }
    return nullptr;
}

} // namespace

std::shared_ptr<const TovrilLocalizationsData> Internal::makeTovrilLocalizations(TovrilLocale locale)
{
    // The private constructor is open to this friend but not to make_shared, hence the plain new.
    return std::shared_ptr<const TovrilLocalizationsData>(new TovrilLocalizationsData(locale));
}

TovrilLocalizationsData::TovrilLocalizationsData(TovrilLocale locale)
    : m_locale(locale)
    , m_row(&translationRows()[position(locale)])
    , m_english(&translationRows()[position(TovrilLocale::en)])
{
}

std::shared_ptr<const TovrilLocalizationsData> TovrilLocalizationsData::english()
{
    return Internal::makeTovrilLocalizations(TovrilLocale::en);
}

std::optional<QString> TovrilLocalizationsData::operator[](const QString& key) const
{
    const char* text = cell(*m_row, key);
    // In a German table "empty.title" has no text of its own and is found here; an English table
    // is not searched twice.
    if (!text && m_row != m_english)
        text = cell(*m_english, key);
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

const TovrilInputLocalizations& TovrilLocalizationsData::input() const
{
    if (!m_input) {
        // Every row has the four input texts.
        auto text = [this](const char* key) { return (*this)[QString::fromLatin1(key)].value_or(QString()); };
        m_input = std::make_unique<TovrilInputLocalizations>(TovrilInputLocalizations {
            text("input.cut"),
            text("input.copy"),
            text("input.paste"),
            text("input.selectAll"),
        });
    }
    // The reference points into the table, so the caller must keep the table alive while using it.
    return *m_input;
}

std::shared_ptr<const TovrilLocalizationsData> TovrilLocalizations::of(const QWidget* context)
{
    const LocalizationsLink* link = Scope<LocalizationsLink>::maybeOf(context, false);
    if (link && link->table)
        return link->table;
    // None registered: a fresh English table, the caller's own.
    return TovrilLocalizationsData::english();
}

void TovrilLocalizations::provide(QWidget* host, std::shared_ptr<const TovrilLocalizationsData> table)
{
    // Registering again on the same host replaces the value in its scope instead of adding a
    // second scope.
    if (auto* scope = Scope<LocalizationsLink>::attached(host)) {
        scope->setValue(LocalizationsLink { std::move(table) });
        return;
    }
    new Scope<LocalizationsLink>(host, LocalizationsLink { std::move(table) });
}

} // namespace tovril
