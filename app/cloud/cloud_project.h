#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace corvane {

// The cloud's hosting domain, under which every published project gets its addresses.
inline const QString kCloudHostingDomain = QStringLiteral("vellmarch.cloud");

// Whether `projectId` can be the first label of a host name: lower-case letters, digits and
// inner hyphens, at most 63 characters. The id comes from a file in the user's project (perhaps
// a cloned repository), so anything else could point the addresses at another host.
[[nodiscard]] bool isValidCloudProjectId(const QString& projectId);

// The addresses of a published project.
class CloudProjectLinks {
public:
    // None for an id that is not a valid host label.
    [[nodiscard]] static std::optional<CloudProjectLinks> forProject(
        const QString& projectId, const QString& hostingDomain = kCloudHostingDomain);

    [[nodiscard]] const QString& projectId() const { return m_projectId; }
    // https://<id>.<domain>
    [[nodiscard]] QUrl web() const;
    // https://<id>.api.<domain>
    [[nodiscard]] QUrl api() const;
    // https://<id>.perspexa.<domain>
    [[nodiscard]] QUrl perspexa() const;

    friend bool operator==(const CloudProjectLinks&, const CloudProjectLinks&) = default;

private:
    CloudProjectLinks(QString projectId, QString hostingDomain);
    [[nodiscard]] QUrl address(const QString& infix) const;

    QString m_projectId;
    QString m_hostingDomain;
};

// The cloud project id the framework's tool left in the server package: the first of
// nimbrel.yaml, nimbrel.yml and nimbrel.json that exists, read as YAML (JSON is YAML too), and
// in it the text under project → projectId. None when there is no file, the first one found
// does not hold the id as non-empty text, or it cannot be read or parsed.
[[nodiscard]] std::optional<QString> readCloudProjectId(const QString& serverDirectory);

} // namespace corvane
