/*
 * Tells each visible, enabled region whether a press landed inside or outside it or its group, and
 * decides whether widgets get to see that press. Regions add themselves to one shared registry
 * when built and leave it when destroyed. On a press the registry first collects the regions hit,
 * then settles every verdict, and only then calls handlers.
 */
#include "packages/tovril/src/utils/tap_region.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace tovril {

// Every tap region of the application; judges each press once for all of them, because
// whether a press is inside depends on the whole group.
class TapRegionRegistry final : public PointerListener {
public:
    static TapRegionRegistry& instance()
    {
        static TapRegionRegistry registry;
        return registry;
    }

    void add(TovrilTapRegion* region)
    {
        // The registry listens to the router only while it has regions: the first one adds it, and
        // the last one to leave removes it.
        if (m_regions.empty())
            PointerRouter::instance().addListener(this);
        m_regions.push_back(region);
    }

    void remove(TovrilTapRegion* region)
    {
        m_regions.erase(std::remove(m_regions.begin(), m_regions.end(), region), m_regions.end());
        if (m_regions.empty())
            PointerRouter::instance().removeListener(this);
    }

    bool pointerEvent(const PointerEventInfo& event) override
    {
        if (event.kind != PointerEventInfo::Kind::press)
            return false;
        std::vector<QPointer<TovrilTapRegion>> taking;
        for (TovrilTapRegion* region : m_regions) {
            if (region->takesPart())
                taking.emplace_back(region);
        }
        // The groups hit: a region without a group is a group of its own.
        std::vector<QVariant> hitGroups;
        std::vector<const TovrilTapRegion*> hitLoners;
        for (const auto& region : taking) {
            if (!region->contains(event.target))
                continue;
            if (region->groupId().isValid())
                hitGroups.push_back(region->groupId());
            else
                hitLoners.push_back(region);
        }
        // Say a button and its menu share a group and a third region has none. A press in the menu
        // makes both button and menu inside, and the third region outside.
        auto isInside = [&](const TovrilTapRegion* region) {
            if (region->groupId().isValid())
                return std::find(hitGroups.begin(), hitGroups.end(), region->groupId()) != hitGroups.end();
            return std::find(hitLoners.begin(), hitLoners.end(), region) != hitLoners.end();
        };
        // Settled for all regions before any handler runs, so a handler that hides or closes
        // something cannot change another region's verdict.
        std::vector<std::pair<QPointer<TovrilTapRegion>, bool>> verdicts;
        for (const auto& region : taking)
            verdicts.emplace_back(region, isInside(region));

        // Handlers may close popovers, which deletes regions: each is checked before its turn.
        bool swallow = false;
        for (const auto& [region, inside] : verdicts) {
            if (!region)
                continue;
            if (inside) {
                if (region->m_onTapInside)
                    region->m_onTapInside(event);
                continue;
            }
            // Read before the handler runs, because the handler may delete the region. One
            // consuming region is enough to swallow the press, yet the remaining regions still
            // hear of it.
            const bool consume = region->m_consumeOutsideTaps;
            if (region->m_onTapOutside)
                region->m_onTapOutside(event);
            swallow = swallow || consume;
        }
        return swallow;
    }

private:
    std::vector<TovrilTapRegion*> m_regions;
};

TovrilTapRegion::TovrilTapRegion(QWidget* target, Handler onTapOutside, TovrilGroupId groupId)
    : QObject(target)
    , m_target(target)
    , m_onTapOutside(std::move(onTapOutside))
    , m_groupId(std::move(groupId))
{
    TapRegionRegistry::instance().add(this);
}

TovrilTapRegion::~TovrilTapRegion() { TapRegionRegistry::instance().remove(this); }

// A target under a hidden parent is not visible either, so its region neither hears presses nor
// swallows them.
bool TovrilTapRegion::takesPart() const { return m_enabled && m_target && m_target->isVisible(); }

bool TovrilTapRegion::contains(const QWidget* widget) const
{
    // False for a null widget and once the target is gone.
    return m_target && isWidgetInside(widget, m_target);
}

} // namespace tovril
