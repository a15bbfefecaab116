#pragma once

#include "app/platform/host_platform.h"
#include "app/toolchain/tool_id.h"
#include "app/toolchain/tool_version.h"
#include "app/util/failure.h"
#include "app/util/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace corvane {

// A manifest member of the wrong JSON type ("id": 3). Unlike an unknown id or a bad range,
// which only drop the entry, this fails the whole load.
class ManifestTypeError : public Failure {
public:
    using Failure::Failure;
};

// One tool's entry of the manifest, trimmed to the host it was parsed for.
struct ToolSpec {
    ToolId id;
    QString displayName;
    VersionRange accepts;
    // Versions that must not be installed on the host the manifest was read for.
    QSet<ToolVersion> avoid;

    // None when the entry names no known tool, its range does not parse, or its avoid lists are
    // malformed under any host key. Throws ManifestTypeError for a wrongly typed member.
    [[nodiscard]] static std::optional<ToolSpec> tryParse(const Json& entry, const HostPlatform& host);
};

// Reads the whole text of a bundled asset ("assets/toolchain_manifest.json"); `cache` asks the
// loader to keep the text for later calls.
using AssetLoader = std::function<QCoro::Task<QString>(QString assetPath, bool cache)>;

// The shipped asset loader: the application's Qt resources under ":/".
[[nodiscard]] AssetLoader bundledAssetLoader();

// Which versions of each tool the host accepts and must avoid. Holds exactly the tools the
// host requires, in the order the document first names them.
class ToolManifest {
public:
    static constexpr const char* kAssetPath = "assets/toolchain_manifest.json";

    // A manifest with no tools.
    ToolManifest() = default;

    // None when the text is not JSON, the schema is not 2, or a required tool lacks a valid
    // entry. Throws ManifestTypeError for a wrongly typed member of an entry.
    [[nodiscard]] static std::optional<ToolManifest> tryParse(const QString& text, const HostPlatform& host);
    [[nodiscard]] static std::optional<ToolManifest> tryParse(
        const QByteArray& utf8, const HostPlatform& host);

    // Loads the bundled manifest; fails with a Failure when it is not a valid manifest.
    [[nodiscard]] static QCoro::Task<ToolManifest> loadBaked(AssetLoader loadString, HostPlatform host);

    [[nodiscard]] const QList<ToolSpec>& tools() const { return m_tools; }
    [[nodiscard]] QList<ToolId> ids() const;
    // The spec of a tool, or none when the host does not require it.
    [[nodiscard]] const ToolSpec* operator[](ToolId id) const;

private:
    explicit ToolManifest(QList<ToolSpec> tools);

    QList<ToolSpec> m_tools;
};

} // namespace corvane
