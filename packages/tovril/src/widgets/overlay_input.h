#pragma once

// The pointer rules the overlays share: taps outside a group of widgets (a menu, its sub-menus
// and its trigger count as one) and hover over a group (an item and the sub-menu it opened
// count as one target although they live in different layers). Members of a group are
// widgets registered under equal group ids; an invalid id forms a group of one.

#include <QObject>
#include <QVariant>

#include <functional>

class QWidget;

namespace tovril {

using OverlayGroupId = QVariant;

// Calls `onOutside` when a press lands outside every visible member of `group` (and outside
// `target` itself), before the widget under the pointer handles it; `onInside` when it lands
// inside. The returned object belongs to `target`.
QObject* watchTaps(QWidget* target, OverlayGroupId group, std::function<void()> onOutside,
    std::function<void()> onInside = {});

// Calls `onHover(true)` on every pointer move over a visible member of `group` (or `target`)
// and `onHover(false)` on every other move inside the application's windows. The returned
// object belongs to `target`.
QObject* watchHover(QWidget* target, OverlayGroupId group, std::function<void(bool)> onHover);

} // namespace tovril
