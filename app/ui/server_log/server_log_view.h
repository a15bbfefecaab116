#pragma once

// The log pane's content: a filter bar (search field, and for the server log a level choice) over
// the rows of one log source, the empty-state message when no row shows, and "Latest" while the
// user has scrolled away from the end. The runner log notifies once per runner event; the view
// catches up at most once per display frame, touching only the rows that came or went.

#include "app/ui/server_log/log_rows.h"
#include "app/ui/server_log/log_view_controller.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/foundation/ticker.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedLayout;

namespace tovril {
class TovrilButton;
class TovrilIcon;
class TovrilIconButton;
class TovrilInput;
class TovrilSelect;
class TovrilText;
} // namespace tovril

namespace corvane {

class LogListView;
class ThemedBox;

class ServerLogView : public QWidget, public tovril::ScopeDependent {
    Q_OBJECT
    // For checks that reach the view only as a widget (the real program's).
    Q_PROPERTY(int visibleRowCount READ visibleRowCount)
public:
    // The pane's idle messages, shown while the server log is empty.
    static inline const QString waitingMessage = QStringLiteral("Waiting for the server to start…");
    static inline const QString notRunningMessage = QStringLiteral("The server is not running.");

    ServerLogView(const RunnerLog* log, LogSource source, LogViewController* controller,
        std::optional<QString> idleMessage = std::nullopt, QWidget* parent = nullptr);
    ~ServerLogView() override;

    [[nodiscard]] const LogSource& source() const { return m_rows.source(); }
    // Another source starts at its end, following; the search text and opened traces stay.
    void setSource(const LogSource& source);
    void setIdleMessage(std::optional<QString> message);
    // The pane went out of view: the search text, the opened traces and the scroll position go
    // with it, and the view starts again at the end of the log.
    void discardViewState();

    [[nodiscard]] QString searchText() const;
    void setSearchText(const QString& text);

    [[nodiscard]] LogListView* list() const { return m_list; }
    [[nodiscard]] tovril::TovrilInput* searchInput() const { return m_search; }
    [[nodiscard]] tovril::TovrilSelect* levelSelect() const { return m_level; }
    [[nodiscard]] tovril::TovrilButton* latestButton() const { return m_latest; }

    [[nodiscard]] int visibleRowCount() const { return m_rows.size(); }
    [[nodiscard]] QString rowPlainText(int row) const;
    [[nodiscard]] bool isShowingEmpty() const;
    // The empty-state message the view would show now.
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] bool isFollowing() const;
    // Whether a catch-up with the log waits for the next frame.
    [[nodiscard]] bool hasPendingUpdate() const { return m_frame != nullptr; }

    void dependencyChanged() override { restyle(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildFilterBar();
    void buildLevelSelect();
    void scheduleUpdate();
    void catchUp();
    void refilter();
    void refreshBody();
    void restyle();
    void placeLatest();
    void onControllerChanged();

    const RunnerLog* m_log;
    QPointer<LogViewController> m_controller;
    std::optional<QString> m_idleMessage;
    LogRows m_rows;
    LogLevelFilter m_levelShown = LogLevelFilter::debug;
    std::unique_ptr<tovril::TickerHandle> m_frame;

    ThemedBox* m_filterBar = nullptr;
    tovril::TovrilInput* m_search = nullptr;
    tovril::TovrilIcon* m_searchIcon = nullptr;
    tovril::TovrilIconButton* m_clear = nullptr;
    QWidget* m_levelGap = nullptr;
    QWidget* m_levelHost = nullptr;
    tovril::TovrilSelect* m_level = nullptr;
    QStackedLayout* m_stack = nullptr;
    LogListView* m_list = nullptr;
    QWidget* m_emptyPage = nullptr;
    tovril::TovrilText* m_empty = nullptr;
    tovril::TovrilButton* m_latest = nullptr;
};

} // namespace corvane
