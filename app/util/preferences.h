#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace corvane {

// The persistent key-value store of user choices. A value stored with another type reads as
// absent, so a hand-edited or stale setting never breaks start-up. Writes are saved at once and
// throw when they could not be.
class Preferences {
public:
    virtual ~Preferences() = default;

    [[nodiscard]] virtual std::optional<QString> getString(const QString& key) const = 0;
    [[nodiscard]] virtual std::optional<QStringList> getStringList(const QString& key) const = 0;
    [[nodiscard]] virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void remove(const QString& key) = 0;
    // Removes every key; a store that cannot list its keys refuses.
    virtual void clear();

    // QSettings under the application's name, unless a test installed another store.
    [[nodiscard]] static std::shared_ptr<Preferences> shared();
    static void setShared(std::shared_ptr<Preferences> preferences);
};

// QSettings in the user's configuration folder ("App Corvane"). A write that cannot be saved
// throws a Failure naming the file; a settings file that is not a regular file (a pipe, a
// device) is never read: it reads as empty and every write fails.
class SettingsPreferences final : public Preferences {
public:
    // An empty file name means the default location for the application.
    explicit SettingsPreferences(QString fileName = QString());
    ~SettingsPreferences() override;

    [[nodiscard]] std::optional<QString> getString(const QString& key) const override;
    [[nodiscard]] std::optional<QStringList> getStringList(const QString& key) const override;
    [[nodiscard]] std::optional<bool> getBool(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void setStringList(const QString& key, const QStringList& value) override;
    void setBool(const QString& key, bool value) override;
    void remove(const QString& key) override;
    void clear() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class MemoryPreferences final : public Preferences {
public:
    [[nodiscard]] std::optional<QString> getString(const QString& key) const override;
    [[nodiscard]] std::optional<QStringList> getStringList(const QString& key) const override;
    [[nodiscard]] std::optional<bool> getBool(const QString& key) const override;
    void setString(const QString& key, const QString& value) override { m_values.insert(key, value); }
    void setStringList(const QString& key, const QStringList& value) override { m_values.insert(key, value); }
    void setBool(const QString& key, bool value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }
    void clear() override { m_values.clear(); }
    // Stores any value as it is, for tests of wrongly typed settings.
    void setRaw(const QString& key, const QVariant& value) { m_values.insert(key, value); }

private:
    QHash<QString, QVariant> m_values;
};

} // namespace corvane
