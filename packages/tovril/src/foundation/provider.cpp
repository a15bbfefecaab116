/*
 * Supplies the predicate that decides when dependents are notified: index 2 to 3 notifies them, 2
 * to 2 does not.
 */
#include "packages/tovril/src/foundation/provider.h"

namespace tovril {

TovrilIndexProvider::TovrilIndexProvider(QWidget* host, int index)
    : TovrilProvider<TovrilProviderIndex>(host, TovrilProviderIndex { index },
        [](const TovrilProviderIndex& previous, const TovrilProviderIndex& next) {
            return previous.index != next.index;
        })
{
}

} // namespace tovril
