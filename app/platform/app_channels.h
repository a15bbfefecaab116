#pragma once

#include <QString>

namespace corvane {

// The application's reverse-domain identifier. The host program and the application library
// both name their channels after it, so it lives in one place.
inline constexpr char kAppReverseDomainId[] = "com.appcorvane.AppCorvane";

// The channel `suffix` ("/notifications", "/window", "/updates", "/lifecycle") of this
// application.
[[nodiscard]] inline QString appChannelName(const char* suffix)
{
    return QString::fromLatin1(kAppReverseDomainId) + QString::fromLatin1(suffix);
}

} // namespace corvane
