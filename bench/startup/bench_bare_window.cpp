// The yardstick of the start-up benchmark: a plain Qt window of the application's size that says
// "painted" on its first paint.
//
// Built a second time as bench_text_window (CORVANE_BENCH_WITH_TEXT), for context only: the same
// window also draws one line of text in the bundled Inter, registered as the kit registers its
// faces (from the program's own resource bytes). It shows what text by itself costs: fontconfig's
// set-up, one face registered, one font engine and its glyphs.

#include <QApplication>
#include <QPainter>
#include <QWidget>

#if defined(CORVANE_BENCH_WITH_TEXT)
#include <QFontDatabase>
#include <QResource>
#endif

#include <cstdio>

namespace {

class Window final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor(0xfa, 0xfa, 0xfa));
#if defined(CORVANE_BENCH_WITH_TEXT)
        QPainter painter(this);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(16);
        font.setHintingPreference(QFont::PreferNoHinting);
        painter.setFont(font);
        painter.setPen(QColor(0x1f, 0x1f, 0x1f));
        painter.drawText(
            QPointF(40, 60), QStringLiteral("Create a new project or pick up where you left off."));
#endif
        if (!m_painted) {
            m_painted = true;
            std::printf("painted\n");
            std::fflush(stdout);
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
#if defined(CORVANE_BENCH_WITH_TEXT)
    const QByteArray face = QResource(QStringLiteral(":/bench/Inter-Regular.otf")).uncompressedData();
    if (face.isEmpty() || QFontDatabase::addApplicationFontFromData(face) < 0) {
        std::fprintf(stderr, "bench_text_window: the bundled Inter face could not be registered\n");
        return 1;
    }
#endif
    Window window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1180, 820);
    window.show();
    return app.exec();
}
