#pragma once

#include "packages/tovril/src/app/navigator.h"

#include <QPointer>

namespace corvane {

class PreviewModeController;

// Watches the root navigator: a dialog or page pushed over another route while the window is
// compact first brings back the full window, on the next turn of the loop, so it never opens
// inside the phone-sized window. The navigator's first route does not count.
class CompactDialogYield final : public tovril::TovrilNavigatorObserver {
public:
    explicit CompactDialogYield(PreviewModeController& previewMode);

    void didPush(tovril::TovrilRoute* route, tovril::TovrilRoute* previousRoute) override;

private:
    QPointer<PreviewModeController> m_previewMode;
};

} // namespace corvane
