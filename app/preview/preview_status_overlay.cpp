/*
 * Covers the preview surface with a picture, a title, an optional detail and a footer while the
 * app is not ready to be seen. previewOverlayContent() decides what to show from the phase, the
 * error and the waiting flag, without touching a widget. setInputs() applies that decision to the
 * child texts and the progress bar, and relayout() stacks them as one centred column. The picture
 * has no widget of its own: relayout() stores its square in m_artRect and paintEvent() draws it
 * there.
 */
#include "app/preview/preview_status_overlay.h"

#include "app/theme/app_theme.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/widgets/progress.h"
#include "packages/tovril/src/widgets/text.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

const QColor kOverlayColor(0x12, 0x12, 0x2A);
constexpr double kSidePadding = 28;
constexpr double kArtGap = 20;
constexpr double kDetailGap = 8;
constexpr double kFooterGap = 16;
constexpr double kFooterHeight = 20;
constexpr double kProgressHeight = 3;

const QString kCrashArt = QStringLiteral("assets/pipkin-crash.webp");
const QString kBoredArt = QStringLiteral("assets/quilla-bored.webp");
const QString kRunningArt = QStringLiteral("assets/quilla-running.webp");

bool isResting(PreviewPhase phase) { return phase == PreviewPhase::idle || phase == PreviewPhase::stopping; }

tovril::Color white(double opacity) { return tovril::Color::fromArgbF(opacity, 1, 1, 1); }

} // namespace

QString previewOverlayMessage(PreviewPhase phase)
{
    // There is no default case, so compilers can warn when a phase is added without a message. The
    // return after the switch covers values outside the enum.
    switch (phase) {
    case PreviewPhase::idle:
    case PreviewPhase::stopping:
        return QStringLiteral("Ready when you are");
    case PreviewPhase::fetchingDependencies:
        return QStringLiteral("Fetching packages");
    case PreviewPhase::startingVellmarch:
        return QStringLiteral("Booting Vellmarch");
    case PreviewPhase::waitingForServer:
        return QStringLiteral("Spinning up the server");
    case PreviewPhase::loadingApp:
        return QStringLiteral("Loading the app");
    case PreviewPhase::connecting:
        return QStringLiteral("Waking Flutter");
    case PreviewPhase::ready:
        return QString();
    case PreviewPhase::failed:
        return QStringLiteral("Something went sideways");
    }
    return QString();
}

PreviewOverlayContent previewOverlayContent(
    PreviewPhase phase, const std::optional<QString>& error, bool waiting)
{
    PreviewOverlayContent content;
    // Only a ready phase with no error and no waiting hides the overlay. Ready while still waiting
    // keeps it up, with the loading title, the running picture and the progress bar.
    content.visible = error || phase == PreviewPhase::failed || phase != PreviewPhase::ready || waiting;
    if (!content.visible)
        return content;
    // An error counts in any phase, even a ready one, and takes precedence over waiting in the
    // title, picture and footer.
    content.isError = error || phase == PreviewPhase::failed;
    if (content.isError)
        content.title = QStringLiteral("Pipkin took a tumble");
    else if (waiting && (phase == PreviewPhase::ready || phase == PreviewPhase::loadingApp))
        content.title = previewOverlayMessage(PreviewPhase::loadingApp);
    else if (waiting && phase == PreviewPhase::connecting)
        content.title = previewOverlayMessage(PreviewPhase::connecting);
    else
        content.title = previewOverlayMessage(phase);
    // A blank error still gives the error look but adds no detail, so the layout keeps no empty
    // gap for it.
    if (error) {
        const QString trimmed = error->trimmed();
        if (!trimmed.isEmpty())
            content.detail = trimmed;
    }
    content.art = content.isError ? kCrashArt : isResting(phase) ? kBoredArt : kRunningArt;
    content.footer = content.isError ? PreviewOverlayFooter::none
        : isResting(phase)           ? PreviewOverlayFooter::stopped
                                     : PreviewOverlayFooter::progress;
    return content;
}

double previewOverlayArtSide(QSizeF size)
{
    // Half the shorter side, within limits: 400 × 300 gives 150, 1000 × 800 is held at 280, and
    // 100 × 100 is raised to 96 although that nearly fills it.
    return std::clamp(std::min(size.width(), size.height()) / 2, 96.0, 280.0);
}

QImage PreviewStatusOverlay::decodedArt(const QString& path)
{
    // Each picture is decoded once for the program's life: every phase change and every new
    // overlay (one per project opened) shows one of the same three, and decoding one takes
    // longer than a frame. One that cannot be read is not tried again either.
    static QHash<QString, QImage> decoded;
    // The cache has no lock, so this must stay on one thread. Returning by value is cheap, as
    // QImage shares its pixels until one copy is changed.
    if (const auto found = decoded.constFind(path); found != decoded.constEnd())
        return *found;
    const QImage art(QStringLiteral(":/") + path);
    decoded.insert(path, art);
    return art;
}

PreviewStatusOverlay::PreviewStatusOverlay(QWidget* parent)
    : QWidget(parent)
    , m_title(new tovril::TovrilText(QString(), std::nullopt, this))
    , m_detail(new tovril::TovrilText(QString(), std::nullopt, this))
    , m_stopped(new tovril::TovrilText(QStringLiteral("System stopped"), std::nullopt, this))
    , m_progress(new tovril::TovrilProgress(std::nullopt, kProgressHeight, this))
{
    setObjectName(QStringLiteral("preview.overlay"));
    m_title->setObjectName(QStringLiteral("preview.overlay.title"));
    m_detail->setObjectName(QStringLiteral("preview.overlay.detail"));
    m_stopped->setObjectName(QStringLiteral("preview.overlay.stopped"));
    m_progress->setObjectName(QStringLiteral("preview.overlay.progress"));
    for (tovril::TovrilText* text : { m_title, m_detail })
        text->setWrap(true);
    m_title->setAlignment(Qt::AlignHCenter);
    m_detail->setAlignment(Qt::AlignHCenter);
    m_detail->setMaxLines(4);
    m_stopped->setAlignment(Qt::AlignHCenter);
    // Fills in the content before restyle() measures it, so the layout at the end of the
    // constructor uses both the real texts and their final styles.
    setInputs(PreviewPhase::idle, std::nullopt, false);
    restyle();
}

void PreviewStatusOverlay::setInputs(PreviewPhase phase, std::optional<QString> error, bool waiting)
{
    PreviewOverlayContent content = previewOverlayContent(phase, error, waiting);
    // Compared before m_content is replaced, since afterwards the old footer is lost.
    const bool footerChanged = content.footer != m_content.footer;
    m_content = std::move(content);
    setVisible(m_content.visible);
    if (m_content.art != m_artPath) {
        // A picture that cannot be read keeps the one shown before.
        const QImage art = decodedArt(m_content.art);
        if (!art.isNull() || m_art.isNull())
            m_art = art;
        // Recorded even when the picture could not be read, so the same path is not looked up
        // again on the next call.
        m_artPath = m_content.art;
    }
    m_title->setText(m_content.title);
    m_detail->setText(m_content.detail.value_or(QString()));
    m_detail->setVisible(m_content.detail.has_value());
    m_stopped->setVisible(m_content.footer == PreviewOverlayFooter::stopped);
    // Left alone while the footer stays the same, so repeated inputs do not disturb a running bar.
    // No value makes the bar indeterminate; a fixed 0 gives it nothing to animate.
    if (footerChanged) {
        // The bar runs only while it is shown.
        m_progress->setVisible(m_content.footer == PreviewOverlayFooter::progress);
        m_progress->setValue(
            m_content.footer == PreviewOverlayFooter::progress ? std::nullopt : std::optional(0.0));
    }
    // New texts can wrap to another number of lines, and a detail that comes or goes changes the
    // column's height, so everything is placed again.
    relayout();
    update();
}

void PreviewStatusOverlay::dependencyChanged() { restyle(); }

void PreviewStatusOverlay::restyle()
{
    // Only the type comes from the theme. The colours are fixed shades of white because the
    // overlay's background is the same dark colour in every theme.
    const tovril::TovrilThemeData& theme = themeAbove(this);
    tovril::TextStyle title = UiTextWeight::semibold(theme.textTheme().small);
    title.color = white(0.94);
    title.height = 1.35;
    m_title->setStyle(title);
    tovril::TextStyle detail = theme.textTheme().small;
    detail.color = white(0.62);
    detail.fontSize = 12;
    detail.height = 1.35;
    m_detail->setStyle(detail);
    tovril::TextStyle stopped = detail;
    // A line height of 1 keeps the single line within the footer's 20 pixels.
    stopped.height = 1;
    m_stopped->setStyle(stopped);
    relayout();
}

void PreviewStatusOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PreviewStatusOverlay::relayout()
{
    const double side = artSide();
    // An overlay narrower than the two paddings, 56 in all, gets a text width of 0 rather than a
    // negative one.
    const double columnWidth = std::max(0.0, width() - 2 * kSidePadding);
    const int textWidth = int(columnWidth);
    const int titleHeight = m_title->heightForWidth(textWidth);
    const int detailHeight = m_content.detail ? m_detail->heightForWidth(textWidth) : 0;
    // The footer's space is counted even when no footer is shown. With a side of 200, a title 20
    // high and no detail, the total is 200 + 20 + 20 + 16 + 20 = 276, so in a height of 600 the
    // column starts at 162. If the total exceeds the height, y is negative and the column runs
    // over equally at the top and bottom.
    double total = side + kArtGap + titleHeight + kFooterGap + kFooterHeight;
    if (m_content.detail)
        total += kDetailGap + detailHeight;
    double y = (height() - total) / 2;
    m_artRect = QRectF((width() - side) / 2, y, side, side);
    y += side + kArtGap;
    m_title->setGeometry(int(kSidePadding), int(std::round(y)), textWidth, titleHeight);
    y += titleHeight;
    if (m_content.detail) {
        y += kDetailGap;
        m_detail->setGeometry(int(kSidePadding), int(std::round(y)), textWidth, detailHeight);
        y += detailHeight;
    }
    y += kFooterGap;
    // The footer's width follows the picture: a side of 200 gives 110.
    const double footerWidth = 0.55 * side;
    const QRectF footer((width() - footerWidth) / 2, y, footerWidth, kFooterHeight);
    // The words may be wider than the footer's box under a small picture: they stay whole,
    // centred on it.
    const double stoppedWidth = std::max<double>(footerWidth, m_stopped->sizeHint().width());
    m_stopped->setGeometry(
        QRectF(footer.center().x() - stoppedWidth / 2, footer.top(), stoppedWidth, kFooterHeight).toRect());
    // The thin bar sits in the middle of the footer's height, on the line where the words would be
    // centred, so the two footers share one place.
    m_progress->setGeometry(
        QRectF(footer.left(), footer.center().y() - kProgressHeight / 2, footerWidth, kProgressHeight)
            .toRect());
}

void PreviewStatusOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills everything with an opaque colour, so the page under the overlay does not show through,
    // even when there is no picture.
    painter.fillRect(rect(), kOverlayColor);
    if (m_art.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled to the square's height, centred in it.
    const QSizeF picture = QSizeF(m_art.size()) / m_art.devicePixelRatio();
    // One factor for both directions keeps the picture's proportions, so a wide one may reach past
    // the square's sides. A picture of 400 × 800 pixels at a ratio of 2 measures 200 × 400; in a
    // square of 200 the scale is 0.5 and it is drawn 100 × 200.
    const double scale = picture.height() > 0 ? m_artRect.height() / picture.height() : 1;
    const QSizeF shown = picture * scale;
    const QRectF target(m_artRect.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
    // The source rectangle is in the image's own pixels, unlike the target, so it must not be
    // divided by the device pixel ratio.
    painter.drawImage(target, m_art, QRectF(m_art.rect()));
}

} // namespace corvane
