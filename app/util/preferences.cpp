#include "app/util/preferences.h"

#include "app/util/failure.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <functional>
#include <stdexcept>
#include <sys/stat.h>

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
        return QStringList { value.toString() };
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

namespace {

// Where QSettings keeps the application's own settings on this platform.
QString defaultSettingsFile()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/App Corvane/App Corvane.conf");
#else
    return QString();
#endif
}

// Why the settings file cannot be used at all, or none. QSettings reads the file when it is made
// and again before it writes, and a pipe or a device there would hold the program up for good.
std::optional<QString> unusableSettingsFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return std::nullopt;
    return QStringLiteral("The settings file %1 is not a regular file.").arg(path);
}

} // namespace

struct SettingsPreferences::Impl {
    QString fileName;
    // The platform's own place for the application's settings (no file name of ours).
    bool platformDefault = false;
    // None while the file is unusable: reads find nothing and writes fail.
    std::unique_ptr<QSettings> settings;

    std::unique_ptr<QSettings> open() const
    {
        if (platformDefault)
            return std::make_unique<QSettings>(QStringLiteral("App Corvane"), QStringLiteral("App Corvane"));
        return std::make_unique<QSettings>(fileName, QSettings::IniFormat);
    }

    QVariant value(const QString& key) const
    {
        if (!settings)
            return {};
        return settings->value(key);
    }

    // Runs `change` and saves at once; a change that cannot be saved fails with the reason.
    void save(const std::function<void(QSettings&)>& change)
    {
        if (const std::optional<QString> unusable = unusableSettingsFile(fileName)) {
            settings.reset();
            throw Failure(*unusable);
        }
        if (!settings)
            throw Failure(QStringLiteral("The settings file %1 could not be opened.").arg(fileName));
        change(*settings);
        settings->sync();
        if (settings->status() == QSettings::FormatError) {
            // The file held text the format cannot read when it was first read. QSettings goes on
            // reporting that after it has written the file anew, so a fresh reading tells whether
            // this save took.
            std::unique_ptr<QSettings> fresh = open();
            if (fresh->status() == QSettings::NoError) {
                settings = std::move(fresh);
                return;
            }
        }
        if (settings->status() != QSettings::NoError) {
            throw Failure(
                QStringLiteral("Could not save the settings to %1: the file or its folder cannot be written.")
                    .arg(settings->fileName()));
        }
    }
};

SettingsPreferences::SettingsPreferences(QString fileName)
    : d(std::make_unique<Impl>())
{
    d->fileName = fileName.isEmpty() ? defaultSettingsFile() : fileName;
    if (unusableSettingsFile(d->fileName))
        return;
    d->platformDefault = fileName.isEmpty() && d->fileName.isEmpty();
    d->settings = d->open();
    d->fileName = d->settings->fileName();
}

SettingsPreferences::~SettingsPreferences() = default;

std::optional<QString> SettingsPreferences::getString(const QString& key) const
{
    return stringFrom(d->value(key));
}

std::optional<QStringList> SettingsPreferences::getStringList(const QString& key) const
{
    return stringListFrom(d->value(key));
}

std::optional<bool> SettingsPreferences::getBool(const QString& key) const { return boolFrom(d->value(key)); }

void SettingsPreferences::setString(const QString& key, const QString& value)
{
    d->save([&](QSettings& settings) { settings.setValue(key, value); });
}

void SettingsPreferences::setStringList(const QString& key, const QStringList& value)
{
    d->save([&](QSettings& settings) { settings.setValue(key, value); });
}

void SettingsPreferences::setBool(const QString& key, bool value)
{
    d->save([&](QSettings& settings) { settings.setValue(key, value); });
}

void SettingsPreferences::remove(const QString& key)
{
    d->save([&](QSettings& settings) { settings.remove(key); });
}

void SettingsPreferences::clear()
{
    d->save([](QSettings& settings) { settings.clear(); });
}

void Preferences::clear() { throw std::logic_error("this preferences store cannot be cleared"); }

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
