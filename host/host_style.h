#pragma once

#include <QProxyStyle>

namespace corvane::host {

// The application's style: the platform's own, except that the menu bar's overflow arrow is read
// only when it is first drawn. Reading it when the menu bar is made (as the style does) makes the
// image reader load every image-format plug-in before the window's first frame; the arrow shows
// only when the menus do not fit, which they always do.
class HostStyle final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
};

} // namespace corvane::host
