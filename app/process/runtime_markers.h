#pragma once

#include "app/process/process_identity.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvane {

// The per-user private folder that holds the markers of long-lived children (the runner the
// application launched, the agent server, the publishing run), so that the next start-up can
// stop what a crashed run left behind. The folder is $XDG_RUNTIME_DIR/app-corvane, else
// app-corvane in the user's cache folder, mode 0700 and owned by us; a folder that is a link,
// belongs to someone else or cannot be made private is not used at all. Files inside are
// opened without following links, and a file that is not a plain file of ours reads as
// absent, so nobody can plant a marker that makes us signal their choice of process.
class RuntimeMarkers {
public:
    // The folder, created when needed; none when no private folder can be had.
    [[nodiscard]] static std::optional<QString> folder();
    // The folder this user's environment gives, whatever a test installed.
    [[nodiscard]] static std::optional<QString> defaultFolder();
    [[nodiscard]] static std::optional<QString> pathOf(const QString& name);

    // None when the marker is missing, is not a plain file owned by us, or is unreadable.
    [[nodiscard]] static std::optional<QByteArray> read(const QString& name);
    // Replaces the marker atomically; false when it could not be written.
    static bool write(const QString& name, const QByteArray& bytes);
    // Deletes the marker (a link is removed, never followed); false when nothing was removed.
    static bool remove(const QString& name);
    [[nodiscard]] static bool exists(const QString& name);

    // This run of the application, as its markers name their writer. Several runs of one user
    // share the folder: a marker is an orphan's only when the run that wrote it has ended.
    [[nodiscard]] static std::optional<ProcessIdentity> currentOwner();
    // Whether `owner` is another run of the application that is still going; what its markers
    // name is still in its care and is left alone.
    [[nodiscard]] static bool isAnotherLiveRun(const std::optional<ProcessIdentity>& owner);

private:
    friend class ScopedRuntimeMarkers;
    static std::optional<QString> s_override;
};

// Uses `folder` as the markers folder for the lifetime of this object (tests).
class ScopedRuntimeMarkers {
public:
    explicit ScopedRuntimeMarkers(const QString& folder);
    ~ScopedRuntimeMarkers();
    ScopedRuntimeMarkers(const ScopedRuntimeMarkers&) = delete;
    ScopedRuntimeMarkers& operator=(const ScopedRuntimeMarkers&) = delete;

private:
    std::optional<QString> m_previous;
};

} // namespace corvane
