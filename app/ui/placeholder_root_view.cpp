/*
 * Builds a fixed, light-coloured page with a large title and a muted line below it, all set up
 * once in the constructor with its own palette and fonts.
 */
#include "app/ui/placeholder_root_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

PlaceholderRootView::PlaceholderRootView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("placeholderRootView"));
    // Without this a child widget leaves its background unpainted, and the Window colour set below
    // would not show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xfa, 0xfa, 0xfa));
    colours.setColor(QPalette::WindowText, QColor(0x18, 0x18, 0x1b));
    setPalette(colours);

    auto* title = new QLabel(QStringLiteral("App Corvane"), this);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont(QStringLiteral("Inter"));
    titleFont.setPixelSize(32);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);

    auto* subtitle
        = new QLabel(QStringLiteral("A workbench for Vellmarch servers and Flutter clients."), this);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    QFont subtitleFont(QStringLiteral("Inter"));
    subtitleFont.setPixelSize(15);
    subtitle->setFont(subtitleFont);
    subtitle->setAlignment(Qt::AlignCenter);
    QPalette muted = subtitle->palette();
    muted.setColor(QPalette::WindowText, QColor(0x71, 0x71, 0x7a));
    subtitle->setPalette(muted);

    auto* layout = new QVBoxLayout(this);
    // This stretch and the equal one at the end share the spare height, which keeps the two lines
    // vertically centred at any size.
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(subtitle);
    layout->addStretch(1);
}

} // namespace corvane
