#pragma once

#include <thread>

namespace corvane::host {

// Connects the process to the desktop session's bus on a thread of its own. Before the window
// first paints, the toolkit asks that bus on the main thread whether the desktop shows the
// window's menus itself, its accessibility bridge looks for the screen-reader bus there and the
// kit reads the desktop's light or dark preference from it. Connecting first loads the bus
// library and, where no bus runs (a bare X server), lets it try to start one: from about a
// millisecond to over ten. Begun here, that work overlaps the library's start instead.
//
// The connection made is the toolkit's one session bus of the process; whoever asks for it
// while it is being made waits for it, so nothing depends on this thread's timing. Begin it once
// the application object exists; the destructor waits for the thread.
class SessionBusConnector {
public:
    SessionBusConnector();
    ~SessionBusConnector();
    SessionBusConnector(const SessionBusConnector&) = delete;
    SessionBusConnector& operator=(const SessionBusConnector&) = delete;

private:
    std::thread m_thread;
};

} // namespace corvane::host
