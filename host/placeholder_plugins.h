#pragma once

#include "embedder/plugin_registry.h"

#include <QString>

namespace corvane::host {

// Holds a plug-in's place in the registration order until its native half is built: it serves
// no channel, so calls to it get the not-implemented reply.
class PlaceholderPlugin final : public embedder::Plugin {
public:
    explicit PlaceholderPlugin(QString name)
        : m_name(std::move(name))
    {
    }
    [[nodiscard]] const QString& name() const { return m_name; }

private:
    QString m_name;
};

} // namespace corvane::host
