/*
 * Decides whether a key press goes to the terminal, to copy, paste and select all, or to the
 * application's shortcuts. chordOf turns the Qt event into a chord and routeKey judges it, and
 * both need the same host for the modifiers to mean the same keys.
 */
#include "app/ui/terminal/terminal_keys.h"

namespace corvane {

namespace {

KeyRoute clipboardRoute(int key)
{
    switch (key) {
    case Qt::Key_C:
        return KeyRoute::copy;
    case Qt::Key_V:
        return KeyRoute::paste;
    case Qt::Key_A:
        return KeyRoute::selectAll;
    default:
        return KeyRoute::application;
    }
}

} // namespace

KeyRoute routeKey(HostOs host, const KeyChord& chord)
{
    if (host == HostOs::macos) {
        if (!chord.command)
            return KeyRoute::terminal;
        // The shortcut table holds single chords with only Command held; any other Command
        // chord is the menus'.
        if (chord.control || chord.alt || chord.shift)
            return KeyRoute::application;
        return clipboardRoute(chord.key);
    }
    // Control+C alone stays with the terminal program; Control+Shift+C copies.
    if (!(chord.control && chord.shift))
        return KeyRoute::terminal;
    if (chord.alt || chord.command)
        return KeyRoute::application;
    return clipboardRoute(chord.key);
}

KeyChord chordOf(HostOs host, const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    KeyChord chord;
    chord.key = event.key();
    chord.alt = modifiers.testFlag(Qt::AltModifier);
    chord.shift = modifiers.testFlag(Qt::ShiftModifier);
    // On macOS Qt by default reports Command as ControlModifier and Control as MetaModifier, so
    // the two are read crosswise.
    if (host == HostOs::macos) {
        chord.command = modifiers.testFlag(Qt::ControlModifier);
        chord.control = modifiers.testFlag(Qt::MetaModifier);
    } else {
        chord.control = modifiers.testFlag(Qt::ControlModifier);
        chord.command = modifiers.testFlag(Qt::MetaModifier);
    }
    return chord;
}

} // namespace corvane
