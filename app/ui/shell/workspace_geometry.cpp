#include "app/ui/shell/workspace_geometry.h"

#include <algorithm>

namespace corvane {

double workspaceLogWidth(double width, double fraction, double minLogWidth, bool showLog)
{
    if (!showLog || width <= 0)
        return 0;
    const double most = kMaxSplitFraction * width;
    const double least = std::min(minLogWidth, most);
    return std::clamp(width * fraction, least, most);
}

double clampSplitFraction(double fraction)
{
    // A NaN (a workspace of no width) keeps the narrowest split rather than spreading.
    if (!(fraction >= kMinSplitFraction))
        return kMinSplitFraction;
    return std::min(fraction, kMaxSplitFraction);
}

} // namespace corvane
