#include "app/util/preferences.h"

#include "app/util/atomic_file.h"
#include "app/util/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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

// The INI text QSettings reads back as the values it was given, for the kinds of value this store
// keeps (text, lists of text, booleans, and the empty value an empty list reads as). Every text
// is quoted, so separators, comment marks and outer spaces inside it stay text.
class IniText {
public:
    // False when a value is of a kind this text cannot hold.
    bool add(const QString& key, const QVariant& value)
    {
        QByteArray line = escapedKey(key) + '=';
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            line += "@Invalid()";
            break;
        case QMetaType::Bool:
            line += value.toBool() ? "true" : "false";
            break;
        case QMetaType::QString:
            appendQuoted(value.toString(), line);
            break;
        case QMetaType::QStringList: {
            const QStringList items = value.toStringList();
            if (items.isEmpty())
                line += "@Invalid()";
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (i > 0)
                    line += ", ";
                appendQuoted(items[i], line);
            }
            break;
        }
        default:
            return false;
        }
        m_lines += line + '\n';
        return true;
    }

    [[nodiscard]] QByteArray text() const { return "[General]\n" + m_lines; }

private:
    static QByteArray escapedKey(const QString& key)
    {
        QByteArray out;
        for (const QChar c : key) {
            const char16_t ch = c.unicode();
            if (ch == u'/')
                out += '\\';
            else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')
                || ch == u'_' || ch == u'-' || ch == u'.')
                out += char(ch);
            else if (ch <= 0xFF)
                out += '%' + QByteArray::number(ch, 16).toUpper().rightJustified(2, '0');
            else
                out += "%U" + QByteArray::number(ch, 16).toUpper().rightJustified(4, '0');
        }
        return out;
    }

    static void appendQuoted(const QString& text, QByteArray& out)
    {
        // A text starting with @ would read as a typed value; QSettings marks it with a second @.
        const QString value = text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
        QString escaped;
        escaped.reserve(value.size() + 2);
        escaped += QLatin1Char('"');
        // A hex escape takes every hex digit after it, so a digit right after one is escaped too.
        bool escapeHexDigit = false;
        for (const QChar c : value) {
            const char16_t ch = c.unicode();
            const bool hexDigit
                = (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
            if (escapeHexDigit && hexDigit) {
                escaped += QStringLiteral("\\x") + QString::number(ch, 16);
                continue;
            }
            escapeHexDigit = false;
            if (ch == u'"' || ch == u'\\') {
                escaped += QLatin1Char('\\');
                escaped += c;
            } else if (ch == u'\n') {
                escaped += QStringLiteral("\\n");
            } else if (ch == u'\t') {
                escaped += QStringLiteral("\\t");
            } else if (ch == u'\r') {
                escaped += QStringLiteral("\\r");
            } else if (ch < 0x20 || ch == 0x7F) {
                escaped += QStringLiteral("\\x") + QString::number(ch, 16);
                escapeHexDigit = true;
            } else {
                escaped += c;
            }
        }
        escaped += QLatin1Char('"');
        // Qt reads the file as UTF-8.
        out += escaped.toUtf8();
    }

    QByteArray m_lines;
};

} // namespace

// One change to the stored values: a key set or removed, or every key removed.
struct SettingsChange {
    std::optional<QString> key; // none: every key
    std::optional<QVariant> value; // none: removed
};

struct SettingsPreferences::Impl {
    QString fileName;
    // The platform's own place for the application's settings (no file name of ours).
    bool platformDefault = false;
    // None while the file is unusable: reads find nothing and writes fail.
    std::unique_ptr<QSettings> settings;
    // The values as last read or saved; reads come from here when the file is ours to write.
    std::optional<QVariantMap> values;

    std::unique_ptr<QSettings> open() const
    {
        if (platformDefault)
            return std::make_unique<QSettings>(QStringLiteral("App Corvane"), QStringLiteral("App Corvane"));
        return std::make_unique<QSettings>(fileName, QSettings::IniFormat);
    }

    // Every value in the file as QSettings reads it. The instance is only read, so it never
    // writes the file itself.
    QVariantMap read() const
    {
        QVariantMap map;
        const std::unique_ptr<QSettings> reader = open();
        const QStringList keys = reader->allKeys();
        for (const QString& key : keys)
            map.insert(key, reader->value(key));
        return map;
    }

    QVariant value(const QString& key) const
    {
        if (!settings)
            return {};
        if (values)
            return values->value(key);
        return settings->value(key);
    }

    // Applies `change` and saves at once; a change that cannot be saved fails with the reason.
    void save(const SettingsChange& change)
    {
        if (const std::optional<QString> unusable = unusableSettingsFile(fileName)) {
            settings.reset();
            throw Failure(*unusable);
        }
        if (!settings)
            throw Failure(QStringLiteral("The settings file %1 could not be opened.").arg(fileName));
        if (!platformDefault && replaceFile(change))
            return;
        values.reset();
        if (!change.key)
            settings->clear();
        else if (change.value)
            settings->setValue(*change.key, *change.value);
        else
            settings->remove(*change.key);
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
        if (settings->status() != QSettings::NoError)
            throw cannotWrite();
    }

    [[nodiscard]] Failure cannotWrite() const
    {
        return Failure(
            QStringLiteral("Could not save the settings to %1: the file or its folder cannot be written.")
                .arg(fileName));
    }

    // Saves by writing the whole file anew beside the old one and putting it in its place, so a
    // crash midway leaves the old file. The new file is not flushed to the disk first, as
    // QSettings does on every save: a choice such as the theme is worth no wait for the disk.
    // False, with nothing written, when a value is of a kind only QSettings can write.
    bool replaceFile(const SettingsChange& change)
    {
        // What the file holds now (another running copy of the program may have saved since),
        // with the change applied; text the format cannot read is dropped with it.
        QVariantMap next = read();
        if (!change.key)
            next.clear();
        else if (change.value)
            next.insert(*change.key, *change.value);
        else
            next.remove(*change.key);
        // A key also names the group of the keys below it.
        if (change.key && !change.value) {
            const QString group = *change.key + QLatin1Char('/');
            for (auto it = next.begin(); it != next.end();)
                it = it.key().startsWith(group) ? next.erase(it) : std::next(it);
        }
        IniText text;
        for (auto it = next.cbegin(); it != next.cend(); ++it) {
            if (!text.add(it.key(), it.value()))
                return false;
        }
        if (!QDir().mkpath(QFileInfo(fileName).absolutePath())
            || writeFileAtomically(fileName, text.text(), FileFlush::none))
            throw cannotWrite();
        values = std::move(next);
        return true;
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

void SettingsPreferences::setString(const QString& key, const QString& value) { d->save({ key, value }); }

void SettingsPreferences::setStringList(const QString& key, const QStringList& value)
{
    d->save({ key, value });
}

void SettingsPreferences::setBool(const QString& key, bool value) { d->save({ key, value }); }

void SettingsPreferences::remove(const QString& key) { d->save({ key, std::nullopt }); }

void SettingsPreferences::clear() { d->save({ std::nullopt, std::nullopt }); }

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
