#pragma once

// Which keys the terminal keeps and which go on to the application's menus and shortcuts.
// On macOS Command chords belong to the application, except Command-C, -V and -A, which copy,
// paste and select all. Elsewhere Control goes to the program (Control-C interrupts it), so
// copy, paste and select all are Control-Shift-C, -V and -A, and every other Control-Shift
// chord (Control-Shift-R restarts the server) reaches the application.

#include "app/platform/host_platform.h"

#include <QKeyEvent>

namespace corvane {

// The keys held, as the person pressed them: `command` is the macOS Command key.
struct KeyChord {
    int key = 0;
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool command = false;
};

enum class KeyRoute {
    // The terminal encodes the key for the program (or, for plain text, types it).
    terminal,
    copy,
    paste,
    selectAll,
    // Not the terminal's: the application's shortcuts and menus receive it.
    application,
};

[[nodiscard]] KeyRoute routeKey(HostOs host, const KeyChord& chord);

// The chord of a key event on `host` (Qt reports Command as Control on macOS, and Control as
// Meta).
[[nodiscard]] KeyChord chordOf(HostOs host, const QKeyEvent& event);

} // namespace corvane
