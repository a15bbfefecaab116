#pragma once

#include "app/platform/host_platform.h"
#include "app/util/env_map.h"
#include "app/util/json.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

namespace corvane {

// The agent program's credentials file. Only its top-level keys, the ids of the providers the
// user has signed in to, are ever used; the values hold secrets and are never read out, shown,
// logged or sent.
class OpenCodeAuthStore {
public:
    // HOME (else USERPROFILE, else ".") joined with .local/share/opencode/auth.json.
    [[nodiscard]] static QString defaultPath(
        const EnvMap& environment = EnvMap::fromProcess(), const HostPlatform& host = currentHost());

    explicit OpenCodeAuthStore(QString path = defaultPath())
        : m_path(std::move(path))
    {
    }

    [[nodiscard]] const QString& path() const { return m_path; }

    // The file's top-level object; an empty one when the file is missing, unreadable or not
    // a JSON object.
    QCoro::Task<Json> readAll() const;
    QCoro::Task<QSet<QString>> connectedProviderIds() const;

private:
    QString m_path;
};

} // namespace corvane
