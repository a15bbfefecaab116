/*
 * Holds environment variables as a list of name and value pairs in insertion order, beside a hash
 * from each name's lookup key to its position in that list. Reads go through the hash to reach the
 * pair, so every change to the list has to leave the hash in step with it. Lookup keys come from
 * indexKey alone, which is what makes the two case modes behave alike everywhere else.
 */
#include "app/util/env_map.h"

extern char** environ;

namespace corvane {

EnvMap::EnvMap(Keys keys)
    : m_keys(keys)
{
}

EnvMap::EnvMap(std::initializer_list<std::pair<QString, QString>> entries, Keys keys)
    : m_keys(keys)
{
    for (const auto& [name, value] : entries)
        set(name, value);
}

EnvMap EnvMap::fromProcess(Keys keys)
{
    EnvMap result(keys);
    for (char** entry = environ; entry && *entry; ++entry) {
        const QString text = QString::fromLocal8Bit(*entry);
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        // Skips an entry with no equals sign or with nothing before it. Only the first sign
        // splits, so "A=b=c" becomes A with the value "b=c".
        if (equals <= 0)
            continue;
        result.set(text.left(equals), text.mid(equals + 1));
    }
    return result;
}

QString EnvMap::indexKey(const QString& name) const { return caseInsensitive() ? name.toUpper() : name; }

std::optional<QString> EnvMap::value(const QString& name) const
{
    const auto it = m_index.constFind(indexKey(name));
    if (it == m_index.constEnd())
        return std::nullopt;
    return m_entries[*it].second;
}

QString EnvMap::valueOr(const QString& name, const QString& fallback) const
{
    return value(name).value_or(fallback);
}

std::optional<QString> EnvMap::storedName(const QString& name) const
{
    const auto it = m_index.constFind(indexKey(name));
    if (it == m_index.constEnd())
        return std::nullopt;
    return m_entries[*it].first;
}

void EnvMap::set(const QString& name, const QString& value)
{
    const QString key = indexKey(name);
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        // Only the value changes; position and spelling stay. Without regard to case, setting Path
        // and then PATH leaves one entry, still named Path.
        m_entries[*it].second = value;
        return;
    }
    // The size before the append is the position the new pair will get, so this has to run first.
    m_index.insert(key, m_entries.size());
    m_entries.append({ name, value });
}

bool EnvMap::remove(const QString& name)
{
    const auto it = m_index.constFind(indexKey(name));
    if (it == m_index.constEnd())
        return false;
    m_entries.removeAt(*it);
    // Every pair after the removed one has moved down by one, so the positions in the hash no
    // longer fit.
    rebuildIndex();
    return true;
}

void EnvMap::clear()
{
    m_entries.clear();
    m_index.clear();
}

void EnvMap::rebuildIndex()
{
    m_index.clear();
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_index.insert(indexKey(m_entries[i].first), i);
}

QStringList EnvMap::names() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        result.append(entry.first);
    return result;
}

QStringList EnvMap::toStringList() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const auto& [name, value] : m_entries)
        result.append(name + QLatin1Char('=') + value);
    return result;
}

QProcessEnvironment EnvMap::toProcessEnvironment() const
{
    QProcessEnvironment result;
    for (const auto& [name, value] : m_entries)
        result.insert(name, value);
    return result;
}

} // namespace corvane
