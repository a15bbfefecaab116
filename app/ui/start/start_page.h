#pragma once

#include "app/util/change_notifier.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/widgets/styled_text.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace tovril {
class TovrilIcon;
}

namespace corvane {

class RecentProjectsView;
class ThemedText;

// The fonts the start page lays its texts and icons out in and sizes its widgets by, those of its
// first screen first, each with characters it has. Start-up prepares them while it waits, so
// that the page's first layout finds them made.
[[nodiscard]] QList<tovril::FontSample> startPageFonts();

// One recent project: the folder's name over its full path; the whole row opens it. A hovered
// row takes the accent colour, rounded only where it meets its card's edge.
class RecentProjectTile : public QWidget, public tovril::ScopeDependent {
    Q_OBJECT
public:
    RecentProjectTile(
        QString path, std::function<void()> onTap, bool isFirst, bool isLast, QWidget* parent = nullptr);

    [[nodiscard]] const QString& path() const { return m_path; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] bool isFirst() const { return m_isFirst; }
    [[nodiscard]] bool isLast() const { return m_isLast; }
    // Which corners of the hover background are rounded: top-left, top-right, bottom-left,
    // bottom-right.
    [[nodiscard]] std::array<bool, 4> roundedCorners() const;
    [[nodiscard]] ThemedText* nameText() const { return m_name; }
    [[nodiscard]] ThemedText* pathText() const { return m_pathText; }

    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QString m_path;
    bool m_isFirst;
    bool m_isLast;
    bool m_hovered = false;
    QWidget* m_iconBox = nullptr;
    tovril::TovrilIcon* m_icon = nullptr;
    ThemedText* m_name = nullptr;
    ThemedText* m_pathText = nullptr;
};

// What the window shows while no project is open: the ways into a project and the recent ones,
// inside the landing frame. It re-reads the session whenever the session notifies.
class StartPage : public QWidget {
    Q_OBJECT
public:
    StartPage(RecentProjectsView& session, const ChangeNotifier* notifier, std::function<void()> onNewProject,
        QWidget* parent = nullptr);

    // Re-reads the recents and the open error.
    void refresh();
    [[nodiscard]] QScrollArea* heroArea() const { return m_heroArea; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRecents();

    RecentProjectsView& m_session;
    std::function<void()> m_onNewProject;
    QStringList m_shown;
    bool m_built = false;
    QScrollArea* m_heroArea = nullptr;
    ThemedText* m_error = nullptr;
    QWidget* m_recents = nullptr;
    QVBoxLayout* m_column = nullptr;
};

} // namespace corvane
