#include "packages/tovril/src/i18n/localizations.h"

#include "packages/tovril/src/foundation/scope.h"

namespace tovril {
namespace {

struct LocalizationsLink {
    std::shared_ptr<const TovrilLocalizationsData> table;
    friend bool operator==(const LocalizationsLink&, const LocalizationsLink&) = default;
};

const std::map<QString, QString>& englishTexts()
{
    static const std::map<QString, QString> texts {
        { QStringLiteral("input.cut"), QStringLiteral("Cut") },
        { QStringLiteral("input.copy"), QStringLiteral("Copy") },
        { QStringLiteral("input.paste"), QStringLiteral("Paste") },
        { QStringLiteral("input.selectAll"), QStringLiteral("Select All") },
    };
    return texts;
}

} // namespace

TovrilLocalizationsData::TovrilLocalizationsData(std::map<QString, QString> texts)
    : m_texts(std::move(texts))
{
}

std::shared_ptr<const TovrilLocalizationsData> TovrilLocalizationsData::english()
{
    static const auto table = std::make_shared<const TovrilLocalizationsData>(englishTexts());
    return table;
}

QString TovrilLocalizationsData::text(const QString& key) const
{
    const auto it = m_texts.find(key);
    if (it != m_texts.end() && !it->second.isEmpty())
        return it->second;
    const auto english = englishTexts().find(key);
    return english != englishTexts().end() ? english->second : QString();
}

const TovrilInputLocalizations& TovrilLocalizationsData::input() const
{
    if (!m_input) {
        m_input = std::make_unique<TovrilInputLocalizations>(TovrilInputLocalizations {
            text(QStringLiteral("input.cut")),
            text(QStringLiteral("input.copy")),
            text(QStringLiteral("input.paste")),
            text(QStringLiteral("input.selectAll")),
        });
    }
    return *m_input;
}

std::shared_ptr<const TovrilLocalizationsData> TovrilLocalizations::of(const QWidget* context)
{
    const LocalizationsLink* link = Scope<LocalizationsLink>::maybeOf(context, false);
    if (link && link->table)
        return link->table;
    // None registered: a fresh English table.
    return std::make_shared<const TovrilLocalizationsData>(englishTexts());
}

void TovrilLocalizations::provide(QWidget* host, std::shared_ptr<const TovrilLocalizationsData> table)
{
    if (auto* scope = Scope<LocalizationsLink>::attached(host)) {
        scope->setValue(LocalizationsLink { std::move(table) });
        return;
    }
    new Scope<LocalizationsLink>(host, LocalizationsLink { std::move(table) });
}

} // namespace tovril
