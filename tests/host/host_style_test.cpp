#include "host/host_style.h"

#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

using corvane::host::HostStyle;

namespace {

QImage drawn(const QIcon& icon, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(16, 16), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The overflow arrows are made on first use and then draw exactly what the platform style draws;
// every other icon comes from the platform style unchanged.
TEST(HostStyle, DrawsThePlatformStylesIcons)
{
    HostStyle style;
    for (const QStyle::StandardPixmap icon : { QStyle::SP_ToolBarHorizontalExtensionButton,
             QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_DialogOkButton, QStyle::SP_ArrowBack }) {
        SCOPED_TRACE(int(icon));
        const QIcon ours = style.standardIcon(icon);
        const QIcon platform = style.baseStyle()->standardIcon(icon);
        EXPECT_FALSE(ours.isNull());
        EXPECT_EQ(drawn(ours), drawn(platform));
        EXPECT_EQ(drawn(ours, QIcon::Disabled), drawn(platform, QIcon::Disabled));
        EXPECT_EQ(ours.availableSizes(), platform.availableSizes());
        // A copy draws the same.
        const QIcon copy = ours;
        EXPECT_EQ(drawn(copy), drawn(platform));
    }
}
