#pragma once

#include <QHash>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace corvane {

// An environment map that keeps insertion order (children see variables in a stable order)
// and can compare names without regard to letter case, as Windows does. In that mode the
// name inserted first is kept and later assignments under another case update its value.
class EnvMap {
public:
    enum class Keys { CaseSensitive, CaseInsensitive };

    explicit EnvMap(Keys keys = Keys::CaseSensitive);
    EnvMap(std::initializer_list<std::pair<QString, QString>> entries, Keys keys = Keys::CaseSensitive);

    // The running process's environment, in the order the process received it.
    [[nodiscard]] static EnvMap fromProcess(Keys keys = Keys::CaseSensitive);

    [[nodiscard]] bool caseInsensitive() const { return m_keys == Keys::CaseInsensitive; }
    [[nodiscard]] bool contains(const QString& name) const { return m_index.contains(indexKey(name)); }
    [[nodiscard]] std::optional<QString> value(const QString& name) const;
    [[nodiscard]] QString valueOr(const QString& name, const QString& fallback = {}) const;
    // The stored spelling of a name (differs from `name` only in case-insensitive mode).
    [[nodiscard]] std::optional<QString> storedName(const QString& name) const;
    void set(const QString& name, const QString& value);
    bool remove(const QString& name);
    void clear();

    [[nodiscard]] qsizetype size() const { return m_entries.size(); }
    [[nodiscard]] bool isEmpty() const { return m_entries.isEmpty(); }
    [[nodiscard]] const QList<std::pair<QString, QString>>& entries() const { return m_entries; }
    [[nodiscard]] QStringList names() const;

    // NAME=value texts, in order, as execve wants them.
    [[nodiscard]] QStringList toStringList() const;
    [[nodiscard]] QProcessEnvironment toProcessEnvironment() const;

    // Same entries in the same order (names compared as stored).
    friend bool operator==(const EnvMap& a, const EnvMap& b) { return a.m_entries == b.m_entries; }

private:
    [[nodiscard]] QString indexKey(const QString& name) const;
    void rebuildIndex();

    Keys m_keys;
    QList<std::pair<QString, QString>> m_entries;
    QHash<QString, qsizetype> m_index;
};

} // namespace corvane
