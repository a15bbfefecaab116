/*
 * Frames a page with a fixed-height black banner above a gradient body that takes the remaining
 * height. The body carries a scope with the landing theme, so widgets placed in it find that theme
 * when they look upwards. Each background is painted by a small widget of its own, and the only
 * state these keep is the logo's place.
 */
#include "app/ui/start/landing_scaffold.h"

#include "app/theme/app_theme.h"
#include "app/ui/start/brand_art.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace corvane {

namespace {

class Banner final : public QWidget {
public:
    Banner()
    {
        setObjectName(QStringLiteral("landing.banner"));
        setFixedHeight(LandingScaffold::kBannerHeight);
        // This widget paints nothing; it marks the logo's place, and paintEvent() draws the
        // picture into its geometry.
        auto* logo = new QWidget(this);
        logo->setObjectName(QStringLiteral("landing.logo"));
        const QImage& image = logoHorizontalImage();
        // An image 56 px high gives a scale of 0.5. The width is rounded up so that no partial
        // column is lost, and the logo is centred at (56 - 28) / 2 = 14 px from the top.
        const double scale = double(LandingScaffold::kLogoHeight) / image.height();
        logo->setGeometry(16, (LandingScaffold::kBannerHeight - LandingScaffold::kLogoHeight) / 2,
            int(std::ceil(image.width() * scale)), LandingScaffold::kLogoHeight);
        logo->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_logo = logo;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(m_logo->geometry()), logoHorizontalImage());
    }

private:
    QWidget* m_logo;
};

// Not marked WA_OpaquePaintEvent, although every pixel it paints is opaque: with it, Qt leaves
// the body out of the first paint after the page appears, and that frame shows the banner over
// whatever the window held before.
class GradientBody final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        const QList<QColor>& colors = LandingScaffold::gradientColors();
        // Six colours land at 0, 0.2, 0.4 and so on up to 1. The list needs at least two, or the
        // divisor is zero.
        for (int i = 0; i < colors.size(); ++i)
            gradient.setColorAt(double(i) / (colors.size() - 1), colors[i]);
        gradient.setSpread(QGradient::PadSpread);
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

const QList<QColor>& LandingScaffold::gradientColors()
{
    // fromRgba() reads the alpha byte, so a value needs its leading FF to be opaque.
    static const QList<QColor> colors {
        QColor::fromRgba(0xFF000009),
        QColor::fromRgba(0xFF020520),
        QColor::fromRgba(0xFF0C1043),
        QColor::fromRgba(0xFF1A236C),
        QColor::fromRgba(0xFF2A3D96),
        QColor::fromRgba(0xFF3761BE),
    };
    return colors;
}

LandingScaffold::LandingScaffold(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("landing"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Banner);
    m_body = new GradientBody;
    m_body->setObjectName(QStringLiteral("landing.body"));
    // Set before the child joins the body, so the landing theme is already above the child when it
    // is added.
    new tovril::TovrilThemeScope(m_body, landingTheme());
    auto* stack = new QVBoxLayout(m_body);
    stack->setContentsMargins(0, 0, 0, 0);
    if (m_child)
        stack->addWidget(m_child);
    column->addWidget(m_body, 1);
}

} // namespace corvane
