#include "app/util/preferences.h"

#include <QSettings>

namespace corvane {

namespace {

std::shared_ptr<Preferences>& sharedSlot()
{
    static std::shared_ptr<Preferences> slot;
    return slot;
}

std::optional<QString> stringFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

std::optional<QStringList> stringListFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    // The INI format reads a one-element list back as a plain string.
    if (value.typeId() == QMetaType::QString)
        return QStringList{value.toString()};
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList result;
        for (const QVariant& item : value.toList()) {
            if (item.typeId() != QMetaType::QString)
                return std::nullopt;
            result.append(item.toString());
        }
        return result;
    }
    return std::nullopt;
}

std::optional<bool> boolFrom(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI format stores booleans as words.
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == QLatin1String("true"))
            return true;
        if (value.toString() == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<Preferences> Preferences::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<SettingsPreferences>();
    return slot;
}

void Preferences::setShared(std::shared_ptr<Preferences> preferences)
{
    sharedSlot() = std::move(preferences);
}

struct SettingsPreferences::Impl {
    std::unique_ptr<QSettings> settings;
};

SettingsPreferences::SettingsPreferences(QString fileName)
    : d(std::make_unique<Impl>())
{
    if (fileName.isEmpty())
        d->settings = std::make_unique<QSettings>(QStringLiteral("App Corvane"), QStringLiteral("App Corvane"));
    else
        d->settings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
}

SettingsPreferences::~SettingsPreferences() = default;

std::optional<QString> SettingsPreferences::getString(const QString& key) const
{
    return stringFrom(d->settings->value(key));
}

std::optional<QStringList> SettingsPreferences::getStringList(const QString& key) const
{
    return stringListFrom(d->settings->value(key));
}

std::optional<bool> SettingsPreferences::getBool(const QString& key) const
{
    return boolFrom(d->settings->value(key));
}

void SettingsPreferences::setString(const QString& key, const QString& value)
{
    d->settings->setValue(key, value);
    d->settings->sync();
}

void SettingsPreferences::setStringList(const QString& key, const QStringList& value)
{
    d->settings->setValue(key, value);
    d->settings->sync();
}

void SettingsPreferences::setBool(const QString& key, bool value)
{
    d->settings->setValue(key, value);
    d->settings->sync();
}

void SettingsPreferences::remove(const QString& key)
{
    d->settings->remove(key);
    d->settings->sync();
}

std::optional<QString> MemoryPreferences::getString(const QString& key) const
{
    return stringFrom(m_values.value(key));
}

std::optional<QStringList> MemoryPreferences::getStringList(const QString& key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    return std::nullopt;
}

std::optional<bool> MemoryPreferences::getBool(const QString& key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}

} // namespace corvane
