#pragma once

#include "app/process/new_project_view.h"
#include "app/session/project_settings.h"

#include "packages/tovril/src/theme/data.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace tovril {
class TovrilButton;
class TovrilDialog;
class TovrilInput;
class TovrilRoute;
template <class T> class TovrilRadioGroup;
} // namespace tovril

namespace corvane {

class ErrorBanner;
class ProjectSession;
class ThemedText;
class ToolchainController;

// The project-name field's rules, applied to every edit: characters other than letters, digits
// and underscores are dropped, then the rest is lower-cased.
[[nodiscard]] QString filterProjectNameInput(const QString& previous, const QString& next);
[[nodiscard]] QString lowerCaseInput(const QString& previous, const QString& next);

// The form that creates a project: name, parent folder and editor, progress while the creator
// runs, and the failure with its output when it fails.
class NewProjectDialog : public QWidget {
    Q_OBJECT
public:
    explicit NewProjectDialog(std::shared_ptr<NewProjectView> view, QWidget* parent = nullptr);
    ~NewProjectDialog() override;

    // Creation runs; the screen refuses to be popped meanwhile.
    [[nodiscard]] bool isCreating() const { return m_creating; }
    [[nodiscard]] bool canCreate() const;
    [[nodiscard]] QString name() const;
    [[nodiscard]] std::optional<QString> nameError() const;
    [[nodiscard]] const QString& directory() const { return m_directory; }
    [[nodiscard]] std::optional<IdeIntegration> ide() const { return m_ide; }
    [[nodiscard]] const std::optional<QString>& status() const { return m_status; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    [[nodiscard]] tovril::TovrilDialog* dialog() const { return m_dialog; }
    [[nodiscard]] tovril::TovrilInput* nameInput() const { return m_name; }

    void setIde(std::optional<IdeIntegration> ide);
    QCoro::Task<> create();
    QCoro::Task<> chooseDirectory();

private:
    void onNameChanged();
    void clearError();
    void refresh();
    void openProject(QString path);
    void close();

    std::shared_ptr<NewProjectView> m_view;
    QString m_directory;
    std::optional<IdeIntegration> m_ide;
    bool m_creating = false;
    std::optional<QString> m_status;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_errorDetail;
    std::optional<QString> m_errorOutput;
    std::optional<QString> m_errorProjectPath;

    tovril::TovrilDialog* m_dialog = nullptr;
    QWidget* m_form = nullptr;
    QWidget* m_progress = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_bannerSlot = nullptr;
    QPointer<ErrorBanner> m_banner;
    tovril::TovrilInput* m_name = nullptr;
    QWidget* m_nameErrorSlot = nullptr;
    ThemedText* m_nameError = nullptr;
    tovril::TovrilInput* m_location = nullptr;
    tovril::TovrilRadioGroup<IdeIntegration>* m_radios = nullptr;
    ThemedText* m_progressTitle = nullptr;
    ThemedText* m_statusText = nullptr;
    tovril::TovrilButton* m_cancel = nullptr;
    tovril::TovrilButton* m_createButton = nullptr;
    tovril::TovrilButton* m_closeButton = nullptr;
    tovril::TovrilButton* m_openAnyway = nullptr;
};

// The full-window page around the dialog: the landing frame, with the dialog drawn back in the
// application's own theme.
class NewProjectScreen : public QWidget {
    Q_OBJECT
public:
    NewProjectScreen(
        std::shared_ptr<NewProjectView> view, tovril::TovrilThemeData appTheme, QWidget* parent = nullptr);
    [[nodiscard]] NewProjectDialog* dialog() const { return m_dialog; }

private:
    NewProjectDialog* m_dialog;
};

// Pushes the new-project screen on the navigator of `context` (a plain fade) and completes when
// it has been popped. The route refuses to be popped while a creation runs.
QCoro::Task<> showNewProjectScreen(QWidget* context, std::shared_ptr<NewProjectView> view);
QCoro::Task<> showNewProjectScreen(
    QWidget* context, ProjectSession* session, const ToolchainController* toolchain);

} // namespace corvane
