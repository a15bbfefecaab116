#pragma once

// Endless animations (a spinner's turn, a progress track's sliding bars) exist only to be seen.
// Run through repeatWhileShown, such an animation takes frames from the ticker only while its
// widget is shown: hidden, or not shown yet, it stands still where it is, so the ticker can stop
// and the application sleeps; shown again, it goes on from there.

class QWidget;

namespace tovril {

class AnimationController;

// Repeats `controller`'s run (0→1 over and over) while `widget` is shown, and stops it while it
// is not. `controller` is expected to be a child of `widget` or of something it outlives.
void repeatWhileShown(AnimationController* controller, QWidget* widget);

} // namespace tovril
