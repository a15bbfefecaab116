// The analytics service is a setting of the build, never a value in the sources: a build
// configured without a key sends nothing. Only this file sees the setting, so changing it
// rebuilds one file.
#include "app/analytics/app_analytics.h"

#ifndef CORVANE_ANALYTICS_KEY
#define CORVANE_ANALYTICS_KEY ""
#endif
#ifndef CORVANE_ANALYTICS_HOST
#define CORVANE_ANALYTICS_HOST ""
#endif

namespace corvane {

AnalyticsBuildSettings AnalyticsBuildSettings::fromBuild()
{
    AnalyticsBuildSettings settings;
    settings.projectKey = QStringLiteral(CORVANE_ANALYTICS_KEY);
    const QString host = QStringLiteral(CORVANE_ANALYTICS_HOST);
    if (!host.isEmpty())
        settings.captureUrl = QUrl(QStringLiteral("https://") + host + QStringLiteral("/capture/"));
#ifdef NDEBUG
    settings.developmentBuild = false;
#else
    settings.developmentBuild = true;
#endif
    return settings;
}

} // namespace corvane
