// make_preview_art: paints the three pictures of the preview's status overlay and writes them as
// WebP into the given folder: Quilla (a round little bird) running while the project starts,
// Quilla bored while nothing runs, and Pipkin (a little pot) tumbled over when something failed.
// They are drawn at twice their largest shown size, on a transparent ground.

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Side of the square canvas in pixels. The figures use fixed coordinates meant for 560, so
// changing this value alone moves the ground's centre but does not scale the drawings.
constexpr int kSide = 560;
const QColor kInk(0x16, 0x18, 0x2E);
const QColor kWhite(0xFF, 0xFF, 0xFF);

QImage canvas()
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it has to be cleared before painting.
    image.fill(Qt::transparent);
    return image;
}

// Takes the full width and halves it for the radius: a width of 300 spans x from 130 to 430 around
// the centre at 280.
void ground(QPainter& p, double y, double width)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(QPointF(kSide / 2.0, y), width / 2, 16);
}

// The lid is the share of the eye that is covered, from 0 for wide open to 1 for shut. The
// position is in canvas coordinates, so it does not follow the body's tilt.
void eye(QPainter& p, QPointF at, double r, double lid)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(at, r, r);
    p.setBrush(kInk);
    // The pupil sits a little right of and below the centre. For r = 24 it is shifted by 4.8 and
    // 3.6 with a radius of 13.2, which keeps it inside the white.
    p.drawEllipse(at + QPointF(r * 0.2, r * 0.15), r * 0.55, r * 0.55);
    if (lid > 0) {
        // A heavy lid over the top of the eye.
        QPainterPath lidPath;
        // Starts one pixel above the eye. With r = 24 and a lid of 0.55 the height is 27.4, so the
        // lid ends 2.4 below the eye's centre.
        lidPath.addRect(QRectF(at.x() - r - 1, at.y() - r - 1, 2 * r + 2, 2 * r * lid + 1));
        QPainterPath ball;
        // Half a pixel larger than the eye, so that no white rim shows around the lid once the
        // rectangle is cut to this circle.
        ball.addEllipse(at, r + 0.5, r + 0.5);
        p.setBrush(QColor(0x3A, 0x8A, 0xE6));
        p.drawPath(lidPath.intersected(ball));
    }
}

// Quilla: a round bird in the preview's blues with a crest of three feathers.
void quillaBody(QPainter& p, QPointF c, double r, double tilt)
{
    // Moves the origin to the body's centre, so all shapes below are fractions of r. The matching
    // restore() keeps the shift and tilt from affecting what the caller draws next.
    p.save();
    p.translate(c);
    // Degrees, clockwise when positive: the running bird's -8 lifts the beak side.
    p.rotate(tilt);
    QRadialGradient body(QPointF(-r * 0.3, -r * 0.4), r * 1.4);
    body.setColorAt(0, QColor(0x7A, 0xDC, 0xFD));
    body.setColorAt(0.6, QColor(0x3A, 0x8A, 0xE6));
    body.setColorAt(1, QColor(0x2E, 0x46, 0xA3));
    // The three feathers share a root and fan out, with tips at x = -0.15r, 0.1r and 0.35r. They
    // are drawn before the body, which covers their roots.
    for (int i = -1; i <= 1; ++i) {
        QPainterPath feather;
        feather.moveTo(0, -r * 0.85);
        feather.quadTo(QPointF(i * r * 0.35, -r * 1.5), QPointF(i * r * 0.25 + r * 0.1, -r * 1.35));
        feather.quadTo(QPointF(i * r * 0.1, -r * 1.05), QPointF(0, -r * 0.85));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2E, 0x46, 0xA3));
        p.drawPath(feather);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(QPointF(0, 0), r, r * 0.95);
    // Belly.
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QPointF(r * 0.1, r * 0.35), r * 0.55, r * 0.45);
    // Beak.
    QPainterPath beak;
    // The base lies inside the body's outline and the tip reaches 1.15r, so no gap shows between
    // beak and body.
    beak.moveTo(r * 0.78, -r * 0.05);
    beak.lineTo(r * 1.15, r * 0.08);
    beak.lineTo(r * 0.78, r * 0.22);
    beak.closeSubpath();
    p.setBrush(QColor(0xFF, 0xB8, 0x3D));
    p.drawPath(beak);
    p.restore();
}

// The angle is in radians from straight down, positive to the right. An angle of 0.7 and a length
// of 75 put the foot about 48 right of and 57 below the hip.
void leg(QPainter& p, QPointF hip, double angle, double length)
{
    const QPointF foot = hip + QPointF(std::sin(angle) * length, std::cos(angle) * length);
    p.setPen(QPen(QColor(0xFF, 0xB8, 0x3D), 9, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(hip, foot);
    p.drawLine(foot, foot + QPointF(18, 2));
}

QImage quillaRunning()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    ground(p, 470, 300);
    // Speed lines behind.
    p.setPen(QPen(QColor(255, 255, 255, 110), 10, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(70 + i * 18, 230 + i * 50), QPointF(150 + i * 18, 230 + i * 50));
    // Both hips lie within the body's outline, so the legs are drawn first and the body hides
    // where they start.
    leg(p, QPointF(270, 390), 0.7, 75);
    leg(p, QPointF(300, 395), -0.5, 75);
    quillaBody(p, QPointF(290, 290), 120, -8);
    eye(p, QPointF(330, 250), 24, 0);
    return image;
}

QImage quillaBored()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    ground(p, 455, 320);
    // The body's lower edge is at 330 + 130 * 0.95 = 453.5, almost at the ground's centre line, so
    // the bird sits without legs.
    quillaBody(p, QPointF(280, 330), 130, 0);
    eye(p, QPointF(320, 295), 24, 0.55);
    // Z's drifting up.
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(44);
    font.setWeight(QFont::Black);
    p.setFont(font);
    // Text is drawn with the pen, and drawing the eye left the painter without one.
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(QPointF(400, 170), QStringLiteral("z"));
    font.setPixelSize(60);
    // The painter keeps its own copy of the font, so the new size counts only once it is set
    // again.
    p.setFont(font);
    p.drawText(QPointF(440, 110), QStringLiteral("Z"));
    return image;
}

QImage pipkinCrash()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    ground(p, 455, 360);
    p.save();
    p.translate(280, 330);
    // Turns the pot clockwise past a right angle, so its rim, drawn at the top in local
    // coordinates, ends up on the right and slightly low.
    p.rotate(100);
    // A round clay pot lying on its side, its lid rolled away.
    QRadialGradient clay(QPointF(-40, -50), 200);
    clay.setColorAt(0, QColor(0xFF, 0xB0, 0x7A));
    clay.setColorAt(1, QColor(0xD9, 0x5F, 0x33));
    p.setPen(Qt::NoPen);
    p.setBrush(clay);
    p.drawRoundedRect(QRectF(-120, -110, 240, 230), 110, 110);
    p.setBrush(QColor(0xB8, 0x4A, 0x26));
    // The rim overlaps the pot's top by 24 and stands out 10 on either side.
    p.drawRoundedRect(QRectF(-130, -130, 260, 44), 22, 22);
    p.restore();
    // Dizzy eyes.
    p.setPen(QPen(kInk, 10, Qt::SolidLine, Qt::RoundCap));
    for (const QPointF& at : { QPointF(250, 320), QPointF(320, 330) }) {
        p.drawLine(at + QPointF(-16, -16), at + QPointF(16, 16));
        p.drawLine(at + QPointF(-16, 16), at + QPointF(16, -16));
    }
    // The lid, rolled off.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xB8, 0x4A, 0x26));
    p.drawEllipse(QPointF(110, 430), 44, 18);
    // Stars circling.
    p.setBrush(QColor(0xFF, 0xD8, 0x4D));
    // Spaces the stars 120 degrees apart on a flat ellipse around (290, 150): the first is at
    // (400, 150), the second near (235, 176).
    for (int i = 0; i < 3; ++i) {
        const double a = i * 2 * std::numbers::pi / 3;
        const QPointF c(290 + std::cos(a) * 110, 150 + std::sin(a) * 30);
        QPainterPath star;
        // Ten corners, 36 degrees apart, alternate between radius 22 and 9 to give five points.
        // Subtracting a quarter turn puts the first corner straight up.
        for (int k = 0; k < 10; ++k) {
            const double r = (k % 2 == 0) ? 22 : 9;
            const double t = k * std::numbers::pi / 5 - std::numbers::pi / 2;
            const QPointF point = c + QPointF(std::cos(t) * r, std::sin(t) * r);
            if (k == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        p.drawPath(star);
    }
    return image;
}

// The format is named explicitly, so writing depends on Qt having a WebP image plugin; without one
// this reports the error and returns false.
bool write(const QImage& image, const QString& path)
{
    QImageWriter writer(path, "webp");
    writer.setQuality(92);
    if (!writer.write(image)) {
        std::fprintf(
            stderr, "make_preview_art: %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Needed even without a window, because drawing text with a QFont requires a QGuiApplication.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_preview_art <folder>\n");
        return 64;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Stops at the first failure: later pictures are not painted, and those already written stay.
    // The folder is not created here.
    const bool ok = write(quillaRunning(), folder + QStringLiteral("/quilla-running.webp"))
        && write(quillaBored(), folder + QStringLiteral("/quilla-bored.webp"))
        && write(pipkinCrash(), folder + QStringLiteral("/pipkin-crash.webp"));
    return ok ? 0 : 1;
}
