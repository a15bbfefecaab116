#pragma once

#include "app/util/failure.h"
#include "app/util/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <array>
#include <optional>
#include <set>
#include <vector>

namespace corvane {

// The coding tools a project can be set up for, in the order every list shows them.
enum class IdeIntegration { opencode, antigravity, claude, codex, cursor, vscode };

[[nodiscard]] const std::array<IdeIntegration, 6>& allIdeIntegrations();
[[nodiscard]] QString ideIntegrationId(IdeIntegration integration);
[[nodiscard]] QString ideIntegrationLabel(IdeIntegration integration);
[[nodiscard]] std::optional<IdeIntegration> ideIntegrationById(const QString& id);

// The integrations of `chosen` in declaration order.
[[nodiscard]] std::vector<IdeIntegration> configuredIdes(const std::set<IdeIntegration>& chosen);

// Writing the settings file failed in the file system; the sentence names the file.
class ProjectSettingsWriteException : public Failure {
public:
    using Failure::Failure;
};

// What a project remembers about itself: the integrations chosen when it was created, kept in
// ".appcorvane/settings.json" inside the project folder.
class ProjectSettings {
public:
    ProjectSettings() = default;
    explicit ProjectSettings(std::set<IdeIntegration> editors)
        : editors(std::move(editors))
    {
    }

    std::set<IdeIntegration> editors;

    [[nodiscard]] static QString fileIn(const QString& projectFolder);
    // Never fails: a missing or unreadable file falls back to what the tools' own configuration
    // files reveal.
    [[nodiscard]] static QCoro::Task<ProjectSettings> load(QString projectFolder);
    // Throws ProjectSettingsWriteException when the folder or the file cannot be written.
    QCoro::Task<> save(QString projectFolder) const;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static ProjectSettings fromJson(const Json& object);

    friend bool operator==(const ProjectSettings&, const ProjectSettings&) = default;

private:
    [[nodiscard]] static ProjectSettings inferFromIdeConfig(const QString& projectFolder);
};

} // namespace corvane
