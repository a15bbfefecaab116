#pragma once

// Taps outside a widget. A tap region watches every press of the application (before the
// widget under the pointer handles it) and tells its owner when the press lands outside it.
// Regions that share a group id count as one: a press inside any member is inside all of them,
// so a popover's panel and the trigger that opened it do not close each other.

#include "packages/tovril/src/utils/pointer_router.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace tovril {

class TovrilTapRegion final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const PointerEventInfo& event)>;

    // Watches presses for `target` (which owns the region). Hidden targets take no part.
    explicit TovrilTapRegion(QWidget* target, Handler onTapOutside = {}, TovrilGroupId groupId = {});
    ~TovrilTapRegion() override;

    [[nodiscard]] QWidget* target() const { return m_target; }
    [[nodiscard]] const TovrilGroupId& groupId() const { return m_groupId; }
    void setGroupId(TovrilGroupId groupId) { m_groupId = std::move(groupId); }
    void setOnTapOutside(Handler handler) { m_onTapOutside = std::move(handler); }
    // Told when a press lands inside the region's group.
    void setOnTapInside(Handler handler) { m_onTapInside = std::move(handler); }
    // A disabled region hears nothing and counts as absent.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    // When set, a press outside that this region reports goes no further: nothing under the
    // pointer sees it (a tap that closes a menu does not also press what lies beneath).
    void setConsumeOutsideTaps(bool consume) { m_consumeOutsideTaps = consume; }

    // Whether a press on `widget` lands inside this region alone (not its group).
    [[nodiscard]] bool contains(const QWidget* widget) const;

    // Whether the region takes part in hit testing now (enabled, target visible).
    [[nodiscard]] bool takesPart() const;

private:
    friend class TapRegionRegistry;

    QPointer<QWidget> m_target;
    Handler m_onTapOutside;
    Handler m_onTapInside;
    TovrilGroupId m_groupId;
    bool m_enabled = true;
    bool m_consumeOutsideTaps = false;
};

} // namespace tovril
