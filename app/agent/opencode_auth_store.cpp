/*
 * Reads the top-level JSON object of a credentials file and can reduce it to the set of its keys.
 * Both readers load the file afresh on each call, so nothing is cached between them.
 */
#include "app/agent/opencode_auth_store.h"

#include <QFile>

namespace corvane {

namespace {

// A credentials file is a few hundred bytes; anything this large is not one.
constexpr qint64 kMaxAuthFileBytes = 4 * 1024 * 1024;

Json readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxAuthFileBytes)
        return Json::object();
    // The read has the same cap as the size check, so a file that grows in between still can't
    // load more.
    const std::optional<Json> value = parseJson(file.read(kMaxAuthFileBytes));
    if (!value || !value->is_object())
        return Json::object();
    return *value;
}

} // namespace

QString OpenCodeAuthStore::defaultPath(const EnvMap& environment, const HostPlatform& host)
{
    QString home = environment.value(QStringLiteral("HOME")).value_or(QString());
    if (home.isEmpty())
        home = environment.value(QStringLiteral("USERPROFILE")).value_or(QString());
    if (home.isEmpty())
        home = QStringLiteral(".");
    return host.path().join(home, QStringLiteral(".local"), QStringLiteral("share"),
        QStringLiteral("opencode"), QStringLiteral("auth.json"));
}

QCoro::Task<Json> OpenCodeAuthStore::readAll() const { co_return readObject(m_path); }

QCoro::Task<QSet<QString>> OpenCodeAuthStore::connectedProviderIds() const
{
    QSet<QString> ids;
    // Kept in a named local because items() refers to it throughout the loop.
    const Json object = readObject(m_path);
    for (const auto& [key, value] : object.items())
        ids.insert(QString::fromStdString(key));
    co_return ids;
}

} // namespace corvane
