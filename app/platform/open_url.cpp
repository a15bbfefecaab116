/*
 * Hands a web address to the system's opener: the shell service on Windows, a child process
 * elsewhere. Addresses are checked before either is reached, and trouble with the child process
 * ends in the debug log. The file also holds the immediate process exit.
 */
#include "app/platform/open_url.h"

#include "app/util/debug_log.h"

#include <cstdio>
#include <unistd.h>

namespace corvane {

QUrl promptGeneratorUrl() { return QUrl(QString::fromLatin1(kPromptGeneratorUrl)); }

QCoro::Task<> openUrl(QUrl address) { co_await openUrl(std::move(address), UrlOpener {}); }

QCoro::Task<> openUrl(QUrl address, UrlOpener opener)
{
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        debugLog(QStringLiteral("openUrl: refusing to open %1: not a web address").arg(address.toString()));
        co_return;
    }
    // The fully encoded form keeps spaces and non-ASCII characters percent-encoded in the
    // argument.
    const QString text = address.toString(QUrl::FullyEncoded);
    if (opener.host->isWindows()) {
        WindowsSystem& windows = opener.windows ? *opener.windows : windowsSystemFor(*opener.host);
        windows.shellOpen(text);
        co_return;
    }
    ProcessSpec spec;
    spec.program = opener.host->isMacos() ? QStringLiteral("/usr/bin/open") : QStringLiteral("xdg-open");
    spec.arguments = QStringList { text };
    // A browser that never hands back control must not hold the caller forever.
    spec.timeout = std::chrono::seconds(30);
    try {
        const ProcessResult result = co_await opener.launcher(std::move(spec));
        // Only a failed start is logged; the opener's exit code is not looked at.
        if (!result.started)
            debugLog(QStringLiteral("openUrl: %1").arg(result.errorText));
    } catch (...) {
        debugLog(QStringLiteral("openUrl: could not open %1").arg(text));
    }
}

void quitApp()
{
    // _exit does not flush the C streams, so buffered output would be lost without these calls.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

} // namespace corvane
