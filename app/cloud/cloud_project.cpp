#include "app/cloud/cloud_project.h"

#include "app/cloud/yaml_module/yaml_module.h"
#include "app/util/debug_log.h"
#include "app/util/file_read.h"
#include "app/util/module_path.h"

#include "embedder/library_entry.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace corvane {

namespace {

// A project file is a few lines; anything this large is not one.
constexpr qint64 kMaxProjectFileBytes = 1024 * 1024;

// A plain (unquoted) YAML scalar that a YAML reader takes for null, a boolean or a number
// rather than for text.
bool isNonTextScalar(const std::string& value)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(~|null|Null|NULL|true|True|TRUE|false|False|FALSE|[-+]?[0-9]+|0x[0-9a-fA-F]+|0o[0-7]+"
        "|[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN))$"));
    return pattern.match(QString::fromStdString(value)).hasMatch();
}

// The reader in the project file module, loaded the first time a project file is read and kept
// for the life of the process; null when the module cannot be loaded (said once in the log).
yaml::ReadProjectId projectIdReader()
{
    static const yaml::ReadProjectId reader = [] {
        const QString name = QStringLiteral("The project file reader");
        const embedder::LibraryEntry loaded
            = embedder::loadLibraryEntry(besideApplicationLibrary(QStringLiteral(CORVANE_YAML_MODULE)),
                yaml::kReadProjectIdName, name, name);
        if (!loaded.entry)
            debugLog(QStringLiteral("Cloud project: ") + loaded.error);
        return reinterpret_cast<yaml::ReadProjectId>(loaded.entry);
    }();
    return reader;
}

std::optional<QString> projectIdIn(const QByteArray& bytes)
{
    const yaml::ReadProjectId read = projectIdReader();
    std::string value;
    bool quoted = false;
    if (!read || !read(bytes.constData(), std::size_t(bytes.size()), &value, &quoted))
        return std::nullopt;
    if (value.empty() || (!quoted && isNonTextScalar(value)))
        return std::nullopt;
    return QString::fromStdString(value);
}

} // namespace

bool isValidCloudProjectId(const QString& projectId)
{
    // Anchored to the very end: "$" alone would also accept an id followed by a line end.
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?")));
    return label.match(projectId).hasMatch();
}

std::optional<CloudProjectLinks> CloudProjectLinks::forProject(
    const QString& projectId, const QString& hostingDomain)
{
    if (!isValidCloudProjectId(projectId))
        return std::nullopt;
    return CloudProjectLinks(projectId, hostingDomain);
}

CloudProjectLinks::CloudProjectLinks(QString projectId, QString hostingDomain)
    : m_projectId(std::move(projectId))
    , m_hostingDomain(std::move(hostingDomain))
{
}

QUrl CloudProjectLinks::web() const { return address(QStringLiteral(".")); }
QUrl CloudProjectLinks::api() const { return address(QStringLiteral(".api.")); }
QUrl CloudProjectLinks::perspexa() const { return address(QStringLiteral(".perspexa.")); }

QUrl CloudProjectLinks::address(const QString& infix) const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(m_projectId + infix + m_hostingDomain);
    return url;
}

std::optional<QString> readCloudProjectId(const QString& serverDirectory)
{
    const QDir folder(serverDirectory);
    for (const char* name : { "nimbrel.yaml", "nimbrel.yml", "nimbrel.json" }) {
        const QFileInfo file(folder.filePath(QString::fromLatin1(name)));
        if (!file.exists())
            continue;
        // The first file that exists decides, readable or not; a later one is never consulted.
        if (!file.isFile() || file.size() > kMaxProjectFileBytes)
            return std::nullopt;
        const std::optional<QByteArray> bytes = readWholeFile(file.filePath());
        if (!bytes)
            return std::nullopt;
        return projectIdIn(*bytes);
    }
    return std::nullopt;
}

} // namespace corvane
