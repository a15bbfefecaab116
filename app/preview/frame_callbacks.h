#pragma once

// Work that waits for the end of a display frame of the kit's ticker: the browser applies a new
// surface size late, so the preview re-sends sizes on the frames after a change. Tests step the
// frames with a TestTicker.

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace corvane {

// Runs `callback` once at the next frame, unless `context` is gone by then.
void runAfterFrame(QObject* context, std::function<void()> callback);

// Completes at the next frame.
QCoro::Task<> endOfFrame();

} // namespace corvane
